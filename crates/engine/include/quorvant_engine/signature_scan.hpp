#pragma once
// Lifting a signature off a photo of paper: the decoded photo, a proposed frame around the ink,
// quarter turns, and the scan that turns the framed ink into a signature picture whose pixels
// all carry the ink's colour and whose alpha is the ink's coverage. Everything here is a pure
// function of its inputs, callable on any thread; every filter is linear in the pixel count.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_engine/signature_image.hpp"

namespace quorvant_engine::signature_scan {

using signature_image::SignatureImage;
using signature_image::SignatureImageError;

// Longest side of the work picture a scan may ask for, and the one detection uses.
inline constexpr std::uint32_t kMinLongest = 16;
inline constexpr std::uint32_t kMaxLongest = 4096;
inline constexpr std::uint32_t kDetectLongest = 1024;
inline constexpr std::uint8_t kDetectSensitivity = 70;
// Margin kept around the found ink, in work pixels.
inline constexpr std::uint32_t kMargin = 8;
// The result is scaled down to fit these.
inline constexpr std::uint32_t kMaxResultSide = 4096;
inline constexpr std::uint64_t kMaxResultPixels = 4194304;

struct ScanError {
    enum class Kind : std::uint8_t { UnsupportedFormat, TooLarge, NothingFound, Read, Decode, Picture };
    Kind kind = Kind::Decode;
    std::string detail;             // the I/O or encoder error of Read and Decode
    SignatureImageError picture{};  // Picture
    // Fixed English texts; the nothing-found text is the catalogue key the pad translates.
    std::string message() const;
    friend bool operator==(const ScanError&, const ScanError&) = default;
};

// A rectangle in photo pixels.
struct Frame {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Frame&, const Frame&) = default;
};

using Rgb = std::shared_ptr<const std::vector<std::uint8_t>>;

// An upright 8-bit RGB photo, rows top to bottom. Copies share the pixels; turning replaces
// this copy's reference and leaves other copies (a running scan's) with the old pixels.
class SignaturePhoto {
public:
    // PNG or JPEG bytes through the guarded picture decoder; alpha is dropped. The photo is at
    // most 4096 pixels a side and 4,194,304 pixels.
    static quorvant_core::Result<SignaturePhoto, ScanError> from_bytes(std::span<const std::uint8_t> bytes);
    // Pixels already decoded: width × height × 3 bytes (none when the size does not match, a
    // side is 0, or the picture passes the decoder's bound of 4096 a side and 4,194,304 pixels).
    static std::optional<SignaturePhoto> from_rgb(std::uint32_t width, std::uint32_t height,
                                                  std::vector<std::uint8_t> rgb);

    // A frame around the signature found in the whole photo; none when no ink stands clear of
    // the picture's border.
    std::optional<Frame> detect() const;
    // Turns the photo a quarter (counterclockwise or clockwise) and answers `frame` turned with
    // it.
    Frame turn(bool counterclockwise, Frame frame);
    // The ink inside `frame` at `sensitivity` (0…100, more is more), worked on at a longest
    // side of `longest` (16…4096).
    quorvant_core::Result<SignatureImage, ScanError> scan(Frame frame, std::uint8_t sensitivity,
                                                          std::uint32_t longest) const;

    // `frame` limited to this photo: a side of 0 becomes 1, a side at most the photo's, the
    // position so that the frame lies inside.
    Frame clamp(Frame frame) const;

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    const Rgb& rgb() const { return rgb_; }

private:
    SignaturePhoto() = default;
    Rgb rgb_;
    std::uint32_t width_ = 0, height_ = 0;
};

// ---- building blocks ----

// A picture of `channels` bytes a pixel.
struct Picture {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> bytes;
};

