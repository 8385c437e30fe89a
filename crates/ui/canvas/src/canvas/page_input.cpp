// The page input routing, the page-box mapping and the page column's hooks for the tool input
// and the text selection.

#include "quorvant_ui/canvas/page_input.hpp"

#include <algorithm>

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/selection.hpp"
#include "rect_util.hpp"

namespace quorvant_ui::canvas {

namespace tk = quorvant_toolkit;
namespace rt = quorvant_render::text;
namespace tkind = tool_kind;

namespace {

using detail::on_rect;
using detail::unturn;

// Premultiplied selection tint and the opaque outline of an area being dragged.
tk::Color tint() { return tk::Color::from_premultiplied(16, 34, 66, 70); }
tk::Color outline() { return tk::Color::from_premultiplied(58, 123, 240, 255); }

}  // namespace

namespace page_map {

// Maps a screen point to the page's user space by undoing the view's steps in reverse. The point
// is not clamped, so one outside the page rectangle gives coordinates outside the visible box;
// only a page index past the list gives no result.
std::optional<std::array<double, 2>> to_user(const xform::PageXform& xf,
                                             std::span<const quorvant_render::inspect::PageInfo> pages,
                                             std::uint64_t page, tk::Vec2 p) {
    if (page >= pages.size()) return std::nullopt;
    const auto& info = pages[page];
    // The lower bounds keep a collapsed page rectangle from dividing by zero.
    const float w = std::max(xf.screen.max.x - xf.screen.min.x, 0.001f);
    const float h = std::max(xf.screen.max.y - xf.screen.min.y, 0.001f);
    tk::Vec2 f{(p.x - xf.screen.min.x) / w, (p.y - xf.screen.min.y) / h};
    // The view's rotation is undone before the sizes are applied, and the page's own rotation
    // after them. Rotations swap the axes at quarter turns, so changing this order would scale x
    // by the height's ratio.
    f = unturn(xf.rotation, f);
    // Turns a fraction of the view's size into a fraction of the page's size: 0.5 of a view 300
    // wide on a page 600 wide becomes 0.25.
    f = {f.x * xf.view_size.x / std::max(info.size.first, 0.001f),
         f.y * xf.view_size.y / std::max(info.size.second, 0.001f)};
    f = unturn(info.rotation, f);
    const auto& b = info.visible_box;
    const float x = b.x0 + f.x * (b.x1 - b.x0);
    // Screen y grows downward and user space y upward, so the fraction is taken from the top edge:
    // with y0 = 0 and y1 = 792, f.y = 0.25 gives 594.
    const float y = b.y1 - f.y * (b.y1 - b.y0);
    return std::array<double, 2>{static_cast<double>(x), static_cast<double>(y)};
}

}  // namespace page_map

// Offers the pointer to the tool families in a fixed order until one takes it; the order is the
// priority between them. The call is passed by value, and the cursor a family sets in it is handed
// back in the result.
RouteResult route_page_input(const RouteFacts& facts, ToolFamilies& fam, PageCall call) {
    call.facts = &facts;
    RouteResult out;
    const std::uint8_t k = facts.tool_kind;
    bool taken = false;

    // 1–4: the placing and rectangle tools. A stamp without annotation rights goes to step 6.
    bool to_prep = false;
    if (k == tkind::kStamp) {
        if (facts.may_annotate) taken = fam.stamp(call);
        else to_prep = true;
    }
    if (!to_prep) {
        if (!taken && k == tkind::kMeasure && facts.has_document && facts.may_annotate)
            taken = fam.measure(call);
        // The armed flag alone decides here, not the tool kind; page_tool_input sets it only while
        // the custom stamp tool is chosen.
        if (!taken && facts.may_annotate && facts.custom_stamp_armed) taken = fam.custom_stamp(call);
        if (!taken) {
            // Only the fill-and-sign tool needs annotation rights at this point; the others are
            // passed to their family with no permission test here.
            switch (k) {
            case tkind::kFillSign:
                if (facts.may_annotate) taken = fam.rect_tool(call, k);
                break;
            case tkind::kCrop:
            case tkind::kCameraPage:
            case tkind::kSign:
            case tkind::kMarqueeZoom:
            case tkind::kSnapshot:
                taken = fam.rect_tool(call, k);
                break;
            default:
                break;
            }
        }
    }

    // 6–7: form preparation, else form filling with the select tool unless something on the
    // page claims the pointer first.
    if (facts.form_prep_on) {
        // While form preparation is on, form filling is not reached even if the preparation leaves
        // the pointer untaken. The second argument tells the family whether its own tool is the
        // chosen one.
        if (!taken) taken = fam.form_prep(call, k == tkind::kFormFields);
    } else if (!taken && k == tkind::kSelect) {
        // A claim only holds back form filling. It does not set taken, so the pointer still
        // travels on to the link and comment steps below, where the claiming item can be handled.
        bool claimed = facts.edit_tools_on && facts.may_modify && fam.added_content_claims(call);
        if (!claimed && !facts.selected_comment_hidden)
            claimed = fam.comment_claims(call, facts.may_annotate);
        if (!claimed) {
            // The hover flag is reported even when the field did not take the pointer, and stays
            // at its default when form filling was not asked.
            const auto r = fam.form_fill(call);
            taken = r.taken;
            out.flags.field_hovered = r.field_hovered;
        }
    }

    // 8: area marking; the area is drawn for every page while the tool is on.
    const bool marking = (k == tkind::kRedact && facts.may_modify) ||
                         (k == tkind::kComment && facts.tool_payload == tkind::kHighlightPayload &&
                          facts.may_annotate);
    // The drag flag is set outside the taken test, so an earlier family using the pointer does not
    // make the area vanish.
    if (marking) {
        if (!taken) taken = fam.area_marking(call);
        out.flags.area_drag_shown = true;
    }

    // 9–12.
    if (!taken && k == tkind::kEditText) taken = fam.objects(call);
    // The edit-text tool tries whole objects first and comes here only if none took the pointer;
    // the add-text tool starts here. Form preparation blocks both from editing content.
    if (!taken && (k == tkind::kAddText || k == tkind::kEditText) && !facts.form_prep_on)
        taken = fam.edit_content(call);
    if (!taken && k == tkind::kLink && facts.may_modify) taken = fam.link_tool(call);
    if (!taken && k == tkind::kSelect && facts.may_modify) taken = fam.link_context(call);

    // 13: comments, only when nothing above used the pointer.
    if (!taken) taken = fam.comments(call);

    out.flags.input_taken = taken;
    out.cursor = call.cursor;
    return out;
}

// Gathers the frame's state into plain facts, so that route_page_input decides without reading the
// frame itself, then applies the cursor it returns.
ToolInputFlags page_tool_input(tk::Ui& ui, DocView& view, PaintCx& cx, const xform::PageXform& xf,
                               ToolFamilies& families) {
    const ColumnFrame& f = cx.frame;
    RouteFacts facts;
    facts.tool_kind = f.tool_kind;
    facts.tool_payload = f.tool_payload;
    facts.has_document = f.document != nullptr;
    // Without an engine document every permission is off.
    facts.may_annotate = facts.has_document && f.may_annotate;
    facts.may_change_pages = facts.has_document && f.may_change_pages;
    facts.may_fill_forms = facts.has_document && f.may_fill_forms;
    facts.may_modify = facts.has_document && f.may_modify;
    facts.selected_comment_hidden = f.selected_comment_hidden;
    facts.edit_tools_on = f.edit_tools_on;
    facts.form_prep_on = f.form_prep_on;
    // Choosing the tool is not enough: without a stamp to place, the pointer must stay free for
    // the later families.
    facts.custom_stamp_armed = f.tool_kind == tkind::kCustomStamp && f.custom_stamp != nullptr;
    facts.over_page = cx.pointer_pos && on_rect(xf.screen, *cx.pointer_pos);
    // The facts pointer starts null because route_page_input sets it before any family sees the
    // call.
    PageCall call{&ui, &view, &cx, &xf, nullptr, std::nullopt};
    const RouteResult r = route_page_input(facts, families, call);
    // Routing also runs with the pointer off this page, so a cursor chosen then is dropped instead
    // of showing outside the page.
    if (r.cursor && facts.over_page) ui.ctx().set_cursor(*r.cursor);
    return r.flags;
}

ToolInputFlags PageInputHooks::page_tool_input(tk::Ui& ui, DocView& view, PaintCx& cx,
                                               const xform::PageXform& xf) {
    return canvas::page_tool_input(ui, view, cx, xf, families_);
}

// Paints from the page's text layer; until that layer is present, nothing is drawn, not even an
// area outline.
void PageInputHooks::paint_selection(tk::Ui& ui, DocView& view, PaintCx&,
                                     const xform::PageXform& xf) {
    const auto layer = view.render.text_layers.find(static_cast<std::uint32_t>(xf.page_index));
    if (layer == view.render.text_layers.end() || !layer->second) return;
    const rt::PageText& text = *layer->second;
    const tk::Painter painter = ui.painter();
    const auto fill = [&](const std::vector<rt::Rect>& rects) {
        for (const rt::Rect& r : rects)
            painter.rect_filled(selection::to_screen(xf, r), tk::CornerRadius::same(1), tint());
    };
    // Selecting the whole document is a flag apart from the selection, so each page tints all of
    // its own text without a stored range. The page's selection, if there is one, is still painted
    // after it.
    if (view.whole_document && !text.empty()) fill(text.line_rects(0, text.size()));
    if (!view.selection || view.selection->page() != xf.page_index) return;
    fill(selection::rects(*view.selection, text));
    // The outline shows only while the drag is under way. A drag may run in any direction, so the
    // corners are ordered first: from (200, 300) to (50, 100) becomes the rectangle 50, 100, 200,
    // 300.
    if (const auto* area = view.selection->area_sel(); area && view.selecting) {
        const rt::Rect r{std::min(area->rect[0], area->rect[2]), std::min(area->rect[1], area->rect[3]),
                         std::max(area->rect[0], area->rect[2]), std::max(area->rect[1], area->rect[3])};
        painter.rect_stroke(selection::to_screen(xf, r), {}, tk::Stroke{1, outline()},
                            tk::StrokeKind::Middle);
    }
}

// Gathers the pointer's state for selection::page_input and shows the cursor it returns. Nothing
// happens while the pointer is off this page or its text layer is absent.
void PageInputHooks::selection_input(tk::Ui& ui, DocView& view, PaintCx& cx,
                                     const xform::PageXform& xf, bool) {
    if (!cx.pointer_pos || !on_rect(xf.screen, *cx.pointer_pos)) return;
    const auto layer = view.render.text_layers.find(static_cast<std::uint32_t>(xf.page_index));
    if (layer == view.render.text_layers.end() || !layer->second) return;
    const tk::InputState& input = ui.ctx().input();
    selection::PointerFacts in;
    in.now = cx.now;
    in.pos = cx.pointer_pos;
    in.pressed = cx.press;
    in.press_origin = cx.pointer.press_origin;
    // Without a response the drag and click facts keep their defaults, while the position, press
    // and modifiers are still passed on.
    if (const tk::Response* r = cx.response) {
        in.drag_started = r->drag_started();
        // A held press counts as dragging once a selection is under way, so a pause in the
        // pointer's movement does not interrupt it.
        in.dragging = r->dragged() || (r->is_pressed && view.selecting);
        in.drag_stopped = r->drag_stopped();
        // The response's click is joined with the primary button's, so a click of another button
        // does not act as a selection click.
        in.clicked = r->clicked() && input.pointer.primary_clicked();
        in.double_clicked = r->double_clicked();
        in.triple_clicked = r->triple_clicked();
    }
    in.shift = input.modifiers.shift;
    in.alt = input.modifiers.alt;
    in.select_tool = cx.frame.tool_kind == tkind::kSelect;
    in.column_select_tool = cx.frame.tool_kind == tkind::kColumnSelect;
    if (const DocInfo* info = cx.frame.info; info && xf.page_index < info->pages.size()) {
        // Links are compared in screen space, and the first hit is enough because only the fact of
        // being over a link is passed on.
        for (const auto& link : info->links) {
            if (link.page != xf.page_index) continue;
            if (on_rect(xf.user_rect(info->pages, xf.page_index, link.rect), *cx.pointer_pos)) {
                in.over_link = true;
                break;
            }
        }
    }
    const auto res = selection::page_input(view, xf.page_index, *layer->second, xf, in);
    if (res.cursor) ui.ctx().set_cursor(*res.cursor);
}

}  // namespace quorvant_ui::canvas
