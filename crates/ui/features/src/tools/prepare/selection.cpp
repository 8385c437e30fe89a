// The Prepare-a-form tool's selection rules and drag geometry.

#include "quorvant_ui/tools/prepare/selection.hpp"

#include "quorvant_forms/types.hpp"
#include "quorvant_render/inspect.hpp"
#include "quorvant_ui/canvas/xform.hpp"
#include "quorvant_ui/tools/prepare/placement.hpp"

#include <algorithm>
#include <cmath>

namespace quorvant_ui::tools::prepare {
namespace {

// Keeps the selection as one current widget plus a list of further ones, and answers the pointer
// questions behind it. The selecting functions keep the current widget out of the list and leave
// the list empty when nothing is current. Hit tests go through each_widget, which turns a page's
// widgets into screen rectangles; what a marquee finds can be handed to add_marquee. For a drag,
// handle_at names the corner under the pointer and dragged computes the new rectangle from that
// grip.
bool contains(const std::vector<WidgetRef>& list, const WidgetRef& w) {
    return std::find(list.begin(), list.end(), w) != list.end();
}

// Calls `f` with every widget of page `page` in document order and its screen rectangle.
template <class F>
void each_widget(const canvas::xform::PageXform& xf,
                 std::span<const quorvant_render::inspect::PageInfo> pages, std::uint64_t page,
                 std::span<const quorvant_forms::Field> fields, F&& f) {
    // A page index past the end yields no widgets, so both hit tests come back empty and
    // screen_rect is not asked about such a page.
    if (page >= pages.size()) return;
    for (const auto& field : fields) {
        // The index counts every widget of the field, those on other pages included, so the
        // WidgetRef stays a valid position in field.widgets.
        for (std::size_t i = 0; i < field.widgets.size(); ++i) {
            const auto& w = field.widgets[i];
            if (w.page != page) continue;
            const Rect r = screen_rect(xf, pages, page, w.rect);
            // A true result from `f` ends the whole walk, not just this field: widget_at stops at
            // its first hit this way, while widgets_in returns false to see the rest.
            if (f(WidgetRef{field.name, i}, r)) return;
        }
    }
}

// Sorts each axis on its own, so the corners may come in any order: (10, 2) and (4, 8) give min
// (4, 2) and max (10, 8).
Rect ordered(Vec2 a, Vec2 b) {
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

}  // namespace

// A plain click replaces the selection and an additive one toggles the entry. With A current and
// [B, C] listed, adding A again leaves B current and [C], adding C leaves A and [B], and adding D
// gives A and [B, C, D].
void select(PrepareView& view, const WidgetRef& entry, bool additive) {
    if (!additive || !view.current) {
        view.current = entry;
        view.selection.clear();
        return;
    }
    if (*view.current == entry) {
        if (view.selection.empty()) {
            view.current.reset();
        } else {
            // The longest-listed widget takes over as current and must leave the list, or it would
            // be held twice.
            view.current = view.selection.front();
            view.selection.erase(view.selection.begin());
        }
        return;
    }
    if (auto it = std::find(view.selection.begin(), view.selection.end(), entry);
        it != view.selection.end()) {
        view.selection.erase(it);
        return;
    }
    view.selection.push_back(entry);
}

// A field with several selected widgets is named once, at its first appearance, with the current
// widget's field in front.
std::vector<std::string> names(const PrepareView& view) {
    std::vector<std::string> out;
    auto add = [&](const std::string& name) {
        if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
    };
    if (view.current) add(view.current->first);
    for (const auto& w : view.selection) add(w.first);
    return out;
}

// The page's first widget in document order becomes current and the rest are listed; a page
// without widgets leaves nothing selected.
void select_all(PrepareView& view, std::span<const quorvant_forms::Field> fields,
                std::uint64_t page) {
    view.current.reset();
    view.selection.clear();
    for (const auto& field : fields) {
        for (std::size_t i = 0; i < field.widgets.size(); ++i) {
            if (field.widgets[i].page != page) continue;
            WidgetRef w{field.name, i};
            if (!view.current) view.current = std::move(w);
            else view.selection.push_back(std::move(w));
        }
    }
}

// An entry that is already selected keeps the whole selection and just becomes current: A with [B,
// C] and entry C turns into C with [B, A]. An entry from outside replaces the selection.
void select_for_menu(PrepareView& view, const WidgetRef& entry) {
    if (view.current == entry) return;
    if (auto it = std::find(view.selection.begin(), view.selection.end(), entry);
        it != view.selection.end()) {
        // Erased before the push_back, which may reallocate the list and invalidate `it`.
        view.selection.erase(it);
        if (view.current) view.selection.push_back(*view.current);
        view.current = entry;
        return;
    }
    view.current = entry;
    view.selection.clear();
}

// Edges count as inside. Where widgets overlap, the first in document order wins.
std::optional<WidgetRef> widget_at(const canvas::xform::PageXform& xf,
                                   std::span<const quorvant_render::inspect::PageInfo> pages,
                                   std::uint64_t page,
                                   std::span<const quorvant_forms::Field> fields, Vec2 p) {
    std::optional<WidgetRef> hit;
    each_widget(xf, pages, page, fields, [&](WidgetRef w, Rect r) {
        if (p.x < r.min.x || p.x > r.max.x || p.y < r.min.y || p.y > r.max.y) return false;
        hit = std::move(w);
        return true;
    });
    return hit;
}

std::vector<WidgetRef> widgets_in(const canvas::xform::PageXform& xf,
                                  std::span<const quorvant_render::inspect::PageInfo> pages,
                                  std::uint64_t page,
                                  std::span<const quorvant_forms::Field> fields, Rect marquee) {
    std::vector<WidgetRef> hits;
    each_widget(xf, pages, page, fields, [&](WidgetRef w, Rect r) {
        // Touching is enough: a widget spanning x 10–20 meets a marquee spanning 20–30. The
        // marquee needs its min at or below its max on both axes, since a reversed one can miss
        // widgets it covers.
        if (r.min.x <= marquee.max.x && marquee.min.x <= r.max.x && r.min.y <= marquee.max.y &&
            marquee.min.y <= r.max.y) {
            hits.push_back(std::move(w));
        }
        return false;
    });
    return hits;
}

// Extends the selection without dropping anything, and skips widgets it already holds.
void add_marquee(PrepareView& view, std::span<const WidgetRef> hits) {
    for (const auto& w : hits) {
        if (!view.current) view.current = w;
        else if (*view.current != w && !contains(view.selection, w)) view.selection.push_back(w);
    }
}

// On a small widget several corners can be within reach; the first in `order` is taken, not the
// nearest, and top left comes first.
std::optional<Grip> handle_at(Rect widget, Vec2 p) {
    const Grip order[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (const Grip g : order) {
        const Vec2 corner{g.left ? widget.min.x : widget.max.x, g.top ? widget.min.y : widget.max.y};
        if (std::hypot(p.x - corner.x, p.y - corner.y) <= kHandleReach) return g;
    }
    return std::nullopt;
}

Rect dragged(Rect r, DragKind kind, Grip grip, bool keep_aspect, Vec2 offset) {
    const float dx = offset.x, dy = offset.y;
    if (kind == DragKind::Move) return {{r.min.x + dx, r.min.y + dy}, {r.max.x + dx, r.max.y + dy}};
    if (kind != DragKind::Resize) return r;
    // The corner that stays where it is.
    const Vec2 fixed{grip.left ? r.max.x : r.min.x, grip.top ? r.max.y : r.min.y};
    const float w = r.max.x - r.min.x, h = r.max.y - r.min.y;
    // A flat rectangle gets 0 here instead of a division by zero, and so falls through to the free
    // resize below.
    const float a = h > 0 ? w / h : 0;
    if (keep_aspect && w > 0 && h > 0 && std::isfinite(a) && a > 0) {
        const float across = grip.left ? w - dx : w + dx;
        // The height is multiplied by the aspect ratio so that both drags compare as widths. A 100
        // by 50 box pulled by (10, 20) at its bottom right has across 110 and down 140, so it
        // becomes 140 by 70.
        const float down = (grip.top ? h - dy : h + dy) * a;
        float width = std::isnan(down) ? across : std::max(across, down);
        // Keeps both sides at 4 or more: with a ratio of 2 the least size is 8 by 4, with 0.5 it
        // is 4 by 8.
        width = std::max({width, 4.0f, 4.0f * a});
        const float height = width / a;
        const Vec2 held{grip.left ? fixed.x - width : fixed.x + width,
                        grip.top ? fixed.y - height : fixed.y + height};
        return ordered(fixed, held);
    }
    // The free corner may cross the fixed one, which is why the result is ordered: x 10–20 with
    // the right side dragged by -15 becomes 5–10.
    const Vec2 held{(grip.left ? r.min.x : r.max.x) + dx, (grip.top ? r.min.y : r.max.y) + dy};
    return ordered(fixed, held);
}

}  // namespace quorvant_ui::tools::prepare
