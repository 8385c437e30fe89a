// The upright frame of a page and PDF user space.

#include "quorvant_engine/detect_frame.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quorvant_engine::detect_frame {

namespace {

// Floor for the page's width and height, so that a page of size zero doesn't make the divisions in
// fractions divide by zero.
constexpr double kLeastExtent = 0.001;

using Point = std::pair<double, double>;

// The visible box in 64-bit floats.
struct Box {
    double x0, y0, x1, y1;
};
Box box_of(const quorvant_render::inspect::PageInfo& page) {
    const auto& b = page.visible_box;
    return {static_cast<double>(b.x0), static_cast<double>(b.y0), static_cast<double>(b.x1), static_cast<double>(b.y1)};
}

// Upright (X, Y) to fractions of the visible box: nx from its left edge, ny down from its top.
Point fractions(const quorvant_render::inspect::PageInfo& page, double x, double y) {
    // page.size is measured on the upright page, after rotation, so it scales x and y before the
    // switch turns them. With h = 800, y = 800 gives v = 0, the top edge.
    const double w = std::max(static_cast<double>(page.size.first), kLeastExtent);
    const double h = std::max(static_cast<double>(page.size.second), kLeastExtent);
    const double u = x / w, v = (h - y) / h;
    switch (page.rotation % 360) {
    // At 90 degrees the upright top left corner, u = 0 and v = 0, becomes (0, 1), the lower left
    // corner of the box.
    case 90: return {v, 1 - u};
    case 180: return {1 - u, 1 - v};
    case 270: return {1 - v, u};
    default: return {u, v};
    }
}

// A turn can swap which corner is the lower one, so the ends are sorted again for each axis.
Rect spanning(Point a, Point b) {
    return {std::min(a.first, b.first), std::min(a.second, b.second), std::max(a.first, b.first),
            std::max(a.second, b.second)};
}

} // namespace

// Two opposite corners are enough, because the turns are quarter turns and keep the sides parallel
// to the axes.
Rect upright_to_user(const quorvant_render::inspect::PageInfo& page, const Rect& upright) {
    const Box box = box_of(page);
    const auto user = [&](double x, double y) {
        const auto [nx, ny] = fractions(page, x, y);
        return Point{box.x0 + nx * (box.x1 - box.x0), box.y1 - ny * (box.y1 - box.y0)};
    };
    return spanning(user(upright[0], upright[1]), user(upright[2], upright[3]));
}

std::optional<Rect> user_to_upright(const quorvant_render::inspect::PageInfo& page, const Rect& user) {
    if (!std::all_of(user.begin(), user.end(), [](double v) { return std::isfinite(v); })) return std::nullopt;
    const Box box = box_of(page);
    const double bw = box.x1 - box.x0, bh = box.y1 - box.y0;
    // Both extents are divisors below. The negated test also turns away NaN, which a test for
    // equality with zero would let through.
    if (!(std::abs(bw) > 0) || !(std::abs(bh) > 0)) return std::nullopt;
    const double w = std::max(static_cast<double>(page.size.first), kLeastExtent);
    const double h = std::max(static_cast<double>(page.size.second), kLeastExtent);
    const auto upright = [&](double px, double py) {
        const double nx = (px - box.x0) / bw, ny = (box.y1 - py) / bh;
        // The inverse of the switch in fractions: there 90 gives nx = v and ny = 1 - u, here u = 1
        // - ny and v = nx. The two must change together.
        double u = nx, v = ny;
        switch (page.rotation % 360) {
        case 90: u = 1 - ny; v = nx; break;
        case 180: u = 1 - nx; v = 1 - ny; break;
        case 270: u = ny; v = 1 - nx; break;
        default: break;
        }
        return Point{u * w, h - v * h};
    };
    return spanning(upright(user[0], user[1]), upright(user[2], user[3]));
}

} // namespace quorvant_engine::detect_frame
