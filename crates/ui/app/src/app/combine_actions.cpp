// The Combine list's actions: what one click, key, drag or button of the views does to the
// staged list, its selections, its expansions, the preview and the unlock prompt. Indexes and
// ids that no longer match the list, and drags begun on an older list, do nothing and record
// nothing.

#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/workflows/combine_ui/parts.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>
#include <variant>
#include <vector>

namespace quorvant_ui::app {
namespace {

namespace combine_ui_files = workflows::combine_ui::files;
namespace parts = workflows::combine_ui::parts;
namespace row = combine_ui_files::row;
using workflows::combine_ui::PageRef;

// Carries out one row action at a time on the staged list and on the tab state beside it, with
// std::visit choosing one lambda per action type. Edits to the list first call combine_record, so
// that undo holds the list and selection from before the change. Page edits take another path: the
// list becomes parts, the parts become items, the items are filtered or reordered, and
// put_if_changed writes the regrouped result back. combine_tidy takes the action that was applied
// and settles what it left behind, namely page selections beside file selections and sources
// spread over several entries.
constexpr std::uint64_t kMinExpand = 2;
// Both bounds are inclusive: entries taking 2 or 2000 pages can expand, those taking 1 or 2001
// cannot.
constexpr std::uint64_t kMaxExpand = 2000;

// Merges the call operators of several lambdas into one overload set, so std::visit picks the
// lambda by the type the variant holds. There is no catch-all, so a new action type without a
// matching lambda fails to compile.
template <class... F>
struct Overload : F... {
    using F::operator()...;
};
// Deduces the lambda types from the braced list, since they have no names to write out.
template <class... F>
Overload(F...) -> Overload<F...>;

std::vector<std::uint64_t> ids_of(const std::vector<combine_ui_files::CombineFile>& list) {
    std::vector<std::uint64_t> ids;
    ids.reserve(list.size());
    for (const auto& f : list) ids.push_back(f.id);
    return ids;
}

// Turns an id into its current position; nullopt means that the entry is no longer in the list the
// ids were taken from.
std::optional<std::size_t> index_of(const std::vector<std::uint64_t>& ids, std::uint64_t id) {
    const auto it = std::find(ids.begin(), ids.end(), id);
    if (it == ids.end()) return std::nullopt;
    return static_cast<std::size_t>(it - ids.begin());
}

// The pointer aims into the vector, so it is good only until the list is next reordered, grown or
// shrunk.
combine_ui_files::CombineFile* find(std::vector<combine_ui_files::CombineFile>& list, std::uint64_t id) {
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const combine_ui_files::CombineFile& f) { return f.id == id; });
    return it == list.end() ? nullptr : &*it;
}

// Locked entries, entries with a problem and ranges that do not check out are refused before the
// page count is compared with the limits.
bool expandable(combine_ui_files::CombineFile& f) {
    if (f.lock != combine_ui_files::Lock::Ready || f.problem) return false;
    const auto range = f.checked_range();
    return range && range->first >= kMinExpand && range->first <= kMaxExpand;
}

// Two part lists are the same when ids, sources and page lists agree (a whole entry equals only
// a whole entry).
bool same_parts(const std::vector<parts::Part>& a, const std::vector<parts::Part>& b) {
    return a == b;
}

// An item that stands for a whole entry is not a PageItem and gives false, so removing or moving
// pages leaves such entries alone.
bool is_page_item_in(const parts::Item& item, const std::set<PageRef>& set) {
    const auto* p = std::get_if<parts::PageItem>(&item);
    return p && set.contains({p->id, p->pos});
}

}  // namespace

