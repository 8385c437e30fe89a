/*
 * Turns one frame of pointer input over one page into changes of the link tool's state. A running
 * drag on the page takes the input first; otherwise the link under the pointer decides what a
 * click selects or opens. Results are left in `new_link`, `open_props` and `context`, and the
 * caller has to take and clear the first two, or they would be acted on again.
 */
#include "quorvant_ui/tools/link_ui.hpp"

#include <algorithm>

namespace quorvant_ui::tools::link_ui {
namespace {

using quorvant_toolkit::Rect;
using quorvant_toolkit::Vec2;

bool holds(const Rect& r, Vec2 p) {
    return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y;
}

// The dragged rectangle on screen, cut to the page, into user space; none when too small or
// when a corner does not map.
std::optional<UserRect> dragged(Vec2 start, Vec2 end, const Rect& page, const ToUser& to_user) {
    // Only the part on the page counts: with a page from 0 to 600, a drag from 550 to 700 gives
    // 550 to 600.
    const Vec2 lo{std::max(std::min(start.x, end.x), page.min.x),
                  std::max(std::min(start.y, end.y), page.min.y)};
    const Vec2 hi{std::min(std::max(start.x, end.x), page.max.x),
                  std::min(std::max(start.y, end.y), page.max.y)};
    // Written so that NaN corners fail the check as well.
    if (!(hi.x - lo.x >= kMinDrag) || !(hi.y - lo.y >= kMinDrag)) return std::nullopt;
    const auto a = to_user(lo);
    const auto b = to_user(hi);
    if (!a || !b) return std::nullopt;
    // Sorted again after mapping, because user space may run upwards or be turned against the
    // screen, so `lo` need not map to the lower corner.
    return UserRect{std::min((*a)[0], (*b)[0]), std::min((*a)[1], (*b)[1]),
                    std::max((*a)[0], (*b)[0]), std::max((*a)[1], (*b)[1])};
}

} // namespace

// Where links overlap, the first in the list wins. The slop widens each rectangle on screen, so a
// very thin link can still be hit.
std::optional<std::uint64_t> link_at(std::span<const PageLink> links, Vec2 p) {
    for (const PageLink& l : links) {
        const Rect grown{{l.screen.min.x - kLinkSlop, l.screen.min.y - kLinkSlop},
                         {l.screen.max.x + kLinkSlop, l.screen.max.y + kLinkSlop}};
        if (holds(grown, p)) return l.id;
    }
    return std::nullopt;
}

LinkCursor page_input(LinkToolState& state, std::uint64_t page, Rect screen,
                      std::span<const PageLink> links, const LinkPointer& input,
                      const ToUser& to_user) {
    if (state.drag && state.drag->page == page) {
        // The released button also ends the drag, so one whose stop was not reported doesn't hang
        // on.
        if (input.drag_stopped || !input.primary_down) {
            const LinkToolState::Drag drag = *state.drag;
            state.drag.reset();
            // Without a pointer the drag ends where it began, and a rectangle of no size fails a
            // positive `kMinDrag`.
            const Vec2 end = input.pointer.value_or(drag.start);
            if (auto rect = dragged(drag.start, end, screen, to_user))
                state.new_link = LinkToolState::NewLink{page, *rect};
        }
        return LinkCursor::Crosshair;
    }

    LinkCursor cursor = LinkCursor::Unchanged;
    std::optional<std::uint64_t> hit;
    if (input.pointer && holds(screen, *input.pointer)) {
        hit = link_at(links, *input.pointer);
        cursor = hit ? LinkCursor::PointingHand : LinkCursor::Crosshair;
    }
    const std::optional<LinkRef> under =
        hit ? std::optional<LinkRef>(LinkRef{page, *hit}) : std::nullopt;

    if (input.secondary_click) {
        // A secondary click elsewhere leaves the menu without a link.
        state.context = under;
        if (under) state.selected = under;
    }
    if (input.double_click) {
        if (under) {
            state.selected = under;
            state.open_props = under;
        } else {
            state.selected.reset();
        }
        // Forgets the earlier click, so that the next single click doesn't pair with it and open
        // the properties again.
        state.last_click.reset();
    } else if (input.primary_click) {
        if (!under) {
            state.selected.reset();
            state.last_click.reset();
        } else {
            state.selected = under;
            const auto& last = state.last_click;
            // Two single clicks on the same link also open it when they come close enough
            // together. The second time check is for a clock that went back: from 10 to 9 the
            // difference is -1, which would pass the first one.
            if (last && last->link == *under && input.time - last->time < kSecondClickSeconds &&
                input.time >= last->time) {
                state.open_props = under;
                // A third quick click starts a new pair instead of opening the link once more.
                state.last_click.reset();
            } else {
                state.last_click = LinkToolState::Click{input.time, *under};
            }
        }
    }

    if (input.drag_started && (input.press_origin || input.pointer))
        state.drag = LinkToolState::Drag{page, input.press_origin.value_or(*input.pointer)};
    return cursor;
}

} // namespace quorvant_ui::tools::link_ui
