// The object selection's keys (the arrow-key nudges and deleting the selection), the panel's
// texts and the painting of the selection.

#include <algorithm>
#include <cmath>
#include <memory>

#include "quorvant_engine/edit.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/overlays.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"
#include "quorvant_ui/tools/edit_text_ui/image_input.hpp"
#include "quorvant_ui/tools/object_ui/object_ui.hpp"

namespace quorvant_ui::tools::object_ui {

namespace ed = quorvant_engine::edit;
namespace ins = quorvant_render::inspect;
using canvas::xform::PageXform;

namespace {

// One screen point along an axis at the page's centre, as a unit direction of the displayed
// page; a page squeezed to nothing gives the zero vector.
std::pair<double, double> unit_along(const PageXform& xf, Vec2 axis) {
    // The direction is measured, not derived from rotation and zoom: the page's centre and the
    // point one screen unit away are both converted, and their difference gives it.
    const Vec2 c = xf.screen.center();
    const Vec2 a = xf.screen_to_view(c);
    const Vec2 b = xf.screen_to_view(c + axis);
    const double dx = static_cast<double>(b.x) - static_cast<double>(a.x);
    const double dy = static_cast<double>(b.y) - static_cast<double>(a.y);
    const double n = std::hypot(dx, dy);
    // Written as a negation so that a length that is not a number is refused along with zero;
    // dividing by either would spread through the whole nudge.
    if (!(n > 0) || !std::isfinite(n)) return {0, 0};
    // Dividing by the length removes the zoom: if one screen point spans (0.5, 0) on the page, the
    // result is still (1, 0), so a key press moves the same page distance at every zoom.
    return {dx / n, dy / n};
}

}  // namespace

// Combines the two screen directions, so right and down follow what the user sees. If one step
// right on screen runs along (0, -1) on the page, h = 10 with v = 0 gives (0, -10).
std::pair<double, double> view_step(const PageXform& xf, float h, float v) {
    const auto [xx, xy] = unit_along(xf, {1, 0});
    const auto [yx, yy] = unit_along(xf, {0, 1});
    const double dh = h, dv = v;
    return {xx * dh + yx * dv, xy * dh + yy * dv};
}

// Builds the move and hands it to the caller without queueing it. It declines while a gesture runs
// or another edit waits, since the selection would then be out of step with the content, and when
// the selection belongs to another page.
std::optional<ed::Edit> nudge_edit(canvas::DocView& view, const PageXform& xf, const Offsetter& offset,
                                   float h, float v) {
    ObjectSelection& sel = view.edit_text->objects;
    if (sel.selected.empty() || !sel.page || *sel.page != xf.page_index ||
        sel.gesture.mode != GestureMode::None || view.pending_edit || (h == 0 && v == 0) || !offset)
        return std::nullopt;
    // A refused offset moves nothing and says nothing: the key can simply be pressed again.
    const auto moved = offset(xf.page_index, view_step(xf, h, v));
    if (!moved) return std::nullopt;
    // Uses the offset that came back, which need not equal the step asked for.
    return sel.move_by(xf.page_index, *moved);
}

// For example, block 2, image 3, block 5 and added item 1 are deleted in the order block 5, image
// 3, block 2, added item 1. Blocks and images share one descending order of index, so sorting each
// kind alone would not do.
std::optional<ed::Edit> delete_edit(std::uint64_t page, std::span<const EditableObject> selected) {
    std::vector<ObjectTarget> targets;
    for (const EditableObject& o : selected) targets.push_back(o.target);
    // Page content first, then added items, each from the highest index, so that no deletion
    // shifts the index of one still to come.
    const auto group = [](const ObjectTarget& t) { return t.kind == ObjectTarget::Kind::AddedItem ? 1 : 0; };
    std::sort(targets.begin(), targets.end(), [&](const ObjectTarget& a, const ObjectTarget& b) {
        if (group(a) != group(b)) return group(a) < group(b);
        if (a.index != b.index) return a.index > b.index;
        // Settles equal indexes of different kinds, so that equal targets end up side by side, as
        // the unique call below needs.
        return a.kind < b.kind;
    });
    // A target listed twice must go once: the second deletion would meet whatever had moved into
    // its index.
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    std::vector<ed::Edit> edits;
    for (const ObjectTarget& t : targets) {
        switch (t.kind) {
        case ObjectTarget::Kind::AddedItem:
            edits.push_back(ed::Edit{ed::DeleteAddedContent{page, t.index}});
            break;
        case ObjectTarget::Kind::Block:
            // A paragraph is removed through the rewrite edit, unlike the other two kinds, which
            // have deletions of their own.
            edits.push_back(ed::Edit{ed::RewriteParagraph{{}, std::string(), {page, t.index}}});
            break;
        case ObjectTarget::Kind::Image:
            edits.push_back(edit_text_ui::image::delete_edit(page, t.index));
            break;
        }
    }
    // Nothing selected gives no edit, and a single deletion is returned bare. Only two or more are
    // wrapped in a batch, which keeps the order made above.
    if (edits.empty()) return std::nullopt;
    if (edits.size() == 1) return std::move(edits.front());
    return ed::Edit{ed::Batch{"Delete content", std::move(edits)}};
}

std::size_t selected_count(const canvas::DocView& view) {
    const ObjectSelection& sel = view.edit_text->objects;
    // Objects count only together with the page they lie on; without a page the selection is
    // treated as empty.
    return sel.page ? sel.selected.size() : 0;
}

std::string count_text(std::size_t n) {
    // No selection gives an empty text, not a line saying zero.
    if (n == 0) return {};
    return i18n::trn(n, "{n} object selected", "{n} objects selected");
}

std::string help_text() { return std::string(i18n::t(kHelp)); }

void paint(canvas::overlays::OverlayPainter& painter, const canvas::DocView& view, const PageXform& xf,
           std::span<const ins::PageInfo> pages, std::optional<Vec2> hover) {
    const ObjectSelection& sel = view.edit_text->objects;
    const std::uint64_t page = xf.page_index;
    // The page index is used to look up the page's information, so an index past the list paints
    // nothing.
    if (page >= pages.size()) return;
    namespace ov = canvas::overlays;
    using Place = ov::Place;
    const Gesture& g = sel.gesture;
    if (sel.page && *sel.page == page && !sel.selected.empty()) {
        Vec2 shift;
        // The boxes follow the pointer while the selection itself stays unchanged until release.
        // From a start at (100, 100) to a pointer at (130, 90), each box is drawn shifted by (30,
        // -10). Without a pointer the gesture's last position serves.
        if (g.mode == GestureMode::Drag && g.page == page) shift = hover.value_or(g.current) - g.start;
        // Starts as the empty rectangle so that the first union yields exactly the first object's
        // box.
        Rect common = Rect::nothing();
        for (const EditableObject& o : sel.selected) {
            const Rect r = screen_rect(xf, pages, page, o).translate(shift);
            common = common.united(r);
            painter.rect(r, 0, ov::kAccent5, 1.5f, ov::kAccent, Place::Middle);
        }
        // The common frame appears from two objects on; around a single one it would only double
        // the box. It is built from shifted boxes, so it moves along in a drag.
        if (sel.selected.size() >= 2) painter.rect(common.expand(4), 0, ov::kNone, 1, ov::kAccent70, Place::Middle);
    }
    if (g.mode == GestureMode::Band && g.page == page) {
        // A copy, because the view is read-only here; the pointer's present position keeps the
        // band from lagging behind.
        Gesture now = g;
        if (hover) now.current = *hover;
        // The band may be pulled in any direction: from (50, 80) to (20, 100) it becomes (20, 80)
        // to (50, 100).
        const Rect r{{std::min(now.start.x, now.current.x), std::min(now.start.y, now.current.y)},
                     {std::max(now.start.x, now.current.x), std::max(now.start.y, now.current.y)}};
        painter.rect(r.intersect(xf.screen), 0, ov::kAccent8, 1, ov::kAccent, Place::Middle);
    }
}

}  // namespace quorvant_ui::tools::object_ui
