// Added items on the page: what lies under the pointer, a dragged item's rectangle, and the
// edit a finished drag makes.

#include "quorvant_ui/tools/content_ui/content_ui.hpp"

#include <algorithm>
#include <cmath>

#include "quorvant_engine/edit.hpp"

namespace quorvant_ui::tools::content_ui {

namespace ed = quorvant_engine::edit;
namespace tk = quorvant_toolkit;

namespace {

// Finds the item or corner handle under the pointer, works out the rectangle a drag gives it, and
// turns a finished drag into an update edit. The h and v of a hit are handed on to dragged and
// drag_release: 1 moves the min side, 0 the max side, and kMove in h moves the whole item.
// Dragging works in screen space, and only the release maps back to the page.
constexpr float kHandleRadius = 6;
constexpr float kItemSlack = 2;

tk::Rect ordered_rect(tk::Rect r) {
    return {{std::min(r.min.x, r.max.x), std::min(r.min.y, r.max.y)},
            {std::max(r.min.x, r.max.x), std::max(r.min.y, r.max.y)}};
}

}  // namespace

std::optional<ItemHit> item_at(std::span<const tk::Rect> rects, std::optional<std::uint64_t> selected,
                               tk::Vec2 p) {
    // The selected item's handles come first, even where another item covers them. A selection
    // beyond the list is ignored.
    if (selected && *selected < rects.size()) {
        const tk::Rect& r = rects[*selected];
        struct Corner {
            tk::Vec2 at;
            std::uint8_t h, v;
        };
        const Corner corners[] = {{r.min, 1, 1}, {{r.max.x, r.min.y}, 0, 1}, {{r.min.x, r.max.y}, 1, 0}, {r.max, 0, 0}};
        for (const Corner& c : corners) {
            if (std::hypot(p.x - c.at.x, p.y - c.at.y) <= kHandleRadius) return ItemHit{*selected, c.h, c.v};
        }
    }
    // Runs from the last item down, so the later of two overlapping items wins; an empty list
    // skips the loop.
    for (std::size_t i = rects.size(); i-- > 0;) {
        if (rects[i].expand(kItemSlack).contains(p)) return ItemHit{i, kMove, 0};
    }
    return std::nullopt;
}

tk::Rect dragged(tk::Rect r, std::uint8_t h, std::uint8_t v, bool keep_aspect, tk::Vec2 d) {
    if (h == kMove) return {r.min + d, r.max + d};
    // After these flips a positive d means growth, whichever corner is held.
    if (h == 1) d.x = -d.x;
    if (v == 1) d.y = -d.y;
    const float w = r.max.x - r.min.x, ht = r.max.y - r.min.y;
    if (keep_aspect && w > 0 && ht > 0) {
        float s = (w + d.x) / w;
        const float t = (ht + d.y) / ht;
        // The larger scale wins: a 100 by 50 image dragged by (20, 0) has scales 1.2 and 1, and
        // becomes 120 by 60. Dragged by (-20, 0) it keeps its size, as shrinking needs both
        // directions.
        if (!std::isnan(t)) s = std::max(s, t);
        s = std::max(s, 0.05f);
        d = {w * s - w, ht * s - ht};
    }
    if (h == 1) r.min.x -= d.x;
    else r.max.x += d.x;
    if (v == 1) r.min.y -= d.y;
    else r.max.y += d.y;
    // Without a kept aspect, a corner can be pulled past the opposite one, which swaps min and
    // max.
    return ordered_rect(r);
}

std::optional<ed::Edit> drag_release(const canvas::xform::PageXform& xf,
                                     std::span<const quorvant_render::inspect::PageInfo> pages,
                                     std::uint64_t page, std::uint64_t index, const Added& item,
                                     std::uint8_t h, std::uint8_t v, tk::Vec2 start, tk::Vec2 end) {
    const tk::Vec2 d = end - start;
    // Movement shorter than 1 counts as a click and makes no edit.
    if (std::hypot(d.x, d.y) < 1) return std::nullopt;
    const auto& old = item.content.rect();
    const tk::Rect now = dragged(screen_rect(xf, pages, page, old), h, v, item.content.is_image(), d);
    const auto bl = to_display(xf, pages, page, {now.min.x, now.max.y});
    const auto tr = to_display(xf, pages, page, {now.max.x, now.min.y});
    // Normalised first: with the view turned the corners change places.
    Rect4 r{std::min(bl[0], tr[0]), std::min(bl[1], tr[1]), std::max(bl[0], tr[0]), std::max(bl[1], tr[1])};
    // Moved text keeps its new top and gets its old height back, so the trip through float screen
    // coordinates does not alter it.
    if (h == kMove && item.content.is_text()) r[1] = r[3] - (old[3] - old[1]);
    return ed::Edit{ed::UpdateAddedContent{item.content.with_rect(r), page, index}};
}

}  // namespace quorvant_ui::tools::content_ui
