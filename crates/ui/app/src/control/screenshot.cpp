/*
 * Works out how large a window capture is and turns a captured image, or a region of it given in
 * points, into a JSON answer with a base64 PNG. Geometry::current takes the window's size in the
 * tree's points, and screenshot_png compares that size with the image to get the scale from points
 * to pixels. Sizes are checked before anything is allocated, and the captured image itself is not
 * modified.
 */
#include "quorvant_ui/control/screenshot.hpp"

#include "quorvant_core/base64.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/image.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace quorvant_ui::control::screenshot {
namespace {

// Pixel counts stay below 2^62 so that four bytes per pixel still fit in 64 bits.
constexpr std::uint64_t kPixelCeiling = std::uint64_t{1} << 62;

// Besides zero and negative values this refuses NaN, infinity and subnormals, so dividing by the
// value or converting it is well defined.
bool positive_normal(float v) { return std::isnormal(v) && v > 0; }

std::string text(std::string_view pattern, auto... args) {
    return fmt::format(fmt::runtime(pattern), args...);
}

// A pixel bound: the nearest integer with halves away from zero, at least 0, at most `limit`.
std::uint64_t pixel_bound(double v, std::uint64_t limit) {
    const double r = std::round(v);
    // The negated test sends NaN to 0 as well. The limit is tested before the cast, since
    // converting a double beyond the integer's range is undefined.
    if (!(r > 0)) return 0;
    if (r >= static_cast<double>(limit)) return limit;
    return static_cast<std::uint64_t>(r);
}

}  // namespace

Geometry Geometry::current(const quorvant_toolkit::Context& ctx, std::uint64_t capture_epoch) {
    const auto& facts = ctx.window();
    const float zoom = ctx.zoom_factor();
    // The window's inner rectangle is in the window system's points; the tree's points are
    // those divided by the interface scale, as the input's screen rectangle already is.
    float width = facts.inner_rect.width() / zoom;
    float height = facts.inner_rect.height() / zoom;
    // The test is on the window's own rectangle and is negated so that NaN also falls back to the
    // input's screen rectangle, which needs no division by the zoom.
    if (!(facts.inner_rect.width() > 0) || !(facts.inner_rect.height() > 0)) {
        width = ctx.input().screen_rect.width();
        height = ctx.input().screen_rect.height();
    }
    const float native = facts.native_pixels_per_point > 0 ? facts.native_pixels_per_point : 1.0f;
    // The zoom divides the size and multiplies the density, so pixels come out the same: 1600
    // window points at zoom 2 and native density 1.5 give 800 points at 3 pixels each, which is
    // 2400, or 1600 × 1.5.
    return Geometry{width, height, capture_epoch, native * zoom};
}

// Gives the bytes of a full capture at four per pixel, with part pixels rounded up: 800 × 600
// points at 1.5 make 1200 × 900 pixels, or 4,320,000 bytes.
std::optional<std::uint64_t> image_bytes(const Geometry& g) {
    const float pw = std::ceil(g.width * g.pixels_per_point);
    const float ph = std::ceil(g.height * g.pixels_per_point);
    if (!positive_normal(pw) || !positive_normal(ph)) return std::nullopt;
    // Either side at 2^62 already makes the product reach it; below, the conversion is exact.
    if (pw >= static_cast<float>(kPixelCeiling) || ph >= static_cast<float>(kPixelCeiling)) {
        return std::nullopt;
    }
    std::uint64_t count = 0;
    // Two sides that each pass the test above can still overflow together, as 2^40 × 2^40 does.
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(pw), static_cast<std::uint64_t>(ph),
                               &count) ||
        count >= kPixelCeiling) {
        return std::nullopt;
    }
    return count * 4;
}

bool lies_inside(const Region& r, float width, float height) {
    for (float v : r) {
        if (!std::isfinite(v)) return false;
    }
    // Edges may touch the window's border, but a region without width or height is refused.
    return 0 <= r[0] && r[0] < r[2] && r[2] <= width && 0 <= r[1] && r[1] < r[3] &&
           r[3] <= height;
}

void unpremultiply(std::span<std::uint8_t> rgba) {
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const std::uint8_t a = rgba[i + 3];
        // Alpha 0 would divide by zero, and at 255 the colours are already right.
        if (a == 0 || a == 255) continue;
        const float scale = 255.0f / static_cast<float>(a);
        for (std::size_t k = 0; k < 3; ++k) {
            // Adding 0.5 before the cast rounds to nearest: colour 64 at alpha 128 gives 127.5 +
            // 0.5, stored as 128. A colour above its alpha would pass 255 and is clamped.
            const float c = static_cast<float>(rgba[i + k]) * scale + 0.5f;
            rgba[i + k] = static_cast<std::uint8_t>(std::min(255.0f, std::max(0.0f, c)));
        }
    }
}

