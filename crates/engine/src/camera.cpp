#include "quorvant_engine/camera.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "camera_rows.hpp"
#include "quorvant_geom/perspective.hpp"

namespace quorvant_engine::camera {
namespace {

namespace geom = quorvant_geom::perspective;

constexpr double kMaxPixels = 40'000'000.0;

double distance(geom::Point a, geom::Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

std::uint32_t to_u32(double v) {
    return static_cast<std::uint32_t>(std::clamp(v, 0.0, 4294967295.0));
}

std::uint8_t to_byte(double v) {
    const double r = std::round(v);
    if (!(r >= 0.0)) return 0;
    return static_cast<std::uint8_t>(std::min(r, 255.0));
}

// One output row: each pixel centre mapped into the photo, sampled bilinearly over all four
// channels and composited over white; a centre that maps outside the photo gives white.
void warp_row(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
              const geom::Homography& hom, std::uint32_t out_width, std::size_t r,
              std::uint8_t* out) {
    const auto& h = hom.h;
    const double y = static_cast<double>(r) + 0.5;
    const auto w_lim = static_cast<double>(width), h_lim = static_cast<double>(height);
    const std::size_t last_x = width - 1, last_y = height - 1;
    for (std::uint32_t c = 0; c < out_width; ++c, out += 3) {
        const double x = static_cast<double>(c) + 0.5;
        const double w = h[6] * x + h[7] * y + h[8];
        if (!std::isfinite(w) || std::fabs(w) < 1e-12) {
            out[0] = out[1] = out[2] = 255;
            continue;
        }
        const double sx = (h[0] * x + h[1] * y + h[2]) / w - 0.5;
        const double sy = (h[3] * x + h[4] * y + h[5]) / w - 0.5;
        // Also false for NaN; infinities fail the bounds.
        if (!(sx > -1.0 && sx < w_lim && sy > -1.0 && sy < h_lim)) {
            out[0] = out[1] = out[2] = 255;
            continue;
        }
        const double fx0 = std::floor(sx), fy0 = std::floor(sy);
        const double fx = sx - fx0, fy = sy - fy0;
        const auto x0 = static_cast<std::ptrdiff_t>(fx0), y0 = static_cast<std::ptrdiff_t>(fy0);
        const auto cx0 = static_cast<std::size_t>(std::max<std::ptrdiff_t>(x0, 0));
        const std::size_t cx1 = std::min(static_cast<std::size_t>(x0 + 1), last_x);
        const auto cy0 = static_cast<std::size_t>(std::max<std::ptrdiff_t>(y0, 0));
        const std::size_t cy1 = std::min(static_cast<std::size_t>(y0 + 1), last_y);
        const std::uint8_t* s00 = rgba.data() + (cy0 * width + cx0) * 4;
        const std::uint8_t* s10 = rgba.data() + (cy0 * width + cx1) * 4;
        const std::uint8_t* s01 = rgba.data() + (cy1 * width + cx0) * 4;
        const std::uint8_t* s11 = rgba.data() + (cy1 * width + cx1) * 4;
        double v[4];
        for (int k = 0; k < 4; ++k) {
            v[k] = ((1.0 - fx) * s00[k] + fx * s10[k]) * (1.0 - fy) +
                   ((1.0 - fx) * s01[k] + fx * s11[k]) * fy;
        }
        for (int k = 0; k < 3; ++k)
            out[k] = to_byte(v[k] + 255.0 - v[3]);
    }
}

}  // namespace

quorvant_core::Result<WarpedImage, std::string> warp(std::span<const std::uint8_t> rgba,
                                                     std::uint32_t width, std::uint32_t height,
                                                     const geom::Quad& corners) {
    const std::uint64_t pixels = std::uint64_t{width} * height;
    if (width == 0 || height == 0 || pixels >= (std::uint64_t{1} << 62) ||
        rgba.size() % 4 != 0 || rgba.size() / 4 != pixels) {
        return std::unexpected(std::string("the page could not be read as a picture"));
    }
    const auto ordered = geom::order_quad(corners);
    if (!ordered) {
        return std::unexpected(
            std::string("the four corners must enclose an area (a convex quadrilateral)"));
    }
    const geom::Quad& p = *ordered;

    const double raw_w = std::max(distance(p[0], p[1]), distance(p[3], p[2]));
    const double raw_h = std::max(distance(p[0], p[3]), distance(p[1], p[2]));
    // fmin and fmax pass over a NaN operand, so an overflowing product gives the floor of 1.
    const double k = std::fmin(std::sqrt(kMaxPixels / std::fmax(raw_w * raw_h, 1.0)), 1.0);
    const double out_w = std::fmax(std::floor(raw_w * k), 1.0);
    const double out_h = std::fmax(std::floor(raw_h * k), 1.0);
    if (std::isinf(out_w) || std::isinf(out_h)) {
        return std::unexpected(std::string("the corners are out of range"));
    }
    WarpedImage img;
    img.width = to_u32(out_w);
    img.height = to_u32(out_h);

    const double fw = img.width, fh = img.height;
    const auto hom = geom::Homography::from_points({{{0.0, 0.0}, {fw, 0.0}, {fw, fh}, {0.0, fh}}}, p);
    if (!hom) return std::unexpected(std::string("the four corners must not be in a line"));

    const std::size_t row_bytes = std::size_t{img.width} * 3;
    img.pixels.resize(row_bytes * img.height);
    camera_rows::for_rows(img.height, img.width, [&](std::size_t first, std::size_t last) {
        for (std::size_t r = first; r < last; ++r)
            warp_row(rgba, width, height, *hom, img.width, r, img.pixels.data() + r * row_bytes);
    });
    return img;
}

}  // namespace quorvant_engine::camera
