// The page router's link steps: the link tool's input over one page and the select tool's
// context-menu link.

#include "quorvant_engine/document.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/draw_pages.hpp"
#include "quorvant_ui/canvas/page_input.hpp"
#include "quorvant_ui/tools/link_ui.hpp"

#include <vector>

namespace quorvant_ui::tools::link_ui {
namespace {

namespace tk = quorvant_toolkit;
namespace ins = quorvant_render::inspect;

// Edges count as inside, as they do in the hit test of the tool's own input.
bool route_holds(const tk::Rect& r, tk::Vec2 p) {
    return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y;
}

// The listed links of the call's page with their screen rectangles, in list order.
std::vector<PageLink> page_links(const canvas::PaintCx& cx, const canvas::xform::PageXform& xf) {
    std::vector<PageLink> out;
    const canvas::ColumnFrame& f = cx.frame;
    if (!f.document || !f.services || !f.info || xf.page_index >= f.info->pages.size()) return out;
    const auto links = f.document->links(*f.services);
    // A failed listing gives no links, so the pointer acts as on an empty page.
    if (!links) return out;
    for (const quorvant_annot::LinkItem& l : *links) {
        // The list covers the whole document. `l.index` is kept as the id, not the position within
        // this page, because the edit request passes it on to name the link.
        if (l.page != xf.page_index) continue;
        const ins::Rect r{static_cast<float>(l.rect[0]), static_cast<float>(l.rect[1]),
                          static_cast<float>(l.rect[2]), static_cast<float>(l.rect[3])};
        out.push_back({l.index, xf.user_rect(f.info->pages, xf.page_index, r)});
    }
    return out;
}

LinkPointer pointer_of(const canvas::PaintCx& cx) {
    LinkPointer in;
    in.pointer = cx.pointer_pos;
    in.press_origin = cx.pointer.press_origin;
    // The button state comes from the pointer and not from the response, so a drag can still end
    // in a frame without a response.
    in.primary_down = cx.pointer.primary_down;
    in.time = cx.now;
    if (const tk::Response* r = cx.response) {
        in.drag_started = r->drag_started();
        in.drag_stopped = r->drag_stopped();
        // Keeps the two kinds of click apart, so that a double click isn't also handled as a
        // single one.
        in.primary_click = r->clicked() && !r->double_clicked();
        in.double_click = r->double_clicked();
        in.secondary_click = r->secondary_clicked();
    }
    return in;
}

} // namespace

// Returns true when this page read the pointer. The order matters: `page_input` first updates the
// shared tool state, and what it left there is then handed to the view as requests.
bool tool_input(canvas::PageCall& call) {
    if (!call.view || !call.cx || !call.xf) return false;
    canvas::DocView& view = *call.view;
    const canvas::PaintCx& cx = *call.cx;
    const canvas::xform::PageXform& xf = *call.xf;
    LinkToolState& state = view.link_tool;
    const std::uint64_t page = xf.page_index;
    // The page a drag began on goes on reading when the pointer leaves it; otherwise a release
    // outside the page would not end the drag.
    const bool dragging_here = state.drag && state.drag->page == page;
    const bool over = cx.pointer_pos && route_holds(xf.screen, *cx.pointer_pos);
    // Every painted page is called each frame: only the page under the pointer, or the one a
    // drag started on, reads the pointer, so a click on one page is not undone by the next.
    if (!dragging_here && !over) return false;
    LinkPointer in = pointer_of(cx);
    // A drag belongs to the page it was pressed on.
    if (in.drag_started && !(in.press_origin && route_holds(xf.screen, *in.press_origin)))
        in.drag_started = false;
    const std::vector<PageLink> links = page_links(cx, xf);
    const auto pages = cx.frame.info ? std::span<const ins::PageInfo>(cx.frame.info->pages)
                                     : std::span<const ins::PageInfo>{};
    // Captures by reference, which is enough because it is used during the `page_input` call
    // below.
    const ToUser to_user = [&](tk::Vec2 p) { return canvas::page_map::to_user(xf, pages, page, p); };
    const LinkCursor cursor = page_input(state, page, xf.screen, links, in, to_user);
    // `Unchanged` matches neither test, so the cursor set elsewhere stays.
    if (cursor == LinkCursor::Crosshair) call.set_cursor(tk::CursorIcon::Crosshair);
    if (cursor == LinkCursor::PointingHand) call.set_cursor(tk::CursorIcon::PointingHand);
    // Cleared once handed over, so one drag makes one request; left in place, it would ask again
    // each time a page reads the pointer. The same holds for `open_props` below.
    if (state.new_link) {
        view.link_props_request = canvas::LinkPropsRequest{state.new_link->page, state.new_link->rect};
        state.new_link.reset();
    }
    if (state.open_props) {
        view.link_edit_request = canvas::LinkEditRequest{state.open_props->page, state.open_props->link};
        state.open_props.reset();
    }
    return true;
}

// Notes the link for the context menu and returns false even on a hit, so the result doesn't tell
// the caller whether a link was found; that is read from `link_tool.context`.
bool context_input(canvas::PageCall& call) {
    if (!call.view || !call.cx || !call.xf) return false;
    const canvas::PaintCx& cx = *call.cx;
    const tk::Response* r = cx.response;
    // A page that isn't under the pointer must leave the state alone: clearing `context` there
    // would undo what the clicked page had just set.
    if (!r || !r->secondary_clicked() || !cx.pointer_pos || !route_holds(call.xf->screen, *cx.pointer_pos))
        return false;
    LinkToolState& state = call.view->link_tool;
    const std::vector<PageLink> links = page_links(cx, *call.xf);
    if (const auto hit = link_at(links, *cx.pointer_pos)) {
        state.context = LinkRef{call.xf->page_index, *hit};
        state.selected = state.context;
    } else {
        // Drops the link of an earlier menu, so a click beside the links doesn't act on it. The
        // selection stays, as in `page_input`.
        state.context.reset();
    }
    return false;
}

} // namespace quorvant_ui::tools::link_ui
