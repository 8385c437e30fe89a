/*
 * Answers queries about one batch of input by scanning it from the front: pointer queries walk the
 * recorded button changes, key queries walk events_. These queries are const and leave the batch
 * as it is, so several callers can see the same key press.
 */
#include "quorvant_toolkit/input.hpp"

namespace quorvant_toolkit {

bool PointerState::any_pressed() const {
    for (const auto& c : changes) {
        if (c.pressed) return true;
    }
    return false;
}

bool PointerState::pressed(PointerButton b) const {
    for (const auto& c : changes) {
        // Looks at changes, not at a held state, so a press and release within one batch answer
        // true to both pressed and released.
        if (c.pressed && c.button == b) return true;
    }
    return false;
}

bool PointerState::released(PointerButton b) const {
    for (const auto& c : changes) {
        if (!c.pressed && c.button == b) return true;
    }
    return false;
}

bool PointerState::primary_clicked() const {
    for (const auto& c : changes) {
        // A click is reported on the release; one with a click_count of 0 does not count.
        if (!c.pressed && c.button == PointerButton::Primary && c.click_count > 0) return true;
    }
    return false;
}

bool InputState::key_pressed(Key key) const {
    for (const auto& e : events_) {
        if (auto* k = std::get_if<event::KeyChanged>(&e); k && k->pressed && k->key == key) {
            return true;
        }
    }
    return false;
}

bool InputState::key_released(Key key) const {
    for (const auto& e : events_) {
        if (auto* k = std::get_if<event::KeyChanged>(&e); k && !k->pressed && k->key == key) {
            return true;
        }
    }
    return false;
}

int InputState::consume_key(Modifiers binding, Key key) {
    return consume_if([&](const Event& e) {
        auto* k = std::get_if<event::KeyChanged>(&e);
        return k && k->pressed && k->key == key && k->modifiers.matches_logically(binding);
    });
}

bool InputState::has_event(bool (*pred)(const Event&)) const {
    for (const auto& e : events_) {
        if (pred(e)) return true;
    }
    return false;
}

void InputState::set_events(std::vector<Event> events) {
    // The copy has to come before the move, which gives the list's contents away.
    raw_ = events;
    events_ = std::move(events);
}

}  // namespace quorvant_toolkit
