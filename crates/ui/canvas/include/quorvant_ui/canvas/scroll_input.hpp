#pragma once
// One frame of pointer-driven view input: pinch and modifier-wheel zoom, edge auto-scroll,
// wheel paging in page-at-a-time mode, wheel distances with line acceleration, and fling.

#include <optional>

#include "quorvant_toolkit/geometry.hpp"

namespace quorvant_toolkit {
class Context;
}

namespace quorvant_ui::canvas {

struct DocView;

// Pinch and Ctrl+wheel zoom toward the pointer. `ui_free`: no dialog, close confirmation or
// command palette is up, the container is enabled and the window has focus. Stores
// `available` as the view's viewport.
void zoom_input(DocView& view, quorvant_toolkit::Context& ctx, quorvant_toolkit::Rect available,
                bool ui_free);

// Edge auto-scroll of a drawing drag: (dx, dy) in points, positive toward the top and left.
quorvant_toolkit::Vec2 edge_autoscroll(quorvant_toolkit::Rect area,
                                       std::optional<quorvant_toolkit::Vec2> pointer,
                                       float frame_seconds);

// What the document area knows of this frame, after laying out the page column.
struct ScrollFrameInput {
    bool ui_free = true;      // as for zoom_input
    bool takes_input = true;  // the area takes keyboard and pointer input
    quorvant_toolkit::Rect area;
    bool row_fits = true;  // page-at-a-time mode: the shown row fits the viewport height
    bool autoscroll_active = false;
    quorvant_toolkit::Vec2 autoscroll;  // this frame's middle-button distance
    bool drawing_drag = false;          // a comment tool's drawing drag is in progress
    bool animations = true;             // animation effects are allowed
    bool engaged = false;               // the page drawing's engaged state of the tab
    bool gesture_in_progress = false;   // the toolkit still reports a wheel gesture
};

// Distances by which the page drawing scrolls this frame, all in points and signed like the
// toolkit's wheel delta (positive toward the top and left of the document).
struct ScrollFrame {
    quorvant_toolkit::Vec2 autoscroll;
    quorvant_toolkit::Vec2 edge;
    quorvant_toolkit::Vec2 line_wheel;
    quorvant_toolkit::Vec2 point_wheel;
    quorvant_toolkit::Vec2 fling;
    float key = 0;  // the view's key_scroll taken this frame (positive downwards)
    bool wheel_over_pages = false;
    bool pager_owns_wheel = false;
    bool pager_stepped = false;
    bool repaint = false;
};

// Runs edge auto-scroll, wheel paging, wheel distances and fling for one frame, in that
// order, over the frame's wheel events. Zeroes the toolkit's wheel delta where the view takes
// the wheel over.
ScrollFrame scroll_frame(DocView& view, quorvant_toolkit::Context& ctx,
                         const ScrollFrameInput& in);

}  // namespace quorvant_ui::canvas
