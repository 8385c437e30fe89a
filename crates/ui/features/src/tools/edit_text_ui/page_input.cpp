// The edit-text tool on one page: the page's paragraphs outlined, a click opening the editor on
// one (or committing the changed editor first), and a paragraph moved or made narrower or
// wider by dragging it before any editor is open on the page.

#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"

namespace quorvant_ui::tools::edit_text_ui {

namespace tk = quorvant_toolkit;
namespace ins = quorvant_render::inspect;

namespace {

constexpr tk::Color kPageFrame = tk::Color::rgb(20, 115, 230);

tk::Rect rect_of(const Box4& b) {
    return {{b[0], b[1]}, {b[2], b[3]}};
}

void outline(const tk::Painter& p, const Box4& b, float width, tk::Color c) {
    p.rect_stroke(rect_of(b), tk::CornerRadius::same(2), tk::Stroke{width, c},
                  tk::StrokeKind::Outside);
}

void handles(const tk::Painter& p, const Box4& b) {
    const float h = std::clamp((b[3] - b[1]) / 2, 14.0f, 28.0f);
    const float cy = (b[1] + b[3]) / 2;
    for (const float x : {b[0], b[2]}) {
        const tk::Rect r{{x - 3.5f, cy - h / 2}, {x + 3.5f, cy + h / 2}};
        p.rect_filled(r, tk::CornerRadius::same(2), tk::Color::white());
        p.rect_stroke(r, tk::CornerRadius::same(2), tk::Stroke{1, kPageFrame}, tk::StrokeKind::Inside);
    }
}

bool holds(const tk::Rect& r, tk::Vec2 p) {
    return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y;
}

}  // namespace

PageAnswer page_input(canvas::DocView& view, const PageFacts& f, const tk::Painter* painter) {
    PageAnswer out;
    if (!f.xf || !f.document || !f.services) return out;
    EditTextView& st = *view.edit_text;
    const canvas::xform::PageXform& xf = *f.xf;
    const std::uint64_t page = xf.page_index;
    if (page >= f.pages.size()) return out;
    const std::vector<TextBlock>& blocks = page_blocks(st, *f.document, *f.services, page);

    std::vector<Box4> rects;
    rects.reserve(blocks.size());
    for (const TextBlock& b : blocks) {
        const ins::Rect user{static_cast<float>(b.bounds[0]), static_cast<float>(b.bounds[1]),
                             static_cast<float>(b.bounds[2]), static_cast<float>(b.bounds[3])};
        const tk::Rect r = xf.user_rect(f.pages, page, user);
        rects.push_back({r.min.x - 2, r.min.y - 2, r.max.x + 2, r.max.y + 2});
    }
    PageContext pc;
    pc.ctx = f.ctx;
    pc.page_rect = {xf.screen.min.x, xf.screen.min.y, xf.screen.max.x, xf.screen.max.y};
    pc.visible_right = f.visible.max.x;
    pc.document = f.document;
    pc.services = f.services;
    pc.page = page;

    // A request left by a click on another paragraph while the editor held changes: served once
    // the page's paragraphs were read again after that edit.
    const bool editing_here = st.open && st.open->page == page;
    if (st.open_request && st.open_request->page == page && !editing_here &&
        !view.pending_edit && !st.parked) {
        const auto req = std::move(*st.open_request);
        st.open_request.reset();
        if (auto i = quorvant_edit::text::blocks::BlockKey::find(req.key, blocks, req.index))
            open_editor(pc, blocks, rects, *i, st);
    }
    const bool open_here = st.open && st.open->page == page;
    const std::optional<std::uint64_t> edited =
        open_here ? std::optional(st.open->index) : std::nullopt;
    const bool allow_handles = f.pages[page].rotation % 180 == 0;

    // A drag made under an older document is not applied.
    if (st.drag && st.drag->changes != f.changes) st.drag.reset();

    if (painter) {
        for (std::size_t i = 0; i < rects.size(); ++i)
            if (!edited || *edited != i)
                outline(*painter, rects[i], 0.75f, tk::Color::from_premultiplied(7, 40, 81, 89));
    }

    const bool over = f.hover && holds(xf.screen, *f.hover);
    std::optional<std::pair<std::size_t, Grab>> hit;
    if (over) hit = grab_at(rects, allow_handles && !open_here, f.hover->x, f.hover->y);

    // A running drag of this page's paragraph.
    if (st.drag && st.drag->page == page) {
        const ParagraphDrag d = *st.drag;
        const tk::Vec2 at = f.hover.value_or(d.start);
        const Box4 now = dragged_rect(d.start_rect, d.grab, at.x - d.start.x, at.y - d.start.y);
        if (painter) {
            outline(*painter, now, 1.5f, kPageFrame);
            if (allow_handles) handles(*painter, now);
        }
        out.cursor = d.grab == Grab::Body ? tk::CursorIcon::Move : tk::CursorIcon::ResizeEast;
        if (!f.primary_down) {
            st.drag.reset();
            if (d.index < blocks.size()) {
                const auto from = user_box(xf, f.pages, page, d.start_rect);
                const auto to = user_box(xf, f.pages, page, now);
                if (auto e = drag_edit(blocks[d.index], page, d.index, d.grab, from, to))
                    view.pending_edit = std::make_shared<const quorvant_engine::edit::Edit>(std::move(*e));
            }
        }
        out.taken = true;
        return out;
    }

    if (hit && (!edited || *edited != hit->first)) {
        if (painter) {
            outline(*painter, rects[hit->first], 1.5f, kPageFrame);
            if (!open_here && allow_handles) handles(*painter, rects[hit->first]);
        }
    }
    if (over) {
        if (open_here) out.cursor = tk::CursorIcon::Text;
        else if (hit) out.cursor = hit->second == Grab::Body ? tk::CursorIcon::Move : tk::CursorIcon::ResizeEast;
    }

    // A drag begins on the paragraph it was pressed on.
    if (f.drag_started && !open_here && f.press_origin && holds(xf.screen, *f.press_origin)) {
        if (auto start = grab_at(rects, allow_handles, f.press_origin->x, f.press_origin->y)) {
            st.drag = ParagraphDrag{page, start->first, f.changes, start->second, *f.press_origin,
                                    rects[start->first]};
            st.press_handled = true;
            out.taken = true;
            return out;
        }
    }

    // A click on the page away from every paragraph finishes the open editor, as a click on
    // another paragraph does, and opens nothing. While the editor asks whether to discard its
    // changes, only an answer to that ends it.
    if (f.clicked && !hit && st.open && !st.open->asking_discard) {
        st.press_handled = true;
        out.taken = true;
        LineEditor done = std::move(*st.open);
        st.open.reset();
        if (auto e = finished_edit(done)) {
            st.parked = std::move(done);
            st.close_parked = true;
            view.pending_edit = std::make_shared<const quorvant_engine::edit::Edit>(std::move(*e));
        }
        return out;
    }
    if (f.pressed && hit) st.press_handled = true;
    if (f.clicked && hit) {
        st.press_handled = true;
        out.taken = true;
        const std::size_t i = hit->first;
        if (st.open && st.open->page == page && st.open->index == i) return out;
        if (!st.open || !st.open->changes_with(st.open->text)) {
            open_editor(pc, blocks, rects, i, st);
            st.caret_at = f.hover;
            return out;
        }
        // The changed editor is committed first; the clicked paragraph opens once that edit
        // is applied and the page read again.
        auto e = finished_edit(*st.open);
        if (!e) {
            open_editor(pc, blocks, rects, i, st);
            st.caret_at = f.hover;
            return out;
        }
        st.parked = std::move(st.open);
        st.close_parked = false;
        st.open.reset();
        view.pending_edit = std::make_shared<const quorvant_engine::edit::Edit>(std::move(*e));
        st.open_request = EditTextView::OpenRequest{
            page, quorvant_edit::text::blocks::BlockKey::of(blocks[i]), i};
    }
    return out;
}

}  // namespace quorvant_ui::tools::edit_text_ui
