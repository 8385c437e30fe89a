/*
 * Pans an area while the middle button is held, turning pointer movement into one offset per
 * frame. A press inside the area starts the pan, later calls to update return the movement since
 * last_point, and letting go or losing focus ends it. The active flag carries the pan from frame
 * to frame and selects the cursor in paint.
 */
#include "quorvant_ui/canvas/autoscroll.hpp"

#include <cmath>

#include "quorvant_toolkit/context.hpp"

namespace quorvant_ui::canvas::autoscroll {

namespace tk = quorvant_toolkit;

namespace {

bool finite_pointer(tk::Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

}  // namespace

tk::Vec2 AutoScroll::update(tk::Ui& ui, tk::Rect area) {
    tk::Context& ctx = ui.ctx();
    const tk::InputState& in = ctx.input();
    const tk::PointerState& p = in.pointer;
    std::optional<tk::Vec2> press;
    bool released = false;
    for (const auto& c : p.changes) {
        if (c.button != tk::PointerButton::Middle) continue;
        if (c.pressed && !press && finite_pointer(c.pos)) press = c.pos;
        if (!c.pressed) released = true;
    }
    const bool pressed = press.has_value();
    const bool down = p.is_down(tk::PointerButton::Middle);
    const bool known = p.pos && finite_pointer(*p.pos);

    // Includes the release, so the frame in which the button comes up still counts as engaged.
    engaged = released || pressed || active || down;
    if (!in.focused) {
        active = false;
        last_point = {};
        return {};
    }
    if (pressed && !active) {
        if (ctx.wants_keyboard_input()) return {};
        const tk::Rect where = area.intersect(ui.clip_rect());
        const auto top = ctx.layer_at(*press);
        // No layer known yet counts as the area's own (its first frame).
        if (!where.contains(*press) || (top && !(*top == ui.layer()))) return {};
        active = true;
        // Measuring starts at the press, not at the current pointer: a press at (100, 100) with
        // the pointer already at (104, 97) pans by (4, -3) at once.
        last_point = *press;
        if (!known) return {};
    } else if (!active || !known) {
        return {};
    }
    // The pan step.
    active = down;
    const tk::Vec2 delta = *p.pos - last_point;
    last_point = *p.pos;
    // Two finite positions can still differ by more than a float holds.
    return finite_pointer(delta) ? delta : tk::Vec2{};
}

void AutoScroll::paint(tk::Ui& ui, tk::Rect area) const {
    (void)area;
    if (active) ui.ctx().set_cursor(tk::CursorIcon::Grabbing);
}

void AutoScroll::reset() {
    active = false;
    engaged = false;
    last_point = {};
}

}  // namespace quorvant_ui::canvas::autoscroll
