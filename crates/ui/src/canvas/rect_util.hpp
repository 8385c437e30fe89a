#pragma once
// Small rectangle helpers shared by the view's operations.

#include <limits>

#include "quorvant_toolkit/geometry.hpp"

namespace quorvant_ui::canvas::detail {

// Squared distance from a point to a rectangle (0 inside, edges included); an inverted
// rectangle is infinitely far.
inline double distance2(const quorvant_toolkit::Rect& r, quorvant_toolkit::Vec2 p) {
    if (!(r.max.x >= r.min.x && r.max.y >= r.min.y)) return std::numeric_limits<double>::infinity();
    const float dx = p.x < r.min.x ? r.min.x - p.x : (p.x > r.max.x ? p.x - r.max.x : 0.0f);
    const float dy = p.y < r.min.y ? r.min.y - p.y : (p.y > r.max.y ? p.y - r.max.y : 0.0f);
    const double x = dx, y = dy;
    return x * x + y * y;
}

inline bool is_empty(const quorvant_toolkit::Rect& r) {
    return !(r.max.x >= r.min.x && r.max.y >= r.min.y);
}

}  // namespace quorvant_ui::canvas::detail
