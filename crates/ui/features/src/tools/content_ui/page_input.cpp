// The pointer and the keys over added items: hover, selection, the corner handles, moving and
// resizing, re-editing a text box, and the add-text tool's new box on empty page area.

#include "quorvant_ui/tools/content_ui/page.hpp"

#include <utility>
#include <vector>

#include "quorvant_engine/edit.hpp"
#include "quorvant_toolkit/input.hpp"

namespace quorvant_ui::tools::content_ui {

namespace ed = quorvant_engine::edit;
namespace tk = quorvant_toolkit;

namespace {

bool on_screen_page(const canvas::xform::PageXform& xf, tk::Vec2 p) {
    return p.x >= xf.screen.min.x && p.x <= xf.screen.max.x && p.y >= xf.screen.min.y &&
           p.y <= xf.screen.max.y;
}

tk::CursorIcon cursor_of(const ItemHit& hit) {
    if (!hit.handle()) return tk::CursorIcon::Move;
    // Top-left and bottom-right pull along one diagonal, the other two along the other.
    return hit.h == hit.v ? tk::CursorIcon::ResizeNorthWest : tk::CursorIcon::ResizeNorthEast;
}

// Opens the page's text item `index` for editing, finishing the box being typed first; nothing
// while that box holds characters the fonts cannot draw, or when it already edits the item.
void re_edit(ContentView& view, const PageIn& in, std::uint64_t page, std::uint64_t index,
             const TextContent& item, PageAnswer& out) {
    if (view.draft && view.draft->page == page && view.draft->editing == index) return;
    if (view.hold_blocked()) return;
    if (auto e = view.finish_draft(in.items)) out.edit = std::move(e);
    view.draft = TextDraft::of_item(page, index, item);
    view.selected = std::pair(page, index);
}

// Finishes the box being typed before a click elsewhere; false when the box keeps the click
// because of characters the fonts cannot draw (it takes the keyboard back instead).
bool finish_for_click(ContentView& view, const PageIn& in, PageAnswer& out) {
    if (view.hold_blocked()) return false;
    if (auto e = view.finish_draft(in.items)) out.edit = std::move(e);
    return true;
}

}  // namespace

PageAnswer page_input(ContentView& view, const PageIn& in, const PagePointer& p) {
    PageAnswer out;
    if (!in.xf) return out;
    const canvas::xform::PageXform& xf = *in.xf;
    const std::uint64_t page = xf.page_index;
    if (page >= in.pages.size()) return out;

    const auto mine = on_page(in.items, page);
    std::vector<tk::Rect> rects;
    rects.reserve(mine.size());
    for (const auto& [i, a] : mine) rects.push_back(screen_rect(xf, in.pages, page, a->content.rect()));
    std::optional<std::uint64_t> selected_here;
    if (view.selected && view.selected->first == page) selected_here = view.selected->second;

    // A drag under way on this page follows the pointer until it is released.
    if (view.drag.h != kNoDrag && view.drag.page == page) {
        out.taken = true;
        if (p.drag_stopped || !p.primary_down) {
            const ItemDrag d = std::exchange(view.drag, ItemDrag{});
            if (selected_here && *selected_here < mine.size() && p.hover) {
                out.edit = drag_release(xf, in.pages, page, *selected_here, *mine[*selected_here].second,
                                        d.h, d.v, d.start, *p.hover);
            }
        }
        out.cursor = cursor_of(ItemHit{0, view.drag.h == kNoDrag ? kMove : view.drag.h, view.drag.v});
        return out;
    }

    if (p.drag_started && p.press_origin && on_screen_page(xf, *p.press_origin)) {
        // The press decides what the drag takes: a handle of the selected item, or an item.
        if (const auto at = item_at(rects, selected_here, *p.press_origin)) {
            if (!at->handle()) view.selected = std::pair(page, at->index);
            view.drag = ItemDrag{page, at->h, at->v, *p.press_origin};
            out.taken = true;
            out.cursor = cursor_of(*at);
            return out;
        }
    }

    if (!p.hover || !p.over_page) return out;
    const std::optional<ItemHit> hit = item_at(rects, selected_here, *p.hover);
    const TextContent* hit_text =
        hit && hit->index < mine.size() ? mine[hit->index].second->content.text() : nullptr;

    if (hit) {
        out.taken = true;
        out.cursor = cursor_of(*hit);
        if (p.double_click && !hit->handle() && hit_text) {
            re_edit(view, in, page, hit->index, *hit_text, out);
        } else if (p.click && !hit->handle()) {
            if (hit_text && (in.add_text || in.edit_text)) re_edit(view, in, page, hit->index, *hit_text, out);
            else view.selected = std::pair(page, hit->index);
        }
        return out;
    }

    if (!in.add_text) {
        // Any other tool: a click on empty page area drops the selection and leaves the
        // pointer to the tool.
        if (p.click && view.selected) view.selected.reset();
        return out;
    }

    out.taken = true;
    out.cursor = tk::CursorIcon::Text;
    if (!p.click) return out;
    bool over_block = false;
    for (const tk::Rect& b : in.blocks) over_block = over_block || b.expand(2).contains(*p.hover);
    if (!finish_for_click(view, in, out)) return out;
    view.selected.reset();
    if (over_block) return out;  // the page's own text opens no box
    view.pending_selection.reset();
    static const TextContent kDefaults;
    const TextContent& style = in.style ? *in.style : kDefaults;
    const auto at = to_display(xf, in.pages, page, *p.hover);
    view.draft = TextDraft::new_box(page, at, in.pages[page].size.first, style);
    return out;
}

std::optional<ed::Edit> selection_keys(ContentView& view, const tk::InputState& input,
                                       bool text_focus) {
    if (!view.selected || view.draft || text_focus) return std::nullopt;
    if (input.key_pressed(tk::Key::Delete) || input.key_pressed(tk::Key::Backspace)) {
        const auto [page, index] = *std::exchange(view.selected, std::nullopt);
        return ed::Edit{ed::DeleteAddedContent{page, index}};
    }
    if (input.key_pressed(tk::Key::Escape)) view.selected.reset();
    return std::nullopt;
}

void settle(ContentView& view, bool editable, std::span<const Added> items) {
    if (!editable) {
        view.selected.reset();
        return;
    }
    auto count = [&](std::uint64_t page) {
        std::uint64_t n = 0;
        for (const Added& a : items) n += a.page == page;
        return n;
    };
    if (auto want = std::exchange(view.pending_selection, std::nullopt); want && want->second < count(want->first))
        view.selected = want;
    if (view.selected && view.selected->second >= count(view.selected->first)) view.selected.reset();
}

}  // namespace quorvant_ui::tools::content_ui
