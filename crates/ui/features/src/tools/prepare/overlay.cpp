// The Prepare-a-form tool's painting on a page: every widget's box and name badge, the current
// widget's frame and handles, and the live previews of a move, a resize, a marquee or a
// placement drag.

#include "quorvant_ui/tools/prepare/page.hpp"

#include "quorvant_forms/types.hpp"
#include "quorvant_render/inspect.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/memory.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/draw_pages.hpp"
#include "quorvant_ui/canvas/overlays.hpp"
#include "quorvant_ui/canvas/xform.hpp"
#include "quorvant_ui/tools/prepare/placement.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_ui::tools::prepare {

namespace ov = canvas::overlays;

namespace {

constexpr canvas::Rgba kFormBoxFill{27, 52, 84, 89};
constexpr canvas::Rgba kGreyOutline{90, 90, 90, 255};
constexpr canvas::Rgba kBlackBadge{0, 0, 0, 255};
constexpr float kHandleRadius = 3.5f;

// Sorts the coordinates so that a drag upwards or to the left also gives a rectangle whose min is
// not above its max.
Rect spanning(Vec2 a, Vec2 b) {
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

void badge(ov::OverlayPainter& p, Rect box, const std::string& name, bool focused, float size) {
    // An empty name, or one that cannot be measured, counts as zero wide and one text size high,
    // so the badge shrinks to its 6 by size + 2 padding.
    const Vec2 text = name.empty() ? Vec2{0, size} : p.text_size(name, size).value_or(Vec2{0, size});
    const Vec2 c = box.center();
    const float w = text.x + 6, h = text.y + 2;
    const Rect full{{c.x - w / 2, c.y - h / 2}, {c.x + w / 2, c.y + h / 2}};
    const Rect shown = full.intersect(box);
    // Nothing is painted when the badge and the box share no area. The negated tests also drop a
    // box with NaN coordinates.
    if (!(shown.max.x > shown.min.x) || !(shown.max.y > shown.min.y)) return;
    p.rect(shown, 1, focused ? ov::kAccent : kBlackBadge, 0, ov::kNone, ov::Place::Inside);
    // The text starts from the unclipped badge, so a name wider than its box stays centred and is
    // cut at both ends. The offsets 3 and 1 are half of the padding added above.
    if (!name.empty()) p.text({full.min.x + 3, full.min.y + 1}, name, size, ov::kWhite, shown);
}

}  // namespace

// The zoom is the page's size on screen along the view's own x axis, divided by the view's width.
// At a quarter turn that axis runs down the screen, so the height is used. A view 600 wide shown
// 600 wide gives size 9; shown 300 wide it gives 4.5, raised to 7.
float label_size(const canvas::xform::PageXform& xf) {
    const bool turned = xf.rotation == 90 || xf.rotation == 270;
    const float screen = turned ? xf.screen.height() : xf.screen.width();
    // Taking at least 1 keeps a page without a width from causing a division by zero.
    const float zoom = std::clamp(screen / std::max(xf.view_size.x, 1.0f), 0.5f, 3.0f);
    return std::clamp(zoom * 9, 7.0f, 13.0f);
}

void paint_overlay(ov::OverlayPainter& p, canvas::DocView& view, canvas::PaintCx& cx,
                   const canvas::xform::PageXform& xf) {
    if (!cx.frame.info || xf.page_index >= cx.frame.info->pages.size()) return;
    const Pages pages = cx.frame.info->pages;
    const std::uint64_t page = xf.page_index;
    const DragState* d = nullptr;
    // Without a context there is no drag state and d stays null, so the boxes are painted but no
    // preview is.
    if (auto* ctx = p.context()) d = &drag_state(ctx->memory(), view.doc);
    // A drag is previewed only on the page where it began, which is also the only page that
    // page_input lets finish it.
    const bool drag_here = d && d->dragging() && d->drag_page == page;
    const std::optional<Vec2> hover = cx.pointer.hover;
    bool shift = false;
    if (auto* ctx = p.context()) shift = ctx->input().modifiers.shift;
    const float size = label_size(xf);
    const auto& prep = view.prepare;
    // The selection sorted once, so that each of many widgets is looked up in it quickly.
    std::vector<std::pair<std::string_view, std::uint64_t>> selected_sorted;
    // The pairs hold views of the names in prep.selection, which must therefore stay unchanged
    // while the widgets are painted.
    selected_sorted.reserve(prep.selection.size());
    for (const auto& s : prep.selection) selected_sorted.emplace_back(s.first, s.second);
    std::sort(selected_sorted.begin(), selected_sorted.end());

    if (cx.frame.form_fields) {
        for (const quorvant_forms::Field& f : *cx.frame.form_fields) {
            for (std::size_t i = 0; i < f.widgets.size(); ++i) {
                const auto& w = f.widgets[i];
                if (w.page != page) continue;
                // The index is compared before the name, so most widgets are ruled out without a
                // string comparison.
                const bool focused = prep.current && prep.current->second == i && prep.current->first == f.name;
                const bool selected = std::binary_search(
                    selected_sorted.begin(), selected_sorted.end(),
                    std::pair<std::string_view, std::uint64_t>{f.name, i});
                Rect box = screen_rect(xf, pages, page, w.rect);
                if (focused && drag_here && hover &&
                    (d->drag_kind == DragKind::Move || d->drag_kind == DragKind::Resize)) {
                    // The document's rectangle does not change during the drag. The preview
                    // applies the same dragged() call and the same offset from the press that
                    // release() uses, so what is shown is what gets posted.
                    box = dragged(box, d->drag_kind, d->grip, shift,
                                  {hover->x - d->press.x, hover->y - d->press.y});
                }
                const float stroke = selected ? 2.0f : 1.0f;
                const canvas::Rgba colour = selected || focused ? ov::kAccent : kGreyOutline;
                p.rect(box, 0, kFormBoxFill, stroke, colour, ov::Place::Inside);
                badge(p, box, f.name, focused, size);
                // From here on only the current widget is left; its frame and handles would
                // clutter the other boxes.
                if (!focused) continue;
                const Rect frame{{box.min.x - 1, box.min.y - 1}, {box.max.x + 1, box.max.y + 1}};
                p.rect(frame, 0, ov::kNone, 2.0f, ov::kAccent, ov::Place::Outside);
                // Without permission to modify there are no handles, matching grip_at in
                // page_input, which then refuses to find one.
                if (!cx.frame.may_modify) continue;
                for (const Vec2 corner : {box.min, Vec2{box.max.x, box.min.y},
                                          Vec2{box.min.x, box.max.y}, box.max})
                    p.circle(corner, kHandleRadius, ov::kWhite, 1.5f, ov::kAccent);
            }
        }
    }

    if (drag_here && hover &&
        (d->drag_kind == DragKind::Marquee || d->drag_kind == DragKind::Place)) {
        // Painted after the widgets so that it lies on top of them, and cut to the page because
        // release() clamps both corners to it too.
        const Rect r = spanning(d->press, *hover).intersect(xf.screen);
        p.rect(r, 0, kFormBoxFill, 1.0f, ov::kAccent, ov::Place::Inside);
    }
}

}  // namespace quorvant_ui::tools::prepare