std::expected<nlohmann::json, std::string> screenshot_png(const quorvant_toolkit::Screenshot& image,
                                                          const Geometry& geometry,
                                                          const std::optional<Region>& region) {
    const std::uint64_t iw = image.width > 0 ? static_cast<std::uint64_t>(image.width) : 0;
    const std::uint64_t ih = image.height > 0 ? static_cast<std::uint64_t>(image.height) : 0;
    if (iw == 0 || ih == 0 || !image.rgba) return std::unexpected(std::string(kNoPixels));
    const float w = geometry.width;
    const float h = geometry.height;
    if (!positive_normal(w) || !positive_normal(h)) return std::unexpected(std::string(kNoSize));
    const double sx = static_cast<double>(iw) / static_cast<double>(w);
    const double sy = static_cast<double>(ih) / static_cast<double>(h);
    if (region && !lies_inside(*region, w, h)) return std::unexpected(std::string(kRegionOutside));
    // The two scales may differ by 1% of sx, or by 0.01 when sx is below 1. At sx 2 the allowance
    // is 0.02, so sy 2.03 is refused: image and geometry then do not have the same shape.
    if (std::abs(sx - sy) > 0.01 * std::max(sx, 1.0)) return std::unexpected(std::string(kAspect));
    std::uint64_t px0 = 0, py0 = 0, px1 = iw, py1 = ih;
    if (region) {
        // At scale 2 the region [10, 20, 110, 70] becomes pixels 20, 40, 220, 140, a cut of 200 ×
        // 100.
        px0 = pixel_bound(static_cast<double>((*region)[0]) * sx, iw);
        py0 = pixel_bound(static_cast<double>((*region)[1]) * sy, ih);
        px1 = pixel_bound(static_cast<double>((*region)[2]) * sx, iw);
        py1 = pixel_bound(static_cast<double>((*region)[3]) * sy, ih);
    }
    // A valid region can still round to nothing: at scale 1, edges 10.1 and 10.4 both become pixel
    // 10.
    if (px0 >= px1 || py0 >= py1) return std::unexpected(std::string(kEmptyRegion));
    const std::uint64_t cw = px1 - px0;
    const std::uint64_t ch = py1 - py0;
    std::uint64_t count = 0;
    if (__builtin_mul_overflow(cw, ch, &count) || count >= kPixelCeiling) {
        return std::unexpected(std::string(kRegionTooLarge));
    }
    const std::uint64_t bytes = count * 4;
    // The raw size is limited before the buffer for the cut is allocated.
    if (bytes > kImageLimit) return std::unexpected(text(kCutOutOver, bytes, kImageLimit));
    // The slot has checked that the image holds iw × ih whole pixels.
    const auto& src = *image.rgba;
    if (src.size() / 4 < iw * ih) return std::unexpected(std::string(kNoPixels));
    std::vector<std::uint8_t> cut(static_cast<std::size_t>(bytes));
    for (std::uint64_t y = 0; y < ch; ++y) {
        // In a 1600-pixel-wide image, the cut starting at pixel 20, 40 begins at byte (40 × 1600 +
        // 20) × 4 = 256,080.
        const std::size_t from = static_cast<std::size_t>(((py0 + y) * iw + px0) * 4);
        std::copy_n(src.begin() + static_cast<std::ptrdiff_t>(from), cw * 4,
                    cut.begin() + static_cast<std::ptrdiff_t>(y * cw * 4));
    }
    // PNG stores colours that are not multiplied by alpha. The change is made on the cut, so the
    // source image keeps its form.
    unpremultiply(cut);
    auto png = quorvant_toolkit::encode_png(static_cast<int>(cw), static_cast<int>(ch), cut);
    if (!png) return std::unexpected(png.error().message());
    // Checked again because pixels that do not compress can make a PNG larger than its raw data.
    // The limit applies before base64 adds about a third.
    if (png->size() > kImageLimit) {
        return std::unexpected(text(kPngOver, png->size(), kImageLimit));
    }
    nlohmann::json answer = nlohmann::json::object();
    answer["height"] = ch;
    // This is the horizontal scale measured from the image, not the value held in the geometry.
    answer["pixels_per_point"] = std::isfinite(sx) ? nlohmann::json(sx) : nlohmann::json(nullptr);
    answer["png_base64"] = quorvant_core::base64::encode(*png);
    answer["width"] = cw;
    return answer;
}

}  // namespace quorvant_ui::control::screenshot
