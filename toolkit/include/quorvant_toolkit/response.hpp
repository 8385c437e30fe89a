#pragma once
// What a widget call returns: the caller decides what a click means.

#include <cstdint>

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/id.hpp"
#include "quorvant_toolkit/painter.hpp"

namespace quorvant_toolkit {

// What a widget reacts to.
struct Sense {
    bool click = false;
    bool drag = false;
    bool focusable = false;
    static constexpr Sense hover() { return {}; }
    static constexpr Sense clicks() { return {true, false, true}; }
    static constexpr Sense drags() { return {false, true, true}; }
    static constexpr Sense click_and_drag() { return {true, true, true}; }
    // Takes clicks but never keyboard focus (menu titles, splitters).
    static constexpr Sense clicks_unfocusable() { return {true, false, false}; }
};

struct Response {
    Id id;
    Rect rect;
    LayerId layer;
    Sense sense;
    bool enabled = true;
    bool hovered = false;     // under the pointer, on the topmost layer there
    bool contains_pointer = false;
    bool is_pressed = false;  // primary button held after a press on it
    bool clicked_ = false;    // primary click, or Enter/Space while focused, or an access click
    bool secondary = false;
    bool middle = false;
    bool double_clicked_ = false;
    bool triple_clicked_ = false;
    bool drag_started_ = false;
    bool dragged_ = false;
    bool drag_stopped_ = false;
    Vec2 drag_delta_;         // this pass
    bool has_focus = false;
    bool gained_focus_ = false;
    bool lost_focus_ = false;
    bool changed_ = false;
    Vec2 interact_pointer;    // pointer position while hovered or dragged

    bool clicked() const { return clicked_; }
    bool secondary_clicked() const { return secondary; }
    bool middle_clicked() const { return middle; }
    bool double_clicked() const { return double_clicked_; }
    bool triple_clicked() const { return triple_clicked_; }
    bool drag_started() const { return drag_started_; }
    bool dragged() const { return dragged_; }
    bool drag_stopped() const { return drag_stopped_; }
    Vec2 drag_delta() const { return drag_delta_; }
    bool gained_focus() const { return gained_focus_; }
    bool lost_focus() const { return lost_focus_; }
    bool changed() const { return changed_; }
    void mark_changed() { changed_ = true; }
    // Both responses' events together, the rectangle of both (a label with its field).
    Response united(const Response& other) const;
};

}  // namespace quorvant_toolkit
