#pragma once
// The record kept while a floating frame's handle is dragged, and the rectangle it gives for a
// pointer position under the frame's size limits and bounds.

#include <optional>

#include "quorvant_toolkit/geometry.hpp"

namespace morvo_ui::docking::resize {

// Which edges a handle moves, per axis: −1 the left or top edge, +1 the right or bottom edge,
// 0 neither.
struct Direction {
    int x = 0;
    int y = 0;
    friend constexpr bool operator==(Direction, Direction) = default;
};

// The corner a handle holds: per axis the minimum coordinate where the direction is negative,
// the maximum otherwise.
quorvant_toolkit::Vec2 grabbed_corner(quorvant_toolkit::Rect frame, Direction direction);

struct AnchoredResize {
    quorvant_toolkit::Rect start;        // the frame when the drag began
    quorvant_toolkit::Vec2 grab_offset;  // pointer minus the grabbed corner
    Direction direction;

    // The frame for pointer position `pointer`: the moving edges follow it, clamped so the size
    // stays within `min_size`…`max_size` and the frame within `bounds`. None unless every
    // number is finite, the bounds are not empty, 0 < min ≤ max on both axes, the bounds hold
    // the start rectangle and the start is at least the minimum size.
    std::optional<quorvant_toolkit::Rect> rect(quorvant_toolkit::Rect bounds,
                                               quorvant_toolkit::Vec2 min_size,
                                               quorvant_toolkit::Vec2 max_size,
                                               quorvant_toolkit::Vec2 pointer) const;
};

}  // namespace morvo_ui::docking::resize
