#pragma once
// The splitter between two panels: a thin strip dragged with the pointer, moved with the arrow
// keys while focused, or moved through accessibility actions. It owns no size: each frame it
// reports the signed change asked for, which the caller adds to its size, clamps and stores.

#include <optional>
#include <string_view>

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/id.hpp"
#include "quorvant_toolkit/response.hpp"

namespace quorvant_toolkit {
class Context;
class Ui;
}  // namespace quorvant_toolkit

namespace morvo_ui::layout::resize {

// Horizontal: a vertical strip dragged left and right; vertical: a horizontal strip dragged up
// and down.
enum class Axis { Horizontal, Vertical };

// The size the handle controls, for accessibility only.
struct Range {
    float value = 0;
    float min = 0;
    float max = 0;
};

// A description built by the caller every frame.
struct ResizeHandle {
    quorvant_toolkit::Rect rect;  // the visible strip, also what is painted
    std::string_view label;       // accessible name; borrowed for the call
    std::optional<Range> range;
    quorvant_toolkit::Id id;
    quorvant_toolkit::Color hover_color;
    quorvant_toolkit::Color drag_color;
    quorvant_toolkit::Color focus_color;
    float grab = 0;  // extra hit margin on each side, across the strip only; 0…4096
    float step = 1;  // change per arrow press or accessibility increase/decrease; > 0
    Axis axis = Axis::Horizontal;
    bool invert = false;  // negates the change asked for through accessibility actions

    struct Output {
        quorvant_toolkit::Response response;
        // Points along the axis, positive to the right or downwards; 0 when nothing moved.
        float delta = 0;
    };
    // Shows the handle once in this frame. An invalid description (non-finite or empty strip,
    // grab outside 0…4096, a step that is not positive, a range with min > max) makes it inert
    // for the frame: a zero-size response at the layout cursor and delta 0.
    Output show(quorvant_toolkit::Ui& ui) const;
};

// Gives keyboard focus to a widget on which a drag starts and, when it had none before, takes it
// back when the drag stops. Call right after the widget's response is known.
void drag_focus(quorvant_toolkit::Context& ctx, const quorvant_toolkit::Response& response);

}  // namespace morvo_ui::layout::resize