// RGB (3 bytes a pixel) to grey: round(0.299 R + 0.587 G + 0.114 B), halves away from zero.
std::vector<std::uint8_t> luminance(std::span<const std::uint8_t> rgb);
// The frame (clamped) of the photo's pixels, fitted by a triangle filter to `longest` when its
// longer side exceeds it; an RGB picture.
Picture scaled(const SignaturePhoto& photo, Frame frame, std::uint32_t longest);
// Resamples RGB (or any `channels`) pixels to exactly `width` × `height` with a triangle
// filter widened by the scale, so that each output pixel averages what it covers.
Picture resample(const Picture& source, std::uint32_t channels, std::uint32_t width, std::uint32_t height);

// Each value replaced by the mean of [i − radius, i + radius] cut at the edges, rows first and
// then columns, by running sums. A radius, width or height of 0, or a size that does not match,
// leaves the values as they are.
void box_blur(std::vector<float>& values, std::uint32_t width, std::uint32_t height, std::uint32_t radius);

enum class Extremum : std::uint8_t { Maximum, Minimum };
// The extreme of `line[i − radius … i + radius]` for each i, the ends repeating the first and
// last values, by prefix and suffix extremes in blocks of 2 × radius + 1: the cost does not grow
// with the radius. `out` must be as long as `line`.
void sliding_extremum(std::span<const std::uint8_t> line, std::uint32_t radius, Extremum kind,
                      std::span<std::uint8_t> out);
// The square maximum or minimum of side 2 × radius + 1, rows then columns. A size that does not
// match gives the bytes back unchanged.
std::vector<std::uint8_t> square_filter(std::span<const std::uint8_t> bytes, std::uint32_t width,
                                        std::uint32_t height, std::uint32_t radius, Extremum kind);

struct Labels {
    std::vector<std::uint32_t> labels;  // 0 background, 1… in raster order of first pixel
    std::uint32_t count = 0;
};
// 8-connected components of the non-zero pixels, filled with an explicit stack.
Labels label_components(std::span<const std::uint8_t> mask, std::uint32_t width, std::uint32_t height);

// The contrast thresholds for a sensitivity: T = 100 − 88 × min(s, 100) / 100 and L = T / 2.
struct Thresholds {
    float high = 0, low = 0;
};
Thresholds thresholds(std::uint8_t sensitivity);

// The window sizes `extract_ink` works with for a picture and stroke estimate.
struct InkWindows {
    std::uint32_t stroke = 0;       // S, at least 4
    std::uint32_t denoise = 0;      // the first blur's radius, max(⌊S / 6⌋, 1)
    std::uint32_t paper = 0;        // the closing's radius (window 2S + 1)
    std::uint32_t paper_blur = 0;   // ⌊S / 4⌋
    std::uint32_t contrast = 0;     // r = ⌊longer side / 1000⌋
    std::uint32_t guard = 0;        // r + 2
};
InkWindows ink_windows(std::uint32_t width, std::uint32_t height, std::optional<float> stroke);

// Alpha for contrast `c` between the thresholds: a smoothstep from L (0) to T (255).
std::uint8_t ink_alpha(float c, Thresholds t);

struct Ink {
    bool found = false;
    Frame box;                         // the pixels with alpha ≥ 128
    std::vector<std::uint8_t> alpha;  // one byte a pixel, as large as the picture
};
// The ink of a grey picture: the paper estimated by a closing wider than the strokes, contrast
// against it, background edges suppressed, components below the smallest stroke dropped.
Ink extract_ink(std::span<const std::uint8_t> grey, std::uint32_t width, std::uint32_t height,
                std::optional<float> stroke, std::uint8_t sensitivity);

// The work picture's size and stroke estimate of a scan.
struct ScanPlan {
    Frame frame;  // clamped
    std::uint32_t longest = 0;
    std::uint32_t width = 0, height = 0;
    float stroke = 0;
};
ScanPlan scan_plan(const SignaturePhoto& photo, Frame frame, std::uint32_t longest);
// The size a result crop is reduced to so that it stays within the result caps.
std::pair<std::uint32_t, std::uint32_t> result_size(std::uint32_t width, std::uint32_t height);

}  // namespace quorvant_engine::signature_scan
