#pragma once
// Screenshots over the control channel: the window geometry a capture is prepared for (also
// reported as the window's state), the limits of a capture, and the cut-out and PNG of an
// image that arrived.

#include "quorvant_toolkit/window.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quorvant_toolkit {
class Context;
}

namespace quorvant_ui::control::screenshot {

inline constexpr std::size_t kCaptureLimit = 4;
inline constexpr std::uint64_t kImageLimit = 134217728;   // one window image, the cut-out, the PNG
inline constexpr std::uint64_t kTotalLimit = 268435456;   // every capture waiting together

inline constexpr std::string_view kTooMany =
    "too many screenshots are already pending (limit {})";
inline constexpr std::string_view kNoSize = "the window has no capturable size";
inline constexpr std::string_view kRegionOutside = "the region must lie inside the window";
inline constexpr std::string_view kOverImage =
    "the screenshot would use {} bytes, over the {}-byte image limit";
inline constexpr std::string_view kOverTotal =
    "the screenshot would exceed the {}-byte aggregate screenshot budget";
inline constexpr std::string_view kNoLongerFits =
    "the screenshot no longer fits the screenshot budget";
inline constexpr std::string_view kChangedBeforeIssue =
    "the document or dialog changed before the screenshot could be issued; it was not saved";
inline constexpr std::string_view kResizedBeforeIssue =
    "the window geometry changed while the screenshot was being prepared; it was not saved";
inline constexpr std::string_view kChangedWhileCapturing =
    "the document or dialog changed while the screenshot was being captured; it was not saved";
inline constexpr std::string_view kResizedWhileCapturing =
    "the window geometry changed while the screenshot was being captured; it was not saved";
inline constexpr std::string_view kCaptureFailed = "the screenshot could not be captured: {}";
inline constexpr std::string_view kNoPixels = "the screenshot has no pixels";
inline constexpr std::string_view kAspect =
    "the screenshot's aspect ratio does not match the window";
inline constexpr std::string_view kEmptyRegion = "the region is outside the window";
inline constexpr std::string_view kRegionTooLarge = "the screenshot region is too large";
inline constexpr std::string_view kCutOutOver =
    "the screenshot region would need {} bytes to encode, over the {}-byte encode limit";
inline constexpr std::string_view kPngOver =
    "the encoded screenshot is {} bytes, over the {}-byte encode limit";

struct Geometry {
    float width = 0;   // the content's size in the tree's points (after the interface scale)
    float height = 0;
    std::uint64_t epoch = 0;  // the capture epoch it was read for
    float pixels_per_point = 1;

    // The window being drawn: its inner size in points, and the native pixels per point times
    // the toolkit's zoom, so that width × pixels_per_point is the framebuffer's width.
    static Geometry current(const quorvant_toolkit::Context& ctx, std::uint64_t capture_epoch);
    bool operator==(const Geometry&) const = default;

    // Same size and scale (the epoch aside).
    bool same_size(const Geometry& other) const {
        return width == other.width && height == other.height &&
               pixels_per_point == other.pixels_per_point;
    }
};

using Region = std::array<float, 4>;  // x0, y0, x1, y1 in points

// The bytes of the window image the geometry gives (4 per pixel); none when its pixel size
// is not usable (not positive, not finite, or 2^62 pixels or more).
std::optional<std::uint64_t> image_bytes(const Geometry& g);
// 0 ≤ x0 < x1 ≤ width and 0 ≤ y0 < y1 ≤ height, all finite.
bool lies_inside(const Region& r, float width, float height);

// Turns premultiplied RGBA into straight RGBA in place; opaque and transparent pixels stay.
void unpremultiply(std::span<std::uint8_t> rgba);

// The captured image's cut-out as a PNG answer {"height", "pixels_per_point", "png_base64",
// "width"}, or the error text to answer with.
std::expected<nlohmann::json, std::string> screenshot_png(const quorvant_toolkit::Screenshot& image,
                                                          const Geometry& geometry,
                                                          const std::optional<Region>& region);

}  // namespace quorvant_ui::control::screenshot
