/*
 * Clears the autoscroll's flags and last point on reset, while update returns a zero distance and
 * paint draws nothing.
 */
#include "quorvant_ui/canvas/autoscroll.hpp"

namespace quorvant_ui::canvas::autoscroll {

quorvant_toolkit::Vec2 AutoScroll::update(quorvant_toolkit::Ui& ui, quorvant_toolkit::Rect area) {
    (void)ui;
    (void)area;
    return {};
}

void AutoScroll::paint(quorvant_toolkit::Ui& ui, quorvant_toolkit::Rect area) const {
    (void)ui;
    (void)area;
}

void AutoScroll::reset() {
    active = false;
    engaged = false;
    last_point = {};
}

}  // namespace quorvant_ui::canvas::autoscroll
