/*
 * Turns one frame of toolkit input into zooming, page steps and scroll distances for a DocView.
 * zoom_input zooms about the pointer and then stores the new viewport, while scroll_frame returns
 * the distance of each source as a separate part of a ScrollFrame. Wheel events go through three
 * passes in scroll_frame: the pager, the distance sums, then the fling recorder. The pager runs
 * first because its result decides whether the later passes may scroll vertically. Streaks,
 * takeover deadline, pager and fling live in the view, so they carry over between frames.
 */
#include "quorvant_ui/canvas/scroll_input.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"

namespace quorvant_ui::canvas {

namespace {

using quorvant_toolkit::TouchPhase;
using quorvant_toolkit::WheelUnit;
namespace ev = quorvant_toolkit::event;

constexpr float kMaxSum = 8192;
constexpr double kTakeover = 0.25;
constexpr double kTakeoverGesture = 0.05;
constexpr double kStreakWindow = 0.3;
constexpr double kStreakFast = 0.08;

// Written as a negated test so that NaN corners count as empty; a rectangle of zero size does not.
bool empty(const Rect& r) { return !(r.max.x >= r.min.x && r.max.y >= r.min.y); }

bool pointer_over(const quorvant_toolkit::Context& ctx, const Rect& area) {
    const auto& pos = ctx.input().pointer.pos;
    return pos && !empty(area) && area.contains(*pos);
}

float clamp_sum(float v) { return std::clamp(v, -kMaxSum, kMaxSum); }

// Line acceleration of one axis: the extra distance for a line sum s.
float accelerate(AxisAccel& a, float s, double now) {
    const std::int8_t dir = s > 0 ? 1 : -1;
    const double dt = now - a.last_time;
    if (!std::isfinite(now)) return 0;
    if (!std::isfinite(dt) || dt < 0) {
        a.streak = 0;
        a.last_time = now;
        a.direction = dir;
        return 0;
    }
    // Events at most 0.08 s apart build the streak, slower ones wear it down by one, and a pause
    // over 0.3 s or a change of direction ends it.
    if (dt > kStreakWindow || dir != a.direction)
        a.streak = 0;
    else if (dt <= kStreakFast)
        a.streak = std::min<std::uint32_t>(a.streak + 1, 17);
    else if (a.streak > 0)
        a.streak -= 1;
    a.last_time = now;
    a.direction = dir;
    // The streak may reach 17 but only 13 count, so at full speed four slow events pass before the
    // factor drops from 6 to 5.8. A streak of 2 gives 1.8, and a sum of 40 then returns 32, as the
    // base distance isn't included.
    const float n = static_cast<float>(std::min<std::uint32_t>(a.streak, 13));
    const float factor = std::min(1 + 0.4f * n, 6.0f);
    return clamp_sum((factor - 1) * s);
}

}  // namespace

void zoom_input(DocView& view, quorvant_toolkit::Context& ctx, Rect available, bool ui_free) {
    const float f = ctx.input().zoom_delta;
    // The hit test uses the viewport left by the previous call, cut to the space now available;
    // while that viewport is empty, the whole space counts.
    const Rect area = empty(view.viewport) ? available : view.viewport.intersect(available);
    if (ui_free && std::isfinite(f) && f > 0 && f != 1 && pointer_over(ctx, area)) {
        Vec2 anchor{0, 0};
        if (ctx.input().pointer.pos)
            anchor = *ctx.input().pointer.pos;
        else if (!empty(view.viewport))
            anchor = view.viewport.center();
        view.zoom_at(view.zoom * f, anchor);
    }
    view.viewport = available;
}

Vec2 edge_autoscroll(Rect area, std::optional<Vec2> pointer, float frame_seconds) {
    if (!pointer || !std::isfinite(pointer->x) || !std::isfinite(pointer->y) ||
        !std::isfinite(frame_seconds) || !area.is_positive() || !area.expand(32).contains(*pointer))
        return {};
    // A long frame counts as 0.05 s at most, so a stall can't cause a big jump.
    const float t = std::clamp(frame_seconds, 0.0f, 0.05f);
    const auto speed = [&](float lo, float hi, float p) {
        // The pull starts 32 points inside an edge and grows with the square of the depth: 16
        // points inside gives 175 points per second, the edge itself 700, and from 16 points
        // outside it stays at 1575. The sign is positive near lo and negative near hi.
        const float a = std::clamp((lo + 32 - p) / 32, 0.0f, 1.5f);
        const float b = std::clamp((p - (hi - 32)) / 32, 0.0f, 1.5f);
        return t * 700 * (a * a - b * b);
    };
    Vec2 d;
    // Below 64 points the two 32-point bands would overlap, so that axis stays still.
    if (area.height() >= 64) d.y = speed(area.min.y, area.max.y, pointer->y);
    if (area.width() >= 64) d.x = speed(area.min.x, area.max.x, pointer->x);
    return d;
}

ScrollFrame scroll_frame(DocView& view, quorvant_toolkit::Context& ctx, const ScrollFrameInput& in) {
    ScrollFrame out;
    auto& input = ctx.input();
    const double now = input.time;
    const bool over = pointer_over(ctx, in.area);
    // Taken once: clearing it here keeps one key press from scrolling again next frame.
    out.key = view.key_scroll;
    view.key_scroll = 0;

    // Middle-button and edge auto-scroll.
    if (in.takes_input) out.autoscroll = in.autoscroll;
    if (in.takes_input && in.drawing_drag) {
        out.edge = edge_autoscroll(in.area, input.pointer.pos, input.dt);
        if (out.edge.x != 0 || out.edge.y != 0) out.repaint = true;
    }

    // Wheel paging, one page or spread at a time.
    if (!view.continuous) {
        const bool hovered = in.takes_input && !in.autoscroll_active && over;
        for (const auto& e : input.events()) {
            const auto* w = std::get_if<ev::Wheel>(&e);
            if (w == nullptr) continue;
            const bool held = w->modifiers.ctrl || w->modifiers.shift || w->modifiers.command;
            // The pager is fed each wheel event even when it may not step, with the permission
            // passed along; a held modifier feeds it a distance of 0.
            const float dy = held ? 0.0f : w->delta.y;
            const bool lines = w->unit != WheelUnit::Point;
            if (in.row_fits) {
                const auto step = view.wheel_pager.feed_inner(lines, w->phase, hovered, false, dy, now);
                if (step != wheel_pager::Step::None) {
                    view.step_page(step == wheel_pager::Step::Next);
                    out.pager_stepped = true;
                }
                continue;
            }
            const auto& edges = view.page_edges;
            const bool at_edge = edges && edges->page == view.page &&
                                 (dy < 0 ? edges->bottom : edges->top);
            const bool may = hovered && at_edge && !view.scroll_to && !view.dest_anchor;
            const auto step = view.wheel_pager.feed_inner(lines, w->phase, may, true, dy, now);
            if (step == wheel_pager::Step::None) continue;
            const PageIndex before = view.page;
            view.step_page(step == wheel_pager::Step::Next);
            if (view.page != before) {
                if (step == wheel_pager::Step::Previous) view.scroll_to = ScrollTo{view.page, 1.0f};
                // The edges described the page just left; without them no further event of this
                // frame counts as being at an edge.
                view.page_edges.reset();
                out.pager_stepped = true;
            }
        }
        if (in.row_fits && hovered) {
            out.pager_owns_wheel = true;
            input.wheel_delta.y = 0;
        }
    }

    // Wheel distances.
    const bool suppress_y = !view.continuous &&
                            (out.pager_owns_wheel || view.wheel_pager.last_step != wheel_pager::Step::None);
    if (over) {
        const float l = input.line_scroll_points > 0 && std::isfinite(input.line_scroll_points)
                            ? input.line_scroll_points
                            : 40.0f;
        Vec2 page_sum, line_sum, point_sum;
        for (const auto& e : input.events()) {
            const auto* w = std::get_if<ev::Wheel>(&e);
            if (w == nullptr || w->modifiers.ctrl || w->modifiers.command) continue;
            if (!std::isfinite(w->delta.x) || !std::isfinite(w->delta.y)) continue;
            Vec2 d = w->delta;
            // Shift turns the wheel sideways: {1, 3} becomes {4, 0}.
            if (w->modifiers.shift) d = {d.x + d.y, 0};
            switch (w->unit) {
            case WheelUnit::Page:
                page_sum += {std::clamp(d.x, -10.0f, 10.0f), std::clamp(d.y, -10.0f, 10.0f)};
                break;
            case WheelUnit::Line:
                line_sum.x += std::clamp(d.x, -10.0f, 10.0f) * l;
                if (!out.pager_owns_wheel) line_sum.y += std::clamp(d.y, -10.0f, 10.0f) * l;
                break;
            case WheelUnit::Point:
                point_sum += d;
                break;
            }
        }
        const auto clamp2 = [](Vec2 v) { return Vec2{clamp_sum(v.x), clamp_sum(v.y)}; };
        page_sum = clamp2(page_sum);
        line_sum = clamp2(line_sum);
        point_sum = clamp2(point_sum);
        Vec2 extra;
        if (line_sum.x != 0) extra.x = accelerate(view.wheel_accel[0], line_sum.x, now);
        if (line_sum.y != 0) extra.y = accelerate(view.wheel_accel[1], line_sum.y, now);
        // Cleared after accelerate has run, so the streak keeps following the wheel while vertical
        // scrolling is held back.
        if (suppress_y) {
            line_sum.y = 0;
            extra.y = 0;
        }
        const bool page_input = page_sum.x != 0 || page_sum.y != 0;
        const bool point_input = point_sum.x != 0 || point_sum.y != 0;
        // Point input or a page step opens a takeover of 0.25 s; a running gesture can prolong one
        // but not start one, since the deadline must be nonzero.
        if (std::isfinite(now) && ((point_input && !page_input) || out.pager_stepped))
            view.wheel_takeover_until = now + kTakeover;
        const bool takeover = view.wheel_takeover_until > now ||
                              (view.wheel_takeover_until != 0 && in.gesture_in_progress);
        if (takeover) {
            if (in.gesture_in_progress)
                view.wheel_takeover_until = std::max(view.wheel_takeover_until, now + kTakeoverGesture);
            // During a takeover the full distance is returned here, so the toolkit's delta is
            // cleared or the same motion could be applied twice. With a line sum of 40 and an
            // extra of 16 this returns 56, while the other branch returns only the 16 and leaves
            // the plain distance to wheel_delta.
            input.wheel_delta = {};
            const float h = input.screen_rect.height();
            const bool with_pages = h > 0 && std::isfinite(h);
            out.line_wheel.x = clamp_sum(line_sum.x + extra.x + (with_pages ? page_sum.x * h : 0));
            out.line_wheel.y = clamp_sum(line_sum.y + extra.y +
                                         (with_pages && !suppress_y ? page_sum.y * h : 0));
            out.point_wheel = {point_sum.x, suppress_y ? 0.0f : point_sum.y};
        } else {
            view.wheel_takeover_until = 0;
            out.line_wheel = extra;
            if (page_input && suppress_y) input.wheel_delta.y = 0;
        }
    }
    out.wheel_over_pages = in.takes_input && in.ui_free && !out.pager_owns_wheel && in.engaged && over;

    // Fling: record, maybe launch, then step.
    const bool may_launch = in.ui_free && in.takes_input && !suppress_y && !in.autoscroll_active &&
                            in.animations && over;
    auto& fl = view.fling;
    for (const auto& e : input.events()) {
        const auto* w = std::get_if<ev::Wheel>(&e);
        if (w == nullptr) continue;
        // Any wheel event ends the running fling, and only unmodified point events leave samples
        // for a new one.
        fl.velocity = {};
        fl.stuck = 0;
        if (w->unit != WheelUnit::Point || w->modifiers.ctrl || w->modifiers.shift ||
            w->modifiers.command) {
            fl.samples.clear();
            continue;
        }
        switch (w->phase) {
        case TouchPhase::Start:
            fl.samples.clear();
            fl.push(now, w->delta.x, w->delta.y);
            break;
        case TouchPhase::Move:
            fl.push(now, w->delta.x, w->delta.y);
            break;
        case TouchPhase::Cancel:
            fl.samples.clear();
            break;
        case TouchPhase::End:
            if (may_launch && fl.armed) fl.launch(now);
            fl.samples.clear();
            break;
        }
    }
    // Checked after the events, so a button, key, zoom or auto-scroll in the same frame also
    // cancels a fling launched just above.
    if (input.pointer.any_pressed() ||
        std::any_of(input.pointer.down.begin(), input.pointer.down.end(), [](bool b) { return b; }) ||
        out.key != 0)
        fl.stop();
    if (input.zoom_delta != 1 || out.autoscroll.x != 0 || out.autoscroll.y != 0) fl.stop();
    out.fling = fl.step(now);
    if (fl.active()) out.repaint = true;

    const auto nonzero = [](Vec2 v) { return v.x != 0 || v.y != 0; };
    if (view.find && (nonzero(out.autoscroll) || nonzero(out.edge) || nonzero(out.line_wheel) ||
                      nonzero(out.point_wheel) || nonzero(out.fling) || out.key != 0))
        view.find->release_start();
    if (out.repaint) ctx.request_repaint();
    return out;
}

}  // namespace quorvant_ui::canvas
