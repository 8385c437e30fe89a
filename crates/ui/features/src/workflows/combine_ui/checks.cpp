/*
 * Works out, from the staged list and the tab's state, what the Combine page must know before it
 * draws: the range each entry takes, which entries are duplicates, what is selected and why
 * combining is held back. run drives this and writes to the tab as well: it fills the ranges
 * first, because the page selection and the blocker are judged by them, then drops selections and
 * expanded cards whose file has left the list. Its result vectors run parallel to the staged list,
 * so index i means the same entry in each.
 */
#include "quorvant_ui/workflows/combine_ui/checks.hpp"

#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/workflows/combine_grid/page_lists.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace quorvant_ui::workflows::combine_ui::checks {

namespace {

bool unreadable(const files::CombineFile& f) { return f.problem && f.lock == files::Lock::Ready; }
// The exact opposite of unreadable: a locked or restricted file still counts, since a password may
// yet make it combinable.
bool usable(const files::CombineFile& f) { return !f.problem || f.lock != files::Lock::Ready; }

bool same_bytes(const files::Bytes& a, const files::Bytes& b) {
    if (a.get() == b.get()) return true;
    // Missing bytes equal empty ones, which matches the grouping key in duplicate_flags, where
    // both have size 0.
    if (!a || !b) return (!a || a->empty()) && (!b || b->empty());
    return *a == *b;
}

}  // namespace

// Flags entries whose name and bytes also came in from another source. Staging source 7 twice
// flags nothing; adding source 9 with the same name and bytes flags all three entries.
std::vector<bool> duplicate_flags(const std::vector<files::CombineFile>& staged) {
    std::vector<bool> flags(staged.size(), false);
    std::map<std::pair<std::string, std::size_t>, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < staged.size(); ++i) {
        const auto& f = staged[i];
        groups[{f.name, f.file_bytes ? f.file_bytes->size() : 0}].push_back(i);
    }
    for (const auto& [key, members] : groups) {
        const std::uint64_t first = staged[members.front()].source;
        if (std::all_of(members.begin(), members.end(),
                        [&](std::size_t i) { return staged[i].source == first; }))
            continue;
        // Only here are bytes compared: same name and size, more than one source.
        std::vector<std::vector<std::size_t>> subgroups;
        for (std::size_t i : members) {
            auto sub = std::find_if(subgroups.begin(), subgroups.end(), [&](const auto& g) {
                return same_bytes(staged[g.front()].file_bytes, staged[i].file_bytes);
            });
            if (sub == subgroups.end()) {
                subgroups.push_back({i});
            } else {
                sub->push_back(i);
            }
        }
        for (const auto& sub : subgroups) {
            const std::uint64_t s = staged[sub.front()].source;
            if (std::any_of(sub.begin(), sub.end(),
                            [&](std::size_t i) { return staged[i].source != s; }))
                for (std::size_t i : sub) flags[i] = true;
        }
    }
    return flags;
}

std::optional<std::string> blocker(const std::vector<files::CombineFile>& staged,
                                   const std::vector<files::RangeResult>& ranges) {
    std::set<std::uint64_t> sources;
    for (const auto& f : staged)
        if (usable(f)) sources.insert(f.source);
    // Sources are counted, not entries, so one file staged twice is still one. With two usable
    // sources an unreadable entry doesn't block; the page asks whether to leave it out.
    if (sources.size() >= 2) {
        for (std::size_t i = 0; i < staged.size(); ++i) {
            const auto& f = staged[i];
            if (!f.problem) {
                if (i < ranges.size() && !ranges[i])
                    return i18n::fmt(i18n::t("Check the pages of {name}: {why}"),
                                     {{"name", f.name}, {"why", ranges[i].error()}});
            } else if (f.lock != files::Lock::Ready) {
                return i18n::fmt(i18n::t("{name} can't be combined: {why}"),
                                 {{"name", f.name}, {"why", *f.problem}});
            }
        }
        return std::nullopt;
    }
    for (const auto& f : staged)
        if (unreadable(f))
            return i18n::fmt(i18n::t("{name} can't be combined: {why}"),
                             {{"name", f.name}, {"why", *f.problem}});
    return std::string(i18n::t("Add at least two files"));
}

Readiness run(CombineTab& tab, std::vector<files::CombineFile>& staged, bool list_view,
              Busy busy) {
    Readiness r;
    r.ranges.reserve(staged.size());
    for (auto& f : staged) r.ranges.push_back(f.checked_range());

    // The flags hold only for the revision and list length they were made for; reusing them avoids
    // comparing file contents again.
    if (tab.duplicates && tab.duplicates->second == tab.revision &&
        tab.duplicates->first && tab.duplicates->first->size() == staged.size()) {
        r.duplicates = tab.duplicates->first;
    } else {
        r.duplicates = std::make_shared<const std::vector<bool>>(duplicate_flags(staged));
        tab.duplicates = std::make_pair(r.duplicates, tab.revision);
    }

    std::set<std::uint64_t> ids;
    for (const auto& f : staged) ids.insert(f.id);
    std::erase_if(tab.selected, [&](std::uint64_t id) { return !ids.contains(id); });

    if (list_view) {
        tab.selected_pages.clear();
    } else {
        std::set<PageRef> valid;
        for (std::size_t i = 0; i < staged.size(); ++i) {
            if (!tab.expanded.contains(staged[i].id) || !r.ranges[i]) continue;
            // A range that takes 3 pages allows positions 0, 1 and 2. Collapsed entries and ranges
            // in error add none, so their selected pages are dropped below.
            for (std::uint64_t p = 0; p < r.ranges[i]->first; ++p) valid.insert({staged[i].id, p});
        }
        std::erase_if(tab.selected_pages, [&](const PageRef& p) { return !valid.contains(p); });
    }
    if (tab.selected_pages.empty()) tab.page_anchor.reset();

    std::erase_if(tab.expanded, [&](std::uint64_t id) {
        const auto f = std::find_if(staged.begin(), staged.end(),
                                    [&](const files::CombineFile& x) { return x.id == id; });
        return f == staged.end() || !combine_grid::pages_shown(tab.page_lists, *f);
    });
    // Must follow the pruning of expanded, which reads page_lists through pages_shown.
    std::erase_if(tab.page_lists, [&](const auto& kv) { return !tab.expanded.contains(kv.first); });

    r.selected.reserve(staged.size());
    for (const auto& f : staged) {
        const bool on = tab.selected.contains(f.id);
        r.selected.push_back(on);
        r.selected_count += on;
    }

    // A running job hides any other reason, and a set blocker keeps the Combine button disabled.
    switch (busy) {
    case Busy::Adding: r.blocker = std::string(i18n::t("Adding files…")); break;
    case Busy::Combining: r.blocker = std::string(i18n::t("Combining…")); break;
    case Busy::None: r.blocker = blocker(staged, r.ranges); break;
    }
    return r;
}

}  // namespace quorvant_ui::workflows::combine_ui::checks
