// The page column's scroll area: double offsets in the view, floats only on screen.

#include "quorvant_ui/canvas/page_scroll.hpp"

#include <algorithm>
#include <utility>
#include <cmath>

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"

namespace quorvant_ui::canvas {

namespace qt = quorvant_toolkit;

namespace {

// What the area keeps between frames under its id.
struct AreaMemory {
    ScrollOffset offset;
};

// Keeps the thumb large enough to grab when the content is very long.
constexpr float kMinThumb = 20;
constexpr float kBarMargin = 2;
// A click on a bar's track pages by the view's size less this overlap.
constexpr double kPageOverlap = 40;

double finite_or(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// Any non-finite value goes to 0, so positive infinity leads to the start and not to the end. The
// inner max keeps the upper bound from falling below the lower one, which std::clamp requires.
double clamp_axis(double v, double max) {
    if (!std::isfinite(v)) return 0;
    return std::clamp(v, 0.0, std::max(max, 0.0));
}

// One scroll bar along an axis: the track, and the thumb at the offset.
struct Bar {
    qt::Rect track;
    qt::Rect thumb;
    double travel = 0;  // the thumb's free travel in points
};

// The thumb's share of the track is the view's share of the content. For a view of 600 over 3000
// with no horizontal bar, the track is 596, the thumb 119.2 and the travel 476.8; offset 1200 of
// 2400 puts the thumb 238.4 down. It is called only when the content exceeds the view, so the
// division has a positive divisor.
Bar vertical_bar(qt::Rect visible, float width, bool with_horizontal, double view, double content,
                 double offset, double max) {
    Bar b;
    // With both bars shown, each gives up the corner so that their tracks do not overlap.
    const float bottom = visible.max.y - (with_horizontal ? width + kBarMargin : 0);
    b.track = {{visible.max.x - width - kBarMargin, visible.min.y + kBarMargin},
               {visible.max.x - kBarMargin, bottom - kBarMargin}};
    const double track = b.track.height();
    const double len = std::max(static_cast<double>(kMinThumb), track * std::min(1.0, view / content));
    // A track shorter than the minimum thumb leaves no travel, and use_bar then ignores drags.
    b.travel = std::max(0.0, track - len);
    const double at = max > 0 ? b.travel * (offset / max) : 0;
    const double y0 = b.track.min.y;
    b.thumb = {{b.track.min.x, static_cast<float>(y0 + at)},
               {b.track.max.x, static_cast<float>(y0 + at + len)}};
    return b;
}

// The same geometry as vertical_bar with the axes exchanged; a change to one needs the same change
// in the other.
Bar horizontal_bar(qt::Rect visible, float width, bool with_vertical, double view, double content,
                   double offset, double max) {
    Bar b;
    const float right = visible.max.x - (with_vertical ? width + kBarMargin : 0);
    b.track = {{visible.min.x + kBarMargin, visible.max.y - width - kBarMargin},
               {right - kBarMargin, visible.max.y - kBarMargin}};
    const double track = b.track.width();
    const double len = std::max(static_cast<double>(kMinThumb), track * std::min(1.0, view / content));
    b.travel = std::max(0.0, track - len);
    const double at = max > 0 ? b.travel * (offset / max) : 0;
    const double x0 = b.track.min.x;
    b.thumb = {{static_cast<float>(x0 + at), b.track.min.y},
               {static_cast<float>(x0 + at + len), b.track.max.y}};
    return b;
}

// Moves `offset` for this frame's use of a bar: a thumb drag by the pointer's travel scaled to
// the content, a click on the track by a page toward the click.
void use_bar(const qt::Response& r, const Bar& bar, bool vertical, double view, double max,
             double& offset) {
    // The thumb covers its travel while the content covers max, so with travel 476.8 and max 2400
    // a drag of 10 points moves the offset by about 50.
    const float along = vertical ? r.drag_delta().y : r.drag_delta().x;
    if (r.dragged() && along != 0 && bar.travel > 0)
        offset += static_cast<double>(along) * (max / bar.travel);
    if (r.clicked()) {
        const qt::Vec2 p = r.interact_pointer;
        const float at = vertical ? p.y : p.x;
        const float lo = vertical ? bar.thumb.min.y : bar.thumb.min.x;
        const float hi = vertical ? bar.thumb.max.y : bar.thumb.max.x;
        // A view of 600 pages by 560. In a small view the overlap would eat most of the step, so
        // at least half the view is used: 64 gives 32 instead of 24. A click on the thumb itself
        // moves nothing.
        const double page = std::max(view - kPageOverlap, view * 0.5);
        if (at < lo) offset -= page;
        else if (at > hi) offset += page;
    }
    offset = clamp_axis(offset, max);
}

// The node takes the bar's interaction id, so the accessibility tree and the pointer handling name
// the same part, and its value and range are in content points.
void report_bar(qt::Ui& ui, const qt::Response& r, bool vertical, double offset, double max,
                qt::Id parent) {
    qt::AccessNode n;
    n.id = r.id;
    n.parent = parent;
    n.role = qt::Role::ScrollBar;
    n.label = vertical ? "Vertical scroll bar" : "Horizontal scroll bar";
    n.orientation = vertical ? qt::Orientation::Vertical : qt::Orientation::Horizontal;
    n.value = offset;
    n.min = 0;
    n.max = max;
    n.bounds = r.rect;
    ui.ctx().access().add(std::move(n));
}

}  // namespace

// The deltas are the content's movement, so a positive one lowers the offset. Non-finite deltas
// are refused as a pair, since clamp_axis would turn the result into 0 and jump to the start.
void PageViewport::scroll_by(double dx, double dy) {
    if (!std::isfinite(dx) || !std::isfinite(dy)) return;
    offset.x = clamp_axis(offset.x - dx, max.x);
    offset.y = clamp_axis(offset.y - dy, max.y);
}

namespace area {

// The ids derive from the area's id, so they stay the same from frame to frame and differ between
// areas. A new Part needs a case here, because reaching the end is undefined behaviour.
qt::Id part_id(qt::Id area_id, Part part) {
    switch (part) {
    case Part::VerticalBar:
        return area_id.with("vbar");
    case Part::HorizontalBar:
        return area_id.with("hbar");
    case Part::Content:
        return area_id.with("content");
    }
    std::unreachable();
}

// Content of 3000 in a view of 600 can scroll by 2400; content that fits, or a non-finite size,
// gives 0 and so no bar.
ScrollOffset max_offset(double content_width, double content_height, qt::Vec2 view) {
    return {std::max(finite_or(content_width, 0) - static_cast<double>(view.x), 0.0),
            std::max(finite_or(content_height, 0) - static_cast<double>(view.y), 0.0)};
}

// Runs one frame in a fixed order: the stored offset, bar use, hand drag, forced offsets, the
// content, then painting the bars and storing the result. Each step starts from the offset the one
// before it left.
PageScrollOutput page_scroll_run(qt::Ui& ui, const PageScrollOptions& o,
                                 const std::function<void(qt::Ui&, PageViewport&)>& content) {
    qt::Context& ctx = ui.ctx();
    PageScrollOutput out;
    out.id = o.id;
    out.content_width = std::max(finite_or(o.content_width, 0), 0.0);
    out.content_height = std::max(finite_or(o.content_height, 0), 0.0);

    const qt::Vec2 avail = ui.available_size();
    // The area takes at least 64 points each way, even if less is available, so the bar and page
    // sums have a positive view size.
    const qt::Rect rect = qt::Rect::from_min_size(
        ui.cursor(), {std::max(avail.x, 64.0f), std::max(avail.y, 64.0f)});
    out.rect = rect;
    out.visible = rect;
    const qt::Vec2 view = rect.size();
    const ScrollOffset max = max_offset(out.content_width, out.content_height, view);

    AreaMemory mem = ctx.memory().get_temp_or<AreaMemory>(o.id, {});
    // The content or the window may have changed size since the offset was stored, so it is
    // clamped again before use.
    ScrollOffset off{clamp_axis(mem.offset.x, max.x), clamp_axis(mem.offset.y, max.y)};

    const bool interactive = o.pointer != PointerScrolling::None;
    const qt::Sense bar_sense = interactive ? qt::Sense{true, true, false} : qt::Sense::hover();
    const float width = ctx.style().spacing.scroll_bar_width;
    const bool has_v = max.y > 0, has_h = max.x > 0;
    const qt::Rect clip = ui.clip_rect().intersect(rect);

    // Bars first, so that a press on a bar is theirs and not the pages'.
    std::optional<Bar> vbar, hbar;
    if (has_v) {
        vbar = vertical_bar(rect, width, has_h, static_cast<double>(view.y), out.content_height,
                            off.y, max.y);
        const qt::Id id = part_id(o.id, Part::VerticalBar);
        // When a bar is not needed its entry in parts keeps the default response, which callers
        // reading all the parts must allow for.
        out.parts[0] = ui.interact(vbar->track, id, bar_sense);
        if (interactive)
            use_bar(out.parts[0], *vbar, true, static_cast<double>(view.y), max.y, off.y);
    }
    if (has_h) {
        hbar = horizontal_bar(rect, width, has_v, static_cast<double>(view.x), out.content_width,
                              off.x, max.x);
        const qt::Id id = part_id(o.id, Part::HorizontalBar);
        out.parts[1] = ui.interact(hbar->track, id, bar_sense);
        if (interactive)
            use_bar(out.parts[1], *hbar, false, static_cast<double>(view.x), max.x, off.x);
    }
    // The content part takes drags only for the Hand tool; otherwise the pages' own widgets
    // see the pointer.
    const qt::Sense content_sense = o.pointer == PointerScrolling::Content
                                        ? qt::Sense{false, true, false}
                                        : qt::Sense::hover();
    out.parts[2] = ui.interact(rect, part_id(o.id, Part::Content), content_sense);
    if (o.pointer == PointerScrolling::Content && out.parts[2].dragged()) {
        out.hand_delta = out.parts[2].drag_delta();
        // The offset moves against the drag so that the page follows the hand. hand_delta keeps
        // the pointer's full movement, even where the offset stops at an edge.
        off.x = clamp_axis(off.x - static_cast<double>(out.hand_delta.x), max.x);
        off.y = clamp_axis(off.y - static_cast<double>(out.hand_delta.y), max.y);
    }

    // A forced offset comes after the bars and the hand, so it overrides their effect on its axis
    // for this frame; the other axis is left as it was.
    if (o.offset_x) off.x = clamp_axis(*o.offset_x, max.x);
    if (o.offset_y) off.y = clamp_axis(*o.offset_y, max.y);

    qt::AccessNode node;
    node.id = o.id;
    node.parent = ui.access_parent().is_null() ? qt::Id::root() : ui.access_parent();
    node.role = qt::Role::ScrollArea;
    node.label = "Pages";
    node.bounds = rect;
    ctx.access().add(std::move(node));

    const qt::Color fill = o.fill.value_or(ctx.style().visuals.extreme_bg);
    // The background is painted before the content runs, otherwise it would cover the pages.
    ui.painter().rect_filled(clip, qt::CornerRadius{}, fill);

    // The viewport is the content's way to scroll within the frame: it may change the offset,
    // which is read back and clamped after the call.
    PageViewport vp{rect, off, max};
    qt::Ui child = ui.child_ui(rect, qt::Flow::TopDown, part_id(o.id, Part::Content));
    child.set_clip_rect(clip);
    // Nodes the content adds are placed under the "Pages" node, which was added to the tree above.
    child.set_parent_access(o.id);
    content(child, vp);
    off = {clamp_axis(vp.offset.x, max.x), clamp_axis(vp.offset.y, max.y)};

    // The bars are painted over the pages, at the offset the content ended with.
    const auto paint_bar = [&](const Bar& bar, const qt::Response& r) {
        const auto& looks = ctx.style().visuals;
        const qt::Color thumb = r.is_pressed || r.dragged() ? looks.active.bg_fill
                                : r.hovered                 ? looks.hovered.bg_fill
                                                            : looks.inactive.bg_fill;
        ui.painter().rect_filled(bar.track, qt::CornerRadius::same(width / 2),
                                 looks.extreme_bg.faded(0.6f));
        ui.painter().rect_filled(bar.thumb, qt::CornerRadius::same(width / 2), thumb);
    };
    // The bars are built again because the content may have moved the offset; the first geometry
    // served the pointer, and painting it would leave the thumb a frame behind.
    if (vbar) {
        *vbar = vertical_bar(rect, width, has_h, static_cast<double>(view.y), out.content_height,
                             off.y, max.y);
        paint_bar(*vbar, out.parts[0]);
        report_bar(ui, out.parts[0], true, off.y, max.y, o.id);
    }
    if (hbar) {
        *hbar = horizontal_bar(rect, width, has_v, static_cast<double>(view.x), out.content_width,
                               off.x, max.x);
        paint_bar(*hbar, out.parts[1]);
        report_bar(ui, out.parts[1], false, off.x, max.x, o.id);
    }

    // The final offset is stored under the area's id for the next frame to start from, including
    // any scrolling done by the content.
    mem.offset = off;
    ctx.memory().insert_temp(o.id, mem);
    out.offset = off;
    ui.advance(rect);
    return out;
}

}  // namespace area

// A press counts before it becomes a click or a drag, so holding the pointer still on a part is
// already reported.
bool track_scroll(const qt::Response& part) {
    return part.clicked() || part.dragged() || part.is_pressed;
}

// The parts include the content as well as both bars, so a Hand tool drag over the pages counts
// too.
bool track_scroll_any(const area::PageScrollOutput& out) {
    return std::any_of(out.parts.begin(), out.parts.end(),
                       [](const qt::Response& r) { return track_scroll(r); });
}

}  // namespace quorvant_ui::canvas
