#pragma once
// Small rectangle helpers shared by the view's operations.

#include <cstdint>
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

// The point lies in the rectangle, edges included.
inline bool on_rect(const quorvant_toolkit::Rect& r, quorvant_toolkit::Vec2 p) {
    return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y;
}

// Undoes a clockwise quarter turn of a normalised point (0, 90, 180, 270; others unchanged).
inline quorvant_toolkit::Vec2 unturn(std::uint16_t rotation, quorvant_toolkit::Vec2 f) {
    switch (rotation) {
    case 90: return {f.y, 1 - f.x};
    case 180: return {1 - f.x, 1 - f.y};
    case 270: return {1 - f.y, f.x};
    default: return f;
    }
}

}  // namespace quorvant_ui::canvas::detail
