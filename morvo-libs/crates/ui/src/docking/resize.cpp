/*
 * Works out the frame a resize drag asks for, one axis at a time. The rect method checks its
 * inputs, takes the grab offset off the pointer and lets axis move the edge on the dragged side
 * while the opposite edge stays. Each call starts from the start rectangle, not from the previous
 * result, so clamping does not add up over a drag.
 */
#include "morvo_ui/docking/resize.hpp"

#include <algorithm>
#include <cmath>

namespace morvo_ui::docking::resize {

namespace qt = quorvant_toolkit;

namespace {

bool finite(float v) { return std::isfinite(v); }
bool finite(qt::Vec2 v) { return finite(v.x) && finite(v.y); }
bool finite(qt::Rect r) { return finite(r.min) && finite(r.max); }

// One axis: the new (low, high) edges, or none when the limits leave no room.
std::optional<std::pair<float, float>> axis(int dir, float lo_edge, float hi_edge, float target,
                                            float min_len, float max_len, float bound_lo,
                                            float bound_hi) {
    // With lo_edge 100, min_len 50, max_len 300 and bound_hi 350 the high edge may lie in
    // 150..350, so a target of 500 gives (100, 350).
    if (dir > 0) {
        float hi = std::min(lo_edge + max_len, bound_hi);
        float lo = lo_edge + min_len;
        // std::clamp needs its low limit at or below its high one.
        if (hi < lo) return std::nullopt;
        return std::pair{lo_edge, std::clamp(target, lo, hi)};
    }
    if (dir < 0) {
        float lo = std::max(hi_edge - max_len, bound_lo);
        float hi = hi_edge - min_len;
        if (hi < lo) return std::nullopt;
        return std::pair{std::clamp(target, lo, hi), hi_edge};
    }
    return std::pair{lo_edge, hi_edge};
}

}  // namespace

qt::Vec2 grabbed_corner(qt::Rect frame, Direction d) {
    return {d.x < 0 ? frame.min.x : frame.max.x, d.y < 0 ? frame.min.y : frame.max.y};
}

std::optional<qt::Rect> AnchoredResize::rect(qt::Rect bounds, qt::Vec2 min_size, qt::Vec2 max_size,
                                             qt::Vec2 pointer) const {
    if (!finite(pointer) || !finite(bounds)) return std::nullopt;
    if (!(bounds.min.x < bounds.max.x) || !(bounds.min.y < bounds.max.y)) return std::nullopt;
    if (!finite(min_size) || !finite(max_size)) return std::nullopt;
    if (!(0 < min_size.x && min_size.x <= max_size.x)) return std::nullopt;
    if (!(0 < min_size.y && min_size.y <= max_size.y)) return std::nullopt;
    if (!finite(start)) return std::nullopt;
    if (start.min.x < bounds.min.x || start.min.y < bounds.min.y || start.max.x > bounds.max.x ||
        start.max.y > bounds.max.y) {
        return std::nullopt;
    }
    // A start larger than max_size is let through; a dragged axis then shrinks to the limit.
    if (start.width() < min_size.x || start.height() < min_size.y) return std::nullopt;
    qt::Vec2 t = pointer - grab_offset;
    // Two finite floats can still overflow when subtracted, and grab_offset is checked only
    // through this result.
    if (!finite(t)) return std::nullopt;
    auto x = axis(direction.x, start.min.x, start.max.x, t.x, min_size.x, max_size.x, bounds.min.x,
                  bounds.max.x);
    if (!x) return std::nullopt;
    auto y = axis(direction.y, start.min.y, start.max.y, t.y, min_size.y, max_size.y, bounds.min.y,
                  bounds.max.y);
    if (!y) return std::nullopt;
    return qt::Rect{{x->first, y->first}, {x->second, y->second}};
}

}  // namespace morvo_ui::docking::resize