// Each lambda validates its own indexes and ids and returns early when they do not fit. Those
// returns leave only the lambda, but nothing follows the visit, so they end the action too.
void QuorvantApp::combine_apply_once(combine_ui_files::RowAction action) {
    // The list that is combined is the list that closes: nothing changes it meanwhile.
    if (combine_combining()) return;
    auto& tab = combine_tab;
    auto& list = combine_files;

    // A removal with only pages selected removes those pages.
    if (std::holds_alternative<row::RemoveSelected>(action) && !tab.selected_pages.empty() &&
        std::none_of(list.begin(), list.end(),
                     [&](const combine_ui_files::CombineFile& f) { return tab.selected.contains(f.id); })) {
        // With single false the id and position are ignored, and the RemovePages lambda takes all
        // of selected_pages.
        action = row::RemovePages{false, 0, 0};
    }

    // Positions in ids match positions in list only until a lambda changes the list; loops that
    // swap or erase must read the list itself afterwards.
    const std::vector<std::uint64_t> ids = ids_of(list);
    const std::size_t n = ids.size();
    auto fresh_id = [&] { return tab.take_id(); };
    // Replaces the whole preview, so no state of the one shown before carries over.
    auto new_preview = [&](std::uint64_t id, std::size_t pos) {
        combine_ui_files::Preview p;
        p.file = id;
        p.index = pos;
        tab.preview = std::move(p);
    };
    // Puts a changed part list in place as one undo step; false when nothing changed.
    auto put_if_changed = [&](const std::vector<parts::Part>& old,
                              std::vector<parts::Part> changed) {
        if (same_parts(changed, old)) return false;
        // Has to come before the parts are put in place, because the snapshot copies the list as
        // it stands now.
        combine_record();
        combine_put_parts(std::move(changed));
        // Page references are an id and a position, and after regrouping the same pair may mean
        // another page or none.
        tab.selected_pages.clear();
        tab.page_anchor.reset();
        // The order no longer follows from a sort, so the next sort by the same key starts
        // ascending again.
        tab.sort_ascending.reset();
        return true;
    };

    std::visit(
        Overload{
            [&](const row::Click& a) {
                tab.selected_pages.clear();
                if (a.index >= n) return;
                const std::uint64_t id = ids[a.index];
                if (!a.modifiers.shift) {
                    if (a.modifiers.command) {
                        // erase returns how many ids it removed; zero means the row was not
                        // selected, so this toggles it.
                        if (!tab.selected.erase(id)) tab.selected.insert(id);
                    } else {
                        tab.selected = {id};
                    }
                    tab.anchor = id;
                    tab.focus = id;
                    return;
                }
                std::size_t from = a.index;
                // Without an anchor, or with one that has left the list, the range shrinks to the
                // clicked row.
                if (tab.anchor) from = index_of(ids, *tab.anchor).value_or(a.index);
                // The range works in both directions: with the anchor at row 5 and a click on row
                // 2, lo is 2 and hi is 5, and rows 2 to 5 are selected.
                const auto [lo, hi] = std::minmax(from, a.index);
                // Shift with command adds the range to the selection; shift alone replaces it.
                if (!a.modifiers.command) tab.selected.clear();
                for (std::size_t i = lo; i <= hi; ++i) tab.selected.insert(ids[i]);
                // The anchor stays where it was, so another shift click measures from the same
                // row.
                tab.focus = id;
            },
            [&](const row::SelectAll&) {
                tab.selected_pages.clear();
                tab.selected = std::set<std::uint64_t>(ids.begin(), ids.end());
            },
            [&](const row::Step& a) {
                tab.selected_pages.clear();
                // A step of 0 counts as 1, which also keeps the remainder below from dividing by
                // zero.
                const std::size_t s = std::max<std::size_t>(a.step, 1);
                // Moves k by s among m cells without leaving the grid. Going back, a k smaller
                // than s stays put. Going forward, with 10 cells and s 4, last is 9 and the last
                // row starts at 8: 5 goes to 9, 6 would reach 10 and is held at 9, and 8 stays.
                auto move = [&](std::size_t k, std::size_t m) -> std::size_t {
                    if (!a.forward) return k >= s ? k - s : k;
                    if (m == 0) return k;
                    const std::size_t last = m - 1;
                    return k < last - (last % s) ? std::min(k + s, last) : k;
                };
                std::size_t target = 0;
                const auto cur = tab.focus ? index_of(ids, *tab.focus) : std::nullopt;
                // With no focus, or a focus that is gone, stepping forward starts at the first
                // entry and stepping back at the last.
                if (!cur) {
                    if (n == 0) return;
                    target = a.forward ? 0 : n - 1;
                } else if (a.step >= 2 && tab.grid_cells.size() > n) {
                    // The grid has more cells than the list has entries, so the step is counted in
                    // cells; each cell holds the list position of its entry.
                    const auto& cells = tab.grid_cells;
                    std::optional<std::size_t> start;
                    for (std::size_t c = 0; c < cells.size(); ++c) {
                        if (cells[c] != *cur) continue;
                        // An entry may fill several cells. Forward steps start from its last cell
                        // and backward steps from its first, so that the step moves out of the
                        // entry rather than around inside it.
                        if (!start || a.forward) start = c;
                        if (!a.forward) break;
                    }
                    target = start ? cells[move(*start, cells.size())] : *cur;
                } else {
                    target = move(*cur, n);
                }
                // Catches a cell that holds a position beyond the present list.
                if (target >= n) return;
                const std::uint64_t id = ids[target];
                if (!a.extend) {
                    tab.selected = {id};
                    tab.anchor = id;
                } else {
                    std::size_t from = target;
                    if (tab.anchor) from = index_of(ids, *tab.anchor).value_or(target);
                    const auto [lo, hi] = std::minmax(from, target);
                    // Rebuilt from the anchor each time, so stepping back towards the anchor
                    // shrinks the selection.
                    tab.selected.clear();
                    for (std::size_t i = lo; i <= hi; ++i) tab.selected.insert(ids[i]);
                }
                tab.focus = id;
                tab.scroll_to = id;
            },
            [&](const row::ClickPage& a) {
                // Files and pages are not selected together: combine_tidy drops the page selection
                // whenever a file is selected, so the files must be cleared here.
                tab.selected.clear();
                tab.focus = a.id;
                const PageRef clicked{a.id, a.pos};
                if (a.modifiers.shift && tab.page_anchor && n > 0) {
                    // Lines up the pages of the expanded entries in list order, so a range can
                    // span several files; collapsed entries in between are passed over.
                    std::vector<PageRef> pages;
                    for (auto& f : list) {
                        if (!tab.expanded.contains(f.id)) continue;
                        const auto range = f.checked_range();
                        if (!range) continue;
                        for (std::uint64_t p = 0; p < range->first; ++p) pages.emplace_back(f.id, p);
                    }
                    const auto from = std::find(pages.begin(), pages.end(), *tab.page_anchor);
                    const auto to = std::find(pages.begin(), pages.end(), clicked);
                    // If either end is not among these pages, for instance because its entry was
                    // collapsed, the click falls through and is handled as one without shift.
                    if (from != pages.end() && to != pages.end()) {
                        if (!a.modifiers.command) tab.selected_pages.clear();
                        const auto [lo, hi] = std::minmax(from, to);
                        for (auto it = lo; it <= hi; ++it) tab.selected_pages.insert(*it);
                        // Leaves before page_anchor is set, so the next shift click extends from
                        // the same page.
                        return;
                    }
                }
                if (a.modifiers.command) {
                    if (!tab.selected_pages.erase(clicked)) tab.selected_pages.insert(clicked);
                } else {
                    tab.selected_pages = {clicked};
                }
                tab.page_anchor = clicked;
            },
            [&](const row::MoveUp&) {
                bool moves = false;
                // A dry run: if each selected entry is at the top or directly below another
                // selected one, nothing can move and no undo step is recorded.
                for (std::size_t i = 1; i < n; ++i)
                    moves = moves ||
                            (tab.selected.contains(ids[i]) && !tab.selected.contains(ids[i - 1]));
                if (!moves) return;
                combine_record();
                // Going down the list lets a selected block climb as one. With b and c selected in
                // A b c, the first swap gives b A c and the second b c A.
                for (std::size_t i = 1; i < n; ++i) {
                    if (tab.selected.contains(list[i].id) && !tab.selected.contains(list[i - 1].id))
                        std::swap(list[i], list[i - 1]);
                }
                tab.sort_ascending.reset();
            },
            [&](const row::MoveDown&) {
                bool moves = false;
                for (std::size_t i = 0; i + 1 < n; ++i)
                    moves = moves ||
                            (tab.selected.contains(ids[i]) && !tab.selected.contains(ids[i + 1]));
                if (!moves) return;
                combine_record();
                // Runs from the bottom for the same reason: with a and b selected, a b C becomes a
                // C b, then C a b. A move was found above, so n is at least 2 and n - 1 does not
                // wrap.
                for (std::size_t i = n - 1; i-- > 0;) {
                    if (tab.selected.contains(list[i].id) && !tab.selected.contains(list[i + 1].id))
                        std::swap(list[i], list[i + 1]);
                }
                tab.sort_ascending.reset();
            },
            [&](const row::DropOnRow& a) {
                if (a.from >= n || a.to >= n) return;
                const std::uint64_t d = ids[a.from], t = ids[a.to];
                // Dragging a selected row takes the whole selection along; dragging any other row
                // takes that row alone.
                std::set<std::uint64_t> moving =
                    tab.selected.contains(d) ? tab.selected : std::set<std::uint64_t>{d};
                if (moving.contains(t)) return;
                // A drop further down lands behind the target and a drop further up lands before
                // it: from 1 to 3 gives gap 4, from 3 to 1 gives gap 1.
                combine_move_to_gap(std::move(moving), a.from < a.to ? a.to + 1 : a.to);
            },
            [&](const row::DropAtGap& a) {
                // The gap was counted on the list as it was when the drag began; a different
                // revision means the list has changed since and the gap may point elsewhere.
                if (a.revision != tab.revision || !index_of(ids, a.id)) return;
                std::set<std::uint64_t> moving =
                    tab.selected.contains(a.id) ? tab.selected : std::set<std::uint64_t>{a.id};
                combine_move_to_gap(std::move(moving), a.gap);
            },
            [&](const row::Sort& a) {
                // combine_sort records nothing itself, so the undo step is taken here.
                combine_record();
                // Sorting again by the same key flips the direction. An empty sort_ascending does
                // not equal true, so after a manual move the sort is ascending.
                const bool descending = a.key == tab.sort_key && tab.sort_ascending == true;
                combine_sort(a.key, !descending);
            },
            [&](const row::RemoveSelected&) {
                std::optional<std::size_t> first;
                for (std::size_t i = 0; i < n && !first; ++i)
                    if (tab.selected.contains(ids[i])) first = i;
                if (!first) return;
                // Precedes the exchange below, so that undo brings back the selection along with
                // the entries.
                combine_record();
                const std::set<std::uint64_t> gone = std::exchange(tab.selected, {});
                std::erase_if(list, [&](const combine_ui_files::CombineFile& f) { return gone.contains(f.id); });
                if (list.empty()) {
                    tab.anchor.reset();
                    tab.focus.reset();
                    return;
                }
                // Selects the entry that slid into the first gap. Removing rows 1 and 3 of 5
                // selects the new row 1; removing rows 3 and 4 leaves 3 entries, and the index is
                // held at 2.
                const std::uint64_t now = list[std::min(*first, list.size() - 1)].id;
                tab.selected = {now};
                tab.anchor = now;
                tab.focus = now;
            },
            [&](const row::Remove& a) {
                if (!index_of(ids, a.id)) return;
                combine_record();
                std::erase_if(list, [&](const combine_ui_files::CombineFile& f) { return f.id == a.id; });
                // The rest of the selection survives, as the removed entry need not have been part
                // of it.
                tab.selected.erase(a.id);
                if (tab.anchor == a.id) tab.anchor.reset();
                if (tab.focus == a.id) tab.focus.reset();
            },
            [&](const row::RemovePages& a) {
                // A single removal ignores the page selection and takes just the page named by the
                // action.
                const std::set<PageRef> pages =
                    a.single ? std::set<PageRef>{{a.id, a.pos}} : tab.selected_pages;
                if (pages.empty()) return;
                const std::vector<parts::Part> old = combine_parts();
                std::vector<parts::Item> kept = parts::items_of(old);
                std::erase_if(kept, [&](const parts::Item& item) { return is_page_item_in(item, pages); });
                put_if_changed(old, parts::parts_of(kept, old, fresh_id));
            },
            [&](const row::MovePages& a) {
                if (a.revision != tab.revision) return;
                const PageRef dragged{a.id, a.pos};
                // As with files, dragging a selected page moves all selected pages, and dragging
                // another moves only that one.
                const std::set<PageRef> pages = tab.selected_pages.contains(dragged)
                                                    ? tab.selected_pages
                                                    : std::set<PageRef>{dragged};
                const std::vector<parts::Part> old = combine_parts();
                const std::vector<parts::Item> items = parts::items_of(old);
                const std::size_t gap = std::min(a.gap, items.size());
                std::size_t before = 0;
                // Counts the moving pages ahead of the gap; they leave their places, so the gap
                // shifts back by that many.
                for (std::size_t i = 0; i < gap; ++i) before += is_page_item_in(items[i], pages);
                std::vector<parts::Item> moved, rest;
                for (const auto& item : items)
                    (is_page_item_in(item, pages) ? moved : rest).push_back(item);
                if (moved.empty()) return;
                // Moving B in A B C D to gap 3 gives before 1, so it goes in at 2 among A C D: A C
                // B D.
                const std::size_t at = std::min(gap - before, rest.size());
                rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(at), moved.begin(),
                            moved.end());
                put_if_changed(old, parts::parts_of(rest, old, fresh_id));
            },
            [&](const row::PreviewFile& a) {
                if (find(list, a.id)) new_preview(a.id, 0);
            },
            [&](const row::PreviewPage& a) {
                if (find(list, a.id)) new_preview(a.id, a.page);
            },
            [&](const row::PreviewCurrent&) {
                // The chosen page: the first selected page in list order (pages of entries no
                // longer staged first), unless the focused card is a selected page.
                std::optional<PageRef> chosen;
                std::optional<std::pair<std::size_t, std::uint64_t>> best;
                // The set is ordered by id, not by list position, so the first page has to be
                // searched for.
                for (const PageRef& p : tab.selected_pages) {
                    const auto at = index_of(ids, p.first);
                    // Entries gone sort before every staged one.
                    const std::pair<std::size_t, std::uint64_t> key{at ? *at + 1 : 0, p.second};
                    if (!best || key < *best) {
                        best = key;
                        chosen = p;
                    }
                }
                if (tab.focused_page && tab.selected_pages.contains(*tab.focused_page))
                    chosen = tab.focused_page;
                std::optional<std::uint64_t> target;
                // The file is chosen in this order: the focused one if selected, the first
                // selected one in the list, then the entry of the chosen page.
                if (!tab.selected.empty() && tab.focus && tab.selected.contains(*tab.focus)) {
                    target = tab.focus;
                } else if (const auto it = std::find_if(
                               ids.begin(), ids.end(),
                               [&](std::uint64_t id) { return tab.selected.contains(id); });
                           it != ids.end()) {
                    target = *it;
                } else if (chosen) {
                    target = chosen->first;
                }
                if (!target) return;
                const combine_ui_files::CombineFile* f = find(list, *target);
                if (!f || f->lock != combine_ui_files::Lock::Ready || f->problem || !f->page_sizes ||
                    f->page_sizes->empty())
                    return;
                std::size_t page = 0;
                // A focused page in another file still takes precedence over the chosen page, and
                // the preview then opens at position 0.
                if (tab.focused_page) {
                    if (tab.focused_page->first == *target) page = tab.focused_page->second;
                } else if (chosen && chosen->first == *target) {
                    page = chosen->second;
                }
                new_preview(*target, page);
            },
            [&](const row::Expand& a) {
                if (!a.expand) {
                    tab.expanded.erase(a.id);
                    tab.scroll_to = a.id;
                    return;
                }
                if (combine_ui_files::CombineFile* f = find(list, a.id); f && expandable(*f))
                    tab.expanded.insert(a.id);
            },
            [&](const row::ExpandAll& a) {
                if (!a.expand) {
                    tab.expanded.clear();
                    tab.scroll_to = tab.focus;
                    return;
                }
                // Starting from empty also drops ids that are gone or can no longer expand.
                tab.expanded.clear();
                for (auto& f : list)
                    if (expandable(f)) tab.expanded.insert(f.id);
            },
            [&](const row::Unlock& a) {
                // The selected entries that are not Ready, in list order.
                auto selected_candidates = [&] {
                    std::vector<std::uint64_t> out;
                    for (const auto& f : list)
                        if (f.lock != combine_ui_files::Lock::Ready && tab.selected.contains(f.id))
                            out.push_back(f.id);
                    return out;
                };
                std::vector<std::uint64_t> asked;
                if (a.has_row && a.row < n) {
                    const std::uint64_t id = ids[a.row];
                    // A row inside the selection asks for all selected candidates; a row outside
                    // it becomes the selection and is asked for alone.
                    if (tab.selected.contains(id)) {
                        asked = selected_candidates();
                    } else {
                        tab.selected = {id};
                        tab.anchor = id;
                        tab.focus = id;
                        asked = {id};
                    }
                } else {
                    asked = selected_candidates();
                }
                if (asked.empty()) return;
                combine_ui_files::UnlockPrompt prompt;
                prompt.ids = std::move(asked);
                prompt.pos = a.at;
                // While this prompt is set, combine_history_step refuses undo and redo.
                tab.unlock = std::move(prompt);
            },
        },
        action);
}

// Page actions return early and keep the grouping they produced; after other actions, entries
// sharing a source are regrouped through items and parts.
void QuorvantApp::combine_tidy(const combine_ui_files::RowAction& applied) {
    if (!combine_tab.selected.empty()) {
        combine_tab.selected_pages.clear();
        combine_tab.page_anchor.reset();
    }
    if (std::holds_alternative<row::ClickPage>(applied) ||
        std::holds_alternative<row::MovePages>(applied) ||
        std::holds_alternative<row::RemovePages>(applied))
        return;
    std::vector<parts::Part> old = combine_parts();
    std::set<std::uint64_t> sources;
    for (const auto& p : old) sources.insert(p.source);
    // Equal counts mean that each source appears once, so there is nothing to regroup.
    if (sources.size() == old.size()) return;
    std::vector<parts::Part> regrouped = parts::parts_of(
        parts::items_of(old), old, [&] { return combine_tab.take_id(); });
    // Put in place without combine_record, so the regrouping makes no undo step of its own.
    if (!same_parts(regrouped, old)) combine_put_parts(std::move(regrouped));
}

}  // namespace quorvant_ui::app
