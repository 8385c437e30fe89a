/*
 * Shows a draggable handle and returns how far it should move in this frame. ResizeHandle::show
 * adds up pointer drag, arrow keys and accessibility requests, then describes the handle to
 * assistive technology and paints it. It does not move anything itself: the caller applies the
 * returned delta and passes the new rectangle next time. The drag_focus function lends keyboard
 * focus to a widget for the length of a drag, with a marker in context memory linking start and
 * stop.
 */
#include "morvo_ui/layout/resize.hpp"

#include <cmath>
#include <variant>

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"

namespace morvo_ui::layout::resize {

namespace qt = quorvant_toolkit;

namespace {

// Present while the widget holds focus only because a drag on it gave it.
struct DragFocusMarker {};
constexpr std::string_view kDragFocusSalt = "morvo_ui::drag_focus";

bool finite(qt::Rect r) {
    return std::isfinite(r.min.x) && std::isfinite(r.min.y) && std::isfinite(r.max.x) &&
           std::isfinite(r.max.y);
}

qt::Rect hit_rect(const ResizeHandle& h) {
    // Only the axis of movement is widened, so a thin bar is easier to catch without reaching past
    // its ends.
    qt::Vec2 grow = h.axis == Axis::Horizontal ? qt::Vec2{h.grab, 0} : qt::Vec2{0, h.grab};
    return h.rect.expand2(grow);
}

bool valid(const ResizeHandle& h) {
    if (!finite(h.rect)) return false;
    float w = h.rect.width(), ht = h.rect.height();
    // The edges may be finite while their difference overflows, so the lengths are tested too.
    if (!std::isfinite(w) || !std::isfinite(ht) || w <= 0 || ht <= 0) return false;
    if (!std::isfinite(h.grab) || h.grab < 0 || h.grab > 4096) return false;
    qt::Rect hit = hit_rect(h);
    if (!finite(hit) || hit.max.x < hit.min.x || hit.max.y < hit.min.y) return false;
    if (!std::isfinite(h.step) || h.step <= 0) return false;
    if (h.range) {
        const Range& r = *h.range;
        if (!std::isfinite(r.value) || !std::isfinite(r.min) || !std::isfinite(r.max) ||
            r.min > r.max) {
            return false;
        }
    }
    return true;
}

// One step per key and frame, whatever the number of presses and repeats.
float arrow_delta(qt::Context& ctx, qt::Id id, Axis axis, float step) {
    bool less = false, more = false;
    for (const auto& k : ctx.reserved_keys(id)) {
        if (!k.pressed || k.modifiers.command || k.modifiers.ctrl) continue;
        if (axis == Axis::Horizontal) {
            less |= k.key == qt::Key::ArrowLeft;
            more |= k.key == qt::Key::ArrowRight;
        } else {
            less |= k.key == qt::Key::ArrowUp;
            more |= k.key == qt::Key::ArrowDown;
        }
    }
    // Both arrows held together cancel out. With a step of 8, several repeats of one key in a
    // frame still give 8.
    return (more ? step : 0.0f) - (less ? step : 0.0f);
}

}  // namespace

void drag_focus(qt::Context& ctx, const qt::Response& response) {
    const qt::Id key = response.id.with(kDragFocusSalt);
    if (response.drag_started()) {
        // A widget that already had focus gets no marker, and so keeps its focus when the drag
        // ends.
        if (!ctx.has_focus(response.id)) ctx.memory().insert_temp(key, DragFocusMarker{});
        ctx.request_focus(response.id);
    }
    if (response.drag_stopped()) {
        bool marked = ctx.memory().get_temp<DragFocusMarker>(key) != nullptr;
        ctx.memory().remove(key);
        // If focus went elsewhere during the drag, it is left there.
        if (marked && ctx.has_focus(response.id)) ctx.surrender_focus(response.id);
    }
}

ResizeHandle::Output ResizeHandle::show(qt::Ui& ui) const {
    qt::Context& ctx = ui.ctx();
    if (!valid(*this)) {
        // An invalid handle does not interact, paint or add an accessibility node; the caller
        // still gets a response with the right id and a delta of zero.
        qt::Response inert;
        inert.id = id;
        inert.rect = qt::Rect{ui.cursor(), ui.cursor()};
        inert.layer = ui.layer();
        inert.enabled = false;
        return {inert, 0};
    }
    const bool horizontal = axis == Axis::Horizontal;
    qt::Response r = ui.interact(hit_rect(*this), id, qt::Sense::drags());
    float delta = 0;
    if (r.enabled) {
        drag_focus(ctx, r);
        if (r.dragged()) delta = horizontal ? r.drag_delta().x : r.drag_delta().y;
        if (r.has_focus) {
            // Tab and Escape keep moving focus; only this axis's arrows stay here.
            ctx.set_focus_filter(id, qt::FocusFilter{horizontal, !horizontal, false, false});
            delta += arrow_delta(ctx, id, axis, step);
        }
        // Accessibility requests in the order they came; a set-value replaces what came before
        // it and drops this frame's pointer and key movement.
        float access = 0;
        // Returning true takes the event out of the input, so requests for other widgets must
        // return false.
        ctx.input().consume_if([&](const qt::Event& e) {
            const auto* a = std::get_if<qt::event::Access>(&e);
            if (!a || a->target != id) return false;
            switch (a->action) {
            case qt::AccessAction::Decrease: access -= step; return true;
            case qt::AccessAction::Increase: access += step; return true;
            case qt::AccessAction::SetValue:
                if (range && a->number && std::isfinite(*a->number)) {
                    double v = std::clamp(*a->number, static_cast<double>(range->min),
                                          static_cast<double>(range->max));
                    // With value 200, range 100..400 and a request for 500 this is 200, since 500
                    // is clamped to 400. A following Increase with step 8 makes it 208.
                    access = static_cast<float>(v - static_cast<double>(range->value));
                    delta = 0;
                }
                // A request without a usable number is consumed as well, but changes nothing.
                return true;
            default: return false;
            }
        });
        // Requests speak of the value, while pointer and arrows speak of movement on screen, so
        // only the requests change sign.
        if (invert) access = -access;
        delta = access + delta;
    }
    if (!std::isfinite(delta)) delta = 0;
    if (delta != 0) r.mark_changed();

    qt::AccessNode& n = ui.access_node(r, qt::Role::Splitter, label);
    // A handle that moves sideways is itself an upright bar, hence the opposite orientation.
    n.orientation = horizontal ? qt::Orientation::Vertical : qt::Orientation::Horizontal;
    if (r.enabled) {
        n.actions.push_back(qt::AccessAction::Increase);
        n.actions.push_back(qt::AccessAction::Decrease);
    }
    if (range) {
        n.value = range->value;
        n.min = range->min;
        n.max = range->max;
        n.step = step;
        if (r.enabled) n.actions.push_back(qt::AccessAction::SetValue);
    }

    if (r.enabled) {
        std::optional<qt::Color> fill;
        // Dragging outranks focus and focus outranks hovering. The fill covers the visible
        // rectangle, not the wider hit area.
        if (r.dragged()) fill = drag_color;
        else if (r.has_focus) fill = focus_color;
        else if (r.hovered) fill = hover_color;
        if (fill) ui.painter().rect_filled(rect, {}, *fill);
        if (r.hovered || r.dragged()) {
            ctx.set_cursor(horizontal ? qt::CursorIcon::ResizeEast : qt::CursorIcon::ResizeSouth);
        }
    }
    return {r, delta};
}

}  // namespace morvo_ui::layout::resize
