// Sorting the staged list, moving files as one block, and the list seen as parts.

#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/workflows/combine_ui/parts.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>

namespace quorvant_ui::app {
namespace {

namespace combine_ui_files = workflows::combine_ui::files;
namespace parts = workflows::combine_ui::parts;

// 0: a problem or a range that does not check out; 1: warnings; 2: clean.
unsigned rank(combine_ui_files::CombineFile& f) {
    if (f.problem || !f.checked_range()) return 0;
    return f.warnings.empty() ? 2 : 1;
}

// <0, 0 or >0 for a against b by the key alone, direction applied.
int by_key(const combine_ui_files::CombineFile& a, unsigned ra, const combine_ui_files::CombineFile& b, unsigned rb,
           combine_ui_files::SortKey key, bool ascending) {
    // Needs only operator<, so it serves counts, sizes, times and the bool of a missing time
    // alike.
    auto cmp = [](auto x, auto y) { return x < y ? -1 : y < x ? 1 : 0; };
    int c = 0;
    switch (key) {
    case combine_ui_files::SortKey::Name: {
        const auto o = parts::natural(a.name, b.name);
        c = o < 0 ? -1 : o > 0 ? 1 : 0;
        break;
    }
    case combine_ui_files::SortKey::Pages: c = cmp(a.page_count, b.page_count); break;
    case combine_ui_files::SortKey::Size:
        // An entry without bytes sorts as size 0.
        c = cmp(a.bytes ? a.bytes->size() : 0, b.bytes ? b.bytes->size() : 0);
        break;
    case combine_ui_files::SortKey::Modified:
        // A missing time comes last whatever the direction.
        if (!a.modified || !b.modified) return cmp(!a.modified, !b.modified);
        c = cmp(*a.modified, *b.modified);
        break;
    // Ascending order puts rank 0 first, so the entries with problems lead.
    case combine_ui_files::SortKey::Warnings: c = cmp(ra, rb); break;
    }
    // Negating swaps the direction; ties stay 0 and fall to the name in combine_sort.
    return ascending ? c : -c;
}

}  // namespace

void QuorvantApp::show_combine_tab() {
    combine_tab.open = true;
    combine_tab.active = true;
    // With no active document, combine_thumbs_frame reports that no document tab is in front.
    active.reset();
}

// Records no undo step; a caller that wants one calls combine_record first, as the Sort action
// does.
void QuorvantApp::combine_sort(combine_ui_files::SortKey key, bool ascending) {
    // The files move out and back; each one's rank is worked out once.
    std::vector<std::pair<combine_ui_files::CombineFile, unsigned>> ranked;
    ranked.reserve(combine_files.size());
    for (combine_ui_files::CombineFile& f : combine_files) {
        // Taken while the entry is still whole, before the next line moves it out.
        const unsigned r = rank(f);
        ranked.emplace_back(std::move(f), r);
    }
    combine_files.clear();
    // Ties on the key go by name, ascending in either direction, and equal names keep their order.
    // By pages descending, b with 5, a with 5 and c with 9 become c, a, b.
    std::stable_sort(ranked.begin(), ranked.end(), [&](const auto& x, const auto& y) {
        const int c = by_key(x.first, x.second, y.first, y.second, key, ascending);
        if (c != 0) return c < 0;
        return parts::natural(x.first.name, y.first.name) < 0;
    });
    for (auto& [f, r] : ranked) combine_files.push_back(std::move(f));
    // The Sort action reads these two to decide whether the next sort flips direction.
    combine_tab.sort_key = key;
    combine_tab.sort_ascending = ascending;
}

// Moves the given entries as one block, in their present order, to a gap counted on the list
// before the move: 0 is the front and the list size is the end. Ids that are not staged are
// ignored.
void QuorvantApp::combine_move_to_gap(std::set<std::uint64_t> moving, std::size_t gap) {
    std::vector<std::uint64_t> ids;
    ids.reserve(combine_files.size());
    for (const combine_ui_files::CombineFile& f : combine_files) ids.push_back(f.id);
    gap = std::min(gap, ids.size());
    const auto before = static_cast<std::size_t>(
        std::count_if(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(gap),
                      [&](std::uint64_t id) { return moving.contains(id); }));
    std::vector<std::uint64_t> moved, rest;
    for (std::uint64_t id : ids) (moving.contains(id) ? moved : rest).push_back(id);
    if (moved.empty()) return;
    // The gap loses the moving entries ahead of it. Moving 2 and 4 in 1 2 3 4 5 to gap 4 gives
    // before 2 and at 2, so the rest, 1 3 5, becomes 1 3 2 4 5.
    const std::size_t at = std::min(gap - before, rest.size());
    std::vector<std::uint64_t> order(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(at));
    order.insert(order.end(), moved.begin(), moved.end());
    order.insert(order.end(), rest.begin() + static_cast<std::ptrdiff_t>(at), rest.end());
    // A drop that changes nothing returns before recording, so it leaves no empty undo step and
    // keeps the redo list.
    if (order == ids) return;
    combine_record();
    std::unordered_map<std::uint64_t, std::size_t> position;
    for (std::size_t i = 0; i < order.size(); ++i) position.emplace(order[i], i);
    auto pos = [&](const combine_ui_files::CombineFile& f) {
        auto it = position.find(f.id);
        return it == position.end() ? order.size() : it->second;
    };
    std::stable_sort(combine_files.begin(), combine_files.end(),
                     [&](const auto& a, const auto& b) { return pos(a) < pos(b); });
    // The moved block becomes the selection, even if the dragged row was not selected before.
    combine_tab.selected.clear();
    for (std::uint64_t id : moved) combine_tab.selected.insert(id);
    combine_tab.sort_ascending.reset();
}

// Describes each entry by id, source and the pages it takes. Pages stay unset for entries that are
// locked, have a problem or yield no pages, and such entries count as whole.
std::vector<parts::Part> QuorvantApp::combine_parts() {
    std::vector<parts::Part> out;
    out.reserve(combine_files.size());
    for (combine_ui_files::CombineFile& f : combine_files) {
        parts::Part p;
        p.id = f.id;
        p.source = f.source;
        if (f.lock == combine_ui_files::Lock::Ready && !f.problem) {
            if (auto taken = f.pages_taken(); taken && !taken->empty()) p.pages = std::move(*taken);
        }
        out.push_back(std::move(p));
    }
    return out;
}

// Rebuilds the staged entries from a part list, in that list's order. It records no undo step, so
// callers such as put_if_changed do that beforehand.
void QuorvantApp::combine_put_parts(std::vector<parts::Part> list) {
    std::vector<combine_ui_files::CombineFile> old = std::move(combine_files);
    combine_files.clear();
    // Expansion is remembered by source, because a part split off under a new id would otherwise
    // show up collapsed.
    std::set<std::uint64_t> expanded_sources;
    for (const combine_ui_files::CombineFile& f : old) {
        if (combine_tab.expanded.contains(f.id)) expanded_sources.insert(f.source);
    }
    std::unordered_map<std::uint64_t, std::size_t> by_id, by_source;
    for (std::size_t i = 0; i < old.size(); ++i) {
        // emplace leaves an existing key alone, so the earliest entry wins.
        by_id.emplace(old[i].id, i);
        by_source.emplace(old[i].source, i);  // the first of each source
    }
    for (parts::Part& part : list) {
        // The entry of that id, else the first of that source; else the part is dropped.
        std::optional<std::size_t> from;
        if (auto a = by_id.find(part.id); a != by_id.end()) {
            from = a->second;
        } else if (auto b = by_source.find(part.source); b != by_source.end()) {
            from = b->second;
        }
        if (!from) continue;
        // Copied rather than moved, since several parts may be built from the same old entry.
        combine_ui_files::CombineFile copy = old[*from];
        copy.id = part.id;
        if (part.pages) {
            auto taken = copy.pages_taken();
            // The range is rewritten only when the pages differ; otherwise the entry keeps its own
            // range and check.
            if (!taken || *taken != *part.pages) {
                copy.range = parts::range_of(*part.pages, copy.page_count);
                // The stored check belongs to the old range and must not outlive it.
                copy.range_check.reset();
            }
        }
        if (expanded_sources.contains(copy.source)) combine_tab.expanded.insert(part.id);
        combine_files.push_back(std::move(copy));
    }
    // Selected ids whose entry was dropped go too. Anchor and focus are left alone; Click and Step
    // look them up again before use.
    std::set<std::uint64_t> staged;
    for (const combine_ui_files::CombineFile& f : combine_files) staged.insert(f.id);
    std::erase_if(combine_tab.selected, [&](std::uint64_t id) { return !staged.contains(id); });
}

}  // namespace quorvant_ui::app
