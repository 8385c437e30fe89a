#pragma once
// The input of the current pass as widgets read it: events in order, keys held, the pointer.

#include <array>
#include <optional>
#include <vector>

#include "quorvant_toolkit/event.hpp"

namespace quorvant_toolkit {

struct PointerState {
    std::optional<Vec2> pos;       // latest position; none when the pointer is outside
    Vec2 delta;                    // movement during this pass
    Vec2 velocity;                 // points per second, smoothed over recent moves
    double last_move_time = 0;
    std::array<bool, kPointerButtonCount> down{};
    // The position and time of the last press of the primary button while it is held (and
    // during the pass it is released).
    std::optional<Vec2> press_origin;
    double press_start_time = 0;
    // A press becomes a drag once the pointer moved 6 points or the button was held 0.6 s;
    // a release before that is a click.
    bool decided_drag = false;
    // Presses and releases of this pass in order (a press and its release may share a pass).
    struct Change {
        PointerButton button;
        bool pressed;
        Vec2 pos;
        Modifiers modifiers;
        int click_count;  // on releases that are clicks: 1, 2 (double) or 3 (triple); else 0
    };
    std::vector<Change> changes;

    bool is_down(PointerButton b) const { return down[static_cast<int>(b)]; }
    bool any_pressed() const;
    bool pressed(PointerButton b) const;   // pressed during this pass
    bool released(PointerButton b) const;  // released during this pass
    // A release of the primary button during this pass that counts as a click.
    bool primary_clicked() const;
    bool is_moving() const { return delta.x != 0 || delta.y != 0; }
};

class InputState {
public:
    double time = 0;        // seconds
    float dt = 0;           // seconds since the previous pass, at most 0.1
    Rect screen_rect;       // points
    float pixels_per_point = 1;
    Modifiers modifiers;
    bool focused = true;
    PointerState pointer;
    Vec2 wheel_delta;       // points this pass (lines and pages converted), taken or zeroed by scroll areas
    // The wheel delta not yet applied by a scroll area, emptied: the taker scrolls by it.
    Vec2 take_wheel_delta() { Vec2 d = wheel_delta; wheel_delta = {}; return d; }
    float zoom_delta = 1;   // pinch and Ctrl+wheel, multiplied
    // Points scrolled per wheel line; the application sets it from its preference.
    float line_scroll_points = 40;
    std::vector<DroppedFile> hovered_files;
    std::vector<DroppedFile> dropped_files;

    // Events after the raw-input hook, in order, as given.
    const std::vector<Event>& raw_events() const { return raw_; }
    // Events not yet consumed by a handler.
    const std::vector<Event>& events() const { return events_; }

    bool key_down(Key key) const { return held_[static_cast<int>(key)]; }
    // A press (or a repeat) of `key` among the unconsumed events of this pass.
    bool key_pressed(Key key) const;
    bool key_released(Key key) const;
    // Removes the presses of `key` whose modifiers match `binding` under the logical rule
    // (Modifiers::matches_logically) and returns how many there were.
    int consume_key(Modifiers binding, Key key);
    // Removes every event for which `pred` returns true (a widget that took them).
    template <class Pred>
    int consume_if(Pred pred) {
        int n = 0;
        std::erase_if(events_, [&](const Event& e) { bool hit = pred(e); n += hit; return hit; });
        return n;
    }
    bool has_event(bool (*pred)(const Event&)) const;

    // Called by the context at the start of a pass.
    void set_events(std::vector<Event> events);
    void set_key_held(Key key, bool held) { held_[static_cast<int>(key)] = held; }

private:
    std::vector<Event> raw_;
    std::vector<Event> events_;
    std::array<bool, kKeyCount> held_{};
};

}  // namespace quorvant_toolkit
