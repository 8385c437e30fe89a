// The page lists of expanded files and their cache.

#include "quorvant_ui/workflows/combine_grid/page_lists.hpp"
#include "quorvant_ui/workflows/combine_ui/files.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace page_lists_test {

namespace {

namespace grid = quorvant_ui::workflows::combine_grid;
namespace files = quorvant_ui::workflows::combine_ui::files;
using V = std::vector<std::size_t>;

// Checks which pages an expanded file shows and what the cache keeps of them. file_of builds a
// file that always has id 4, and each test passes it with a PageLists map to pages_shown, which
// returns an optional list and may leave an entry under that id. The first test reuses one map
// across edits to the file; the second starts afresh for each case.
files::CombineFile file_of(std::uint64_t pages, std::string range) {
    files::CombineFile f;
    f.id = 4;
    f.source = 9;
    f.name = "a.pdf";
    f.page_count = pages;
    f.range = std::move(range);
    return f;
}

TEST(CombinePageLists, KeepsTheRangesOrderAndSortsACopy) {
    grid::PageLists lists;
    auto f = file_of(5, "5, 1, 3");
    const auto list = grid::pages_shown(lists, f);
    ASSERT_TRUE(list);
    // Page numbers in the range text count from 1 and the list's from 0, so "5, 1, 3" gives 4, 0,
    // 2.
    EXPECT_EQ(*list->taken, (V{4, 0, 2}));
    EXPECT_EQ(*list->sorted, (V{0, 2, 4}));
    EXPECT_EQ(list->range, "5, 1, 3");
    EXPECT_EQ(list->page_count, 5u);

    // Asked again: the same shared arrays.
    const auto again = grid::pages_shown(lists, f);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->taken.get(), list->taken.get());
    EXPECT_EQ(again->sorted.get(), list->sorted.get());

    // A new range text, or a new page count, replaces the entry.
    f.range = "2-3";
    const auto changed = grid::pages_shown(lists, f);
    ASSERT_TRUE(changed);
    EXPECT_EQ(*changed->taken, (V{1, 2}));
    EXPECT_EQ(lists.at(4).range, "2-3");
    f.page_count = 6;
    const auto recount = grid::pages_shown(lists, f);
    ASSERT_TRUE(recount);
    // changed still holds its array here, so a new one cannot land at the same address and pass
    // for the old.
    EXPECT_NE(recount->taken.get(), changed->taken.get());
    EXPECT_EQ(lists.size(), 1u);
}

TEST(CombinePageLists, WhoGetsNoList) {
    struct Case {
        const char* what;
        std::uint64_t pages;
        std::string range;
        files::Lock lock;
        bool problem;
        bool listed;
        // Separate from listed: 2001 pages give no list yet leave an entry, while a range that
        // fails leaves none.
        bool cached;
    };
    const Case cases[] = {
        {"2000 pages", 2000, "", files::Lock::Ready, false, true, true},
        {"2001 pages", 2001, "", files::Lock::Ready, false, false, true},
        {"one page", 1, "", files::Lock::Ready, false, true, true},
        {"a range that does not parse", 5, "one", files::Lock::Ready, false, false, false},
        {"a range past the end", 5, "9", files::Lock::Ready, false, false, false},
        {"locked", 5, "", files::Lock::Locked, false, false, false},
        {"restricted", 5, "", files::Lock::Restricted, false, false, false},
        {"unreadable", 5, "", files::Lock::Ready, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case has id 4, so a shared map would let an earlier entry satisfy contains.
        grid::PageLists lists;
        auto f = file_of(c.pages, c.range);
        f.lock = c.lock;
        if (c.problem) f.problem = "Can't be read: broken";
        const auto list = grid::pages_shown(lists, f);
        EXPECT_EQ(list.has_value(), c.listed);
        EXPECT_EQ(lists.contains(f.id), c.cached);
        if (list) {
            // Listed cases all have an empty range, which takes every page.
            EXPECT_EQ(list->taken->size(), c.pages);
        }
    }
}

}  // namespace

}  // namespace page_lists_test
