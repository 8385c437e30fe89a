#pragma once
// The limits the raster device keeps when it draws images and paths: which images it refuses,
// how far it resamples, and which paths cannot reach the canvas.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quorvant_render::raster::images {

inline constexpr std::uint64_t kMaxImagePixels = 268'435'456;  // 2^28
inline constexpr double kMinificationThreshold = 0.9999999701976776;  // 1 - 2^-25
inline constexpr std::uint32_t kMaxTargetSide = 32'767;
inline constexpr std::uint32_t kMaxBackendSide = 65'535;
inline constexpr std::uint64_t kMaxIntermediateBytes = 1'073'741'824;
inline constexpr std::uint64_t kMaxSmoothSourceSide = 1'048'576;
inline constexpr std::uint64_t kMaxFilterPlanBytes = 134'217'728;
inline constexpr std::uint64_t kTinyImagePixels = 15;

// The fixed log messages, one per refusal or fallback.
inline constexpr std::string_view kInvalidTransform =
    "Image has an invalid transform and was skipped";
inline constexpr std::string_view kInvalidSource =
    "Image has invalid or over-limit source dimensions/data and was skipped";
inline constexpr std::string_view kInvalidAlpha =
    "Image has invalid or over-limit alpha dimensions/data and was skipped";
inline constexpr std::string_view kRetainOriginal =
    "Image resampling exceeded its buffer limit; retaining the original resolution";
inline constexpr std::string_view kCannotFitBackend =
    "Image resampling exceeded its buffer limit and the original resolution cannot fit the "
    "backend; image skipped";
inline constexpr std::string_view kRgbaAllocation =
    "Image RGBA buffer could not be allocated and the image was skipped";
inline constexpr std::string_view kResampleFallback =
    "Image resampling failed or exceeded its buffer limit; falling back to source data";
inline constexpr std::string_view kResampleFailedBackend =
    "Image resampling failed and the original resolution cannot fit the backend; image skipped";
inline constexpr std::string_view kGlyphPaddingLimit =
    "Image glyph padding exceeded its buffer limit and the image was skipped";
inline constexpr std::string_view kGlyphPaddingAllocation =
    "Image glyph padding could not be allocated and the image was skipped";
inline constexpr std::string_view kMaskStagingLimit =
    "Image alpha-mask staging dimensions exceeded the buffer limit; image skipped";
inline constexpr std::string_view kMaskStagingAllocation =
    "Image alpha-mask staging buffer could not be allocated; image skipped";

// Image pixel space to device pixels: (x, y) -> (a·x + c·y + e, b·x + d·y + f).
using Transform = std::array<double, 6>;

struct Size {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct ByteLen {
    bool allowed = false;
    std::uint64_t bytes = 0;  // channels × target width × target height
};

ByteLen resampling_byte_len(Size source, Size target, std::uint32_t channels,
                            std::uint64_t data_len, bool interpolate);
std::uint64_t filter_plan_bytes(std::uint64_t source_len, std::uint64_t target_len);

struct SnapRect {
    std::int64_t left = 0, top = 0, width = 0, height = 0;
    friend bool operator==(const SnapRect&, const SnapRect&) = default;
};
std::optional<SnapRect> snap_minified_image(const Transform& m, Size source, Size target);

// Path culling: points of the path (control points included), its transform to device pixels,
// the canvas size and the margin in user units (0 for fills, half the stroke's reach for
// strokes). True when the path can touch the canvas.
bool may_paint_canvas(std::span<const std::array<float, 2>> points, const Transform& m,
                      double canvas_width, double canvas_height, double margin);

// Step 1 of drawing an image: the transform must be finite with columns longer than 2^-150.
bool transform_is_valid(const Transform& m);
// Device size of one source pixel along each image axis.
std::array<double, 2> column_lengths(const Transform& m);
// The visibility test before decoding: false when the widened image bounds miss the canvas.
bool image_may_be_visible(const Transform& m, Size image, double canvas_width,
                          double canvas_height);
// With the per-render image option: true when the image covers at most 15 device pixels.
bool image_is_tiny(const Transform& m, Size image);
// Target of resampling: minified images go to their device size, others keep theirs.
Size resampling_target(const Transform& m, Size source);

// What the raster device knows of an image before it decodes it.
struct ImageFacts {
    Transform transform{};     // image pixels to device pixels
    Size size;
    std::uint32_t channels = 3;  // 1 for grey, 3 for colour
    bool interpolate = false;
    // The soft mask's plane, when the image has one.
    std::optional<Size> alpha;
    bool alpha_interpolate = false;
    double canvas_width = 0;
    double canvas_height = 0;
    bool image_option = false;  // the per-render option that skips tiny images
};

struct ImageVerdict {
    bool draw = false;
    // The fixed messages to log, in order; empty for the silent refusals (off the canvas, tiny).
    std::vector<std::string_view> messages;
    // The soft mask differs from the image in size or sampling and is staged as a mask of its
    // own.
    bool masked = false;
    friend bool operator==(const ImageVerdict&, const ImageVerdict&) = default;
};

// Whether an image is drawn and what is logged on the way: the visibility and tiny-image tests,
// the transform, source and alpha checks, the resampling budget with its fallback to the source
// resolution, the four-channel budget of resampling an image together with its same-size soft
// mask, and the back end's size limit.
ImageVerdict image_verdict(const ImageFacts& image);

}  // namespace quorvant_render::raster::images
