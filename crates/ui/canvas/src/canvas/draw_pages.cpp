// The page column's frame: scrolling, the pointer summary, every listed page, the hint box,
// the edge auto-scroll during a text drag and the current page.

#include "quorvant_ui/canvas/draw_pages.hpp"

#include <algorithm>
#include <utility>
#include <cmath>

#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/canvas/page_hooks.hpp"
#include "quorvant_ui/canvas/tool_hooks.hpp"
#include "quorvant_ui/canvas/page_paint.hpp"

namespace quorvant_ui::canvas {

namespace tk = quorvant_toolkit;

bool ColumnViewport::scroll_by(double dx, double dy) {
    if (!std::isfinite(dx) || !std::isfinite(dy) || (dx == 0 && dy == 0)) return false;
    const double nx = std::clamp(x - dx, 0.0, std::max(0.0, max_x));
    const double ny = std::clamp(y - dy, 0.0, std::max(0.0, max_y));
    const bool moved = nx != x || ny != y;
    x = nx;
    y = ny;
    scrolled = scrolled || moved;
    return moved;
}

DRect ColumnViewport::content() const {
    return {x, y, x + static_cast<double>(screen.width()),
            y + static_cast<double>(screen.height())};
}

std::string PageHooks::calc_names(const std::vector<std::string>& names) {
    std::string s;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) s += i + 1 == names.size() ? " and " : ", ";
        s += names[i];
    }
    return s;
}

namespace {

bool finite_pos(tk::Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// The origin of layout_rects on screen: the column's top-left corner (the viewport's corner
// moved back by the offset) moved up by layout_top. Kept in double.
void set_origin(PaintCx& cx, const ColumnViewport& vp, const ColumnFrame& frame) {
    const double lt = std::isfinite(frame.layout_top) ? frame.layout_top : 0.0;
    cx.origin_x = static_cast<double>(vp.screen.min.x) - vp.x;
    cx.origin_y = static_cast<double>(vp.screen.min.y) - vp.y - lt;
}

PointerSummary summarise_pointer(const tk::Context& ctx) {
    const tk::PointerState& p = ctx.input().pointer;
    PointerSummary s;
    for (const auto& c : p.changes) {
        if (c.button != tk::PointerButton::Primary || !finite_pos(c.pos)) continue;
        s.events.push_back({c.pressed, c.pos});
    }
    if (p.pos && finite_pos(*p.pos)) s.hover = p.pos;
    if (p.press_origin && finite_pos(*p.press_origin)) {
        s.press_origin = p.press_origin;
    } else {
        for (const auto& e : s.events) {
            if (e.pressed) {
                s.press_origin = e.pos;
                break;
            }
        }
    }
    s.primary_down = p.is_down(tk::PointerButton::Primary);
    for (bool d : p.down) s.any_down = s.any_down || d;
    return s;
}

}  // namespace

ColumnDrawn draw_pages(tk::Ui& ui, ColumnViewport& viewport, DocView& view,
                       const ColumnFrame& frame, PageOut& out, AreaData* area) {
    tk::Context& ctx = ui.ctx();
    ColumnDrawn drawn;

    // Scroll before painting.
    {
        tk::Vec2 d = frame.scroll_now;
        if (!frame.defer_motion) d += frame.scroll_motion;
        if (finite_pos(d)) viewport.scroll_by(d.x, d.y);
    }

    // The whole visible column takes clicks and drags (none while the column is disabled:
    // it is still drawn at full strength).
    const tk::Id column_id = ui.make_id("page-column");
    const tk::Sense sense =
        frame.column_disabled ? tk::Sense::hover() : tk::Sense{true, true, false};
    const tk::Response response = ui.interact(viewport.screen, column_id, sense);
    drawn.column_id = column_id;

    const PointerSummary pointer = summarise_pointer(ctx);
    if (!response.dragged() || !pointer.primary_down) view.selecting = false;
    if (frame.hand_cursor) {
        if (response.dragged() || response.is_pressed) {
            ctx.set_cursor(tk::CursorIcon::Grabbing);
        } else if (response.hovered) {
            ctx.set_cursor(tk::CursorIcon::Grab);
        }
    }
    view.placed.clear();
    view.page_xforms.clear();

    PaintCx cx;
    cx.out = std::move(out);
    out = PageOut{};
    cx.frame = frame;
    cx.response = &response;
    cx.pointer = pointer;
    cx.area = area;
    set_origin(cx, viewport, frame);
    cx.viewport = viewport.screen;
    cx.max_texture_side = static_cast<std::uint32_t>(std::max(64, ctx.textures().max_side()));
    cx.now = ctx.now();
    cx.best_page = view.page;

    // Where the pointer is, as far as the column is concerned.
    if (!frame.column_disabled) {
        if (response.dragged() || response.drag_stopped()) {
            cx.pointer_pos = pointer.hover;
        } else if (!frame.pointer_blocked && pointer.hover) {
            const auto top = ctx.layer_at(*pointer.hover);
            if (response.hovered ||
                (response.contains_pointer && (!top || *top == ui.layer()))) {
                cx.pointer_pos = pointer.hover;
            }
        }
        if (frame.page_pointer) {
            cx.press = std::any_of(pointer.events.begin(), pointer.events.end(),
                                   [](const PrimaryEvent& e) { return e.pressed; });
        }
    }

    for (std::uint32_t p : frame.page_list) draw_page(ui, view, cx, p);

    // The hint box shows while the calculation-order panel is drawn for this tab.
    if (frame.calc_hints || area_tools().calc_order_shown(view, ui.ctx().pass_number()))
        paint::calc_order_hint(ui, view, cx);

    // Deferred scroll: the motion and the toolkit's wheel, after the pages.
    if (frame.defer_motion) {
        tk::Vec2 d = frame.scroll_motion;
        if (view.wheel_takeover_until == 0) d += ctx.input().take_wheel_delta();
        if (finite_pos(d)) viewport.scroll_by(d.x, d.y);
    }

    paint::edge_auto_scroll(ctx, view, cx, viewport);
    paint::settle_current_page(view, cx);
    paint::page_nodes(ui, view, frame, column_id);

    if (frame.hooks && !frame.column_disabled) {
        // A secondary click that only selected an image (the edit-text tool) opens no menu.
        if (area_tools().take_image_menu_block(view)) {
            ctx.close_popup(response.id.with("context"));
        } else {
            tk::context_menu(ui, response, [&](tk::Ui& menu) {
                frame.hooks->page_context_menu(menu, view, cx);
            });
        }
    }

    out = std::move(cx.out);
    out.primary_down = pointer.primary_down;
    drawn.wants = std::move(cx.wants);
    drawn.visible = std::move(cx.visible_pages);
    std::sort(drawn.visible.begin(), drawn.visible.end());
    drawn.visible.erase(std::unique(drawn.visible.begin(), drawn.visible.end()),
                        drawn.visible.end());
    return drawn;
}

}  // namespace quorvant_ui::canvas
