// The Combine tab's checks of every frame: the blocker in its orders, the duplicate flags, and
// the pruning of selections, expansions and page lists.

#include "quorvant_ui/workflows/combine_ui/checks.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace checks_test {

namespace {

namespace files = quorvant_ui::workflows::combine_ui::files;
namespace checks = quorvant_ui::workflows::combine_ui::checks;
using quorvant_ui::workflows::combine_ui::CombineTab;
using quorvant_ui::workflows::combine_ui::PageRef;

// Every call makes a new buffer, so two calls with the same text give equal bytes at different
// addresses. The duplicate test needs that to tell comparing contents from comparing pointers.
files::Bytes bytes_of(const std::string& s) {
    return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}

// A readable file of `pages` pages, its own source.
files::CombineFile file(std::uint64_t id, std::string name, std::uint64_t pages = 3) {
    files::CombineFile f;
    f.id = id;
    // The source number is kept apart from the id (file 1 has source 101), so a check that mixes
    // the two up gives a wrong answer.
    f.source = 100 + id;
    f.name = std::move(name);
    f.page_count = pages;
    // The contents come from the name, so two files made under different names never hold equal
    // bytes.
    f.file_bytes = f.bytes = bytes_of("bytes of " + f.name);
    return f;
}
files::CombineFile locked(std::uint64_t id, std::string name) {
    auto f = file(id, std::move(name), 0);
    f.lock = files::Lock::Locked;
    f.problem = "Password-protected";
    return f;
}
files::CombineFile noise(std::uint64_t id, std::string name) {
    auto f = file(id, std::move(name), 0);
    f.problem = "Can't be read: no PDF header";
    return f;
}
files::CombineFile ranged(files::CombineFile f, std::string range) {
    f.range = std::move(range);
    return f;
}
// Takes the expected message from the same range check that the blocker goes through, so the cases
// below fix the prefix and the order but not the wording. The range passed in has to be one that
// fails.
std::string why(files::CombineFile f) { return f.checked_range().error(); }

TEST(CombineChecks, BlockerOrders) {
    struct Case {
        const char* what;
        std::vector<files::CombineFile> staged;
        checks::Busy busy;
        std::optional<std::string> blocker;
    };
    const auto a = file(1, "a.pdf");
    auto split = a;
    split.id = 2;  // a second entry of the same source
    const auto b = file(3, "b.pdf");
    // Both ranges ask for pages beyond the three that b.pdf has.
    const auto none = ranged(b, "4-9");
    const auto past = ranged(b, "9");
    const auto l = locked(5, "l.pdf");
    const auto n = noise(4, "n.bin");
    const auto B = checks::Busy::None;
    // Where several files have a problem, the first in list order is named: the two cases with
    // both a range error and a lock hold the same three files and differ only in which comes
    // first.
    const Case cases[] = {
        {"empty", {}, B, "Add at least two files"},
        {"one source in two entries", {a, split}, B, "Add at least two files"},
        {"two files", {a, b}, B, std::nullopt},
        {"two readable and one unreadable", {a, b, n}, B, std::nullopt},
        {"one readable and one unreadable", {a, n}, B,
         "n.bin can't be combined: Can't be read: no PDF header"},
        {"unreadable only", {n}, B, "n.bin can't be combined: Can't be read: no PDF header"},
        {"a locked file", {a, l}, B, "l.pdf can't be combined: Password-protected"},
        {"a range that selects nothing", {a, none}, B, "Check the pages of b.pdf: " + why(none)},
        {"range error before lock", {past, l, a}, B, "Check the pages of b.pdf: " + why(past)},
        {"lock before range error", {l, past, a}, B, "l.pdf can't be combined: Password-protected"},
        {"adding comes first", {a, l}, checks::Busy::Adding, "Adding files…"},
        {"combining comes first", {a}, checks::Busy::Combining, "Combining…"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new tab for every case: a run prunes the tab and leaves its duplicate flags there for
        // the revision, so a shared tab could carry one case's answer into the next.
        CombineTab tab;
        auto staged = c.staged;
        EXPECT_EQ(checks::run(tab, staged, false, c.busy).blocker, c.blocker);
    }
}

TEST(CombineChecks, DuplicateFlags) {
    auto a = file(1, "same.pdf");
    auto twin = a;  // the same file added again: its own source, equal bytes
    twin.id = 2;
    twin.source = 202;
    twin.file_bytes = bytes_of("bytes of same.pdf");
    auto piece = a;  // a piece of the first: same source
    piece.id = 3;
    auto renamed = twin;  // the same bytes under another name
    renamed.id = 4;
    renamed.source = 204;
    renamed.name = "other.pdf";
    auto changed = twin;  // same name and size, other bytes
    changed.id = 5;
    changed.source = 205;
    // One letter differs, so the size stays 17 bytes and only a comparison of contents tells the
    // two apart. `bytes` is still the first file's buffer, which makes `file_bytes` the field that
    // must be compared.
    changed.file_bytes = bytes_of("bytes of sAme.pdf");
    EXPECT_EQ(checks::duplicate_flags({a, twin}), (std::vector<bool>{true, true}));
    EXPECT_EQ(checks::duplicate_flags({a, piece}), (std::vector<bool>{false, false}));
    // The piece is flagged here although it wasn't beside its own first entry alone: the twin has
    // another source with the same name and bytes, and that makes duplicates of both entries of
    // source 101.
    EXPECT_EQ(checks::duplicate_flags({a, piece, twin}), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(checks::duplicate_flags({a, renamed}), (std::vector<bool>{false, false}));
    EXPECT_EQ(checks::duplicate_flags({a, changed}), (std::vector<bool>{false, false}));

    // Worked out once per revision and shared.
    CombineTab tab;
    std::vector<files::CombineFile> staged{a, twin};
    const auto first = checks::run(tab, staged, false, checks::Busy::None).duplicates;
    // Compares addresses, not contents: a second run at the same revision must hand back the same
    // object.
    EXPECT_EQ(checks::run(tab, staged, false, checks::Busy::None).duplicates.get(), first.get());
    staged.pop_back();
    // The list was edited directly, so the test raises the revision itself; without that the flags
    // of the two-file list would still count as current.
    ++tab.revision;
    const auto after = checks::run(tab, staged, false, checks::Busy::None).duplicates;
    EXPECT_EQ(*after, (std::vector<bool>{false}));
}

TEST(CombineChecks, PruningFollowsTheList) {
    CombineTab tab;
    std::vector<files::CombineFile> staged{file(1, "a.pdf", 3), ranged(file(2, "b.pdf", 5), "2-3"),
                                           file(3, "c.pdf", 2001)};
    tab.selected = {1, 2, 9};
    tab.expanded = {1, 2, 3, 9};  // c.pdf takes 2,001 pages: no page list
    // The second number is a position among the pages the range selects, counted from 0. b.pdf's
    // "2-3" selects two pages, so position 1 stays and position 2 goes; file 9 isn't staged at
    // all.
    tab.selected_pages = {PageRef{1, 2}, PageRef{2, 1}, PageRef{2, 2}, PageRef{9, 0}};
    tab.page_anchor = PageRef{2, 1};
    auto r = checks::run(tab, staged, false, checks::Busy::None);
    EXPECT_EQ(tab.selected, (std::set<std::uint64_t>{1, 2}));
    EXPECT_EQ(tab.selected_pages, (std::set<PageRef>{{1, 2}, {2, 1}}));
    EXPECT_TRUE(tab.page_anchor);
    EXPECT_EQ(tab.expanded, (std::set<std::uint64_t>{1, 2}));
    EXPECT_EQ(tab.page_lists.size(), 2u);
    // The result answers by row, while the tab holds ids: ids 1 and 2 become true for the first
    // two rows.
    EXPECT_EQ(r.selected, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(r.selected_count, 2u);
    ASSERT_EQ(r.ranges.size(), 3u);
    EXPECT_EQ(r.ranges[1]->first, 2u);

    // Removing a file takes its id and pages out of everything before the next drawing.
    staged.erase(staged.begin());
    // The revision is not raised this time, so the pruning has to look at the list itself at every
    // run.
    r = checks::run(tab, staged, false, checks::Busy::None);
    EXPECT_EQ(tab.selected, (std::set<std::uint64_t>{2}));
    EXPECT_EQ(tab.expanded, (std::set<std::uint64_t>{2}));
    EXPECT_EQ(tab.selected_pages, (std::set<PageRef>{{2, 1}}));
    EXPECT_FALSE(tab.page_lists.contains(1));

    // The list view empties the page selection and its anchor.
    checks::run(tab, staged, true, checks::Busy::None);
    EXPECT_TRUE(tab.selected_pages.empty());
    EXPECT_FALSE(tab.page_anchor);
}

}  // namespace

}  // namespace checks_test
