// The Combine list's actions, each checked on the list, the selection and the undo stack:
// clicks and keyboard steps (a grid whose cards span cells included), moves, drops, sorting,
// removals of files and pages, page moves that split a file, expansion limits, the preview's
// choice of file and page, the unlock prompt, and the tidy-up that joins neighbouring pieces.

#include "quorvant_ui/app/quorvant_app.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace actions_test {

namespace {

namespace qa = quorvant_ui::app;
namespace files = quorvant_ui::workflows::combine_ui::files;
namespace row = files::row;
using quorvant_toolkit::Modifiers;
using quorvant_ui::workflows::combine_ui::PageRef;
using Ids = std::vector<std::uint64_t>;
using IdSet = std::set<std::uint64_t>;

// A readable entry of `pages` pages, its own source (10 + id), one known page size.
files::CombineFile entry(std::uint64_t id, std::uint64_t pages = 3, std::string name = "") {
    files::CombineFile f;
    f.id = id;
    f.source = 10 + id;
    f.name = name.empty() ? "f" + std::to_string(id) + ".pdf" : std::move(name);
    // The page count is set apart from page_sizes, which holds a single size whatever the count
    // is.
    f.page_count = pages;
    f.page_sizes = std::make_shared<const std::vector<std::pair<float, float>>>(
        std::vector<std::pair<float, float>>(1, {612.0f, 792.0f}));
    return f;
}
// Built on entry(), so it keeps a source and a page size; the zero page count, the lock state and
// the problem text are what set it apart from a readable file.
files::CombineFile locked(std::uint64_t id) {
    auto f = entry(id, 0);
    f.lock = files::Lock::Locked;
    f.problem = "Password-protected";
    return f;
}

// Wraps a real application object whose list is filled directly, so the undo stack holds nothing
// from loading the files. The arrow operator reaches the application, as in a->combine_tab, while
// the dot reaches the helpers, as in a.apply.
struct App {
    std::unique_ptr<qa::QuorvantApp> app = std::make_unique<qa::QuorvantApp>();
    explicit App(std::vector<files::CombineFile> list) {
        app->combine_files = std::move(list);
        // Files split off during a test take their ids from here, so they show up as 100, 101 and
        // can't collide with the small ids given by hand.
        app->combine_tab.next_id = 100;
        app->combine_tab.open = app->combine_tab.active = true;
    }
    qa::QuorvantApp* operator->() { return app.get(); }
    Ids ids() const {
        Ids out;
        for (const auto& f : app->combine_files) out.push_back(f.id);
        return out;
    }
    std::vector<std::string> ranges() const {
        std::vector<std::string> out;
        for (const auto& f : app->combine_files) out.push_back(f.range);
        return out;
    }
    std::size_t undo() const { return app->combine_tab.undo.size(); }
    // Runs one action and nothing more. Joining neighbouring pieces is a separate call,
    // combine_tidy, which the last test makes itself.
    void apply(files::RowAction a) { app->combine_apply_once(std::move(a)); }
};

std::vector<files::CombineFile> five() {
    return {entry(1), entry(2), entry(3), entry(4), entry(5)};
}

TEST(CombineActions, ClicksAndKeyboardSteps) {
    const Modifiers none{}, shift = Modifiers::shift_only(), cmd = Modifiers::command_only();
    struct Case {
        const char* what;
        std::size_t files;
        // For each grid cell in order, the zero-based position of the file it shows. {0, 0, 0, 1,
        // 2, 3} means that the first file fills three cells. When left empty, steps count files
        // instead of cells.
        std::vector<std::size_t> grid_cells;
        IdSet selected;
        // Both are file ids, while a click carries a zero-based row. With ids counted from 1, a
        // click on row 3 therefore makes 4 the anchor and the focus. Shift ranges start at the
        // anchor and keyboard steps start at the focus.
        std::optional<std::uint64_t> anchor, focus;
        files::RowAction action;
        IdSet want_selected;
        std::optional<std::uint64_t> want_anchor, want_focus;
    };
    // A Step holds forward, extend and distance. In a plain grid, file 5 of 8 is at position 4,
    // and 4 + 3 = 7 is file 8; from file 7, 6 + 3 = 9 is past the end, so it stays. With cells, a
    // step down leaves from the file's last cell: file 1 ends in cell 2, and 2 + 3 = 5 shows file
    // 4. Up from file 2 goes from cell 3 to cell 0, which is file 1.
    const std::vector<Case> cases = {
        {"shift on an empty list", 0, {}, {}, {}, {}, row::Click{shift, 0}, {}, {}, {}},
        {"a plain click", 5, {}, {1, 2}, 1, 1, row::Click{none, 3}, {4}, 4, 4},
        {"command toggles off", 5, {}, {1, 2}, 1, 1, row::Click{cmd, 1}, {1}, 2, 2},
        {"command toggles on", 5, {}, {1}, 1, 1, row::Click{cmd, 4}, {1, 5}, 5, 5},
        {"shift from the anchor", 5, {}, {2}, 2, 2, row::Click{shift, 3}, {2, 3, 4}, 2, 4},
        {"shift upwards", 5, {}, {4}, 4, 4, row::Click{shift, 1}, {2, 3, 4}, 4, 2},
        {"shift and command add the range", 5, {}, {5}, 1, 1, row::Click{shift.plus(cmd), 1},
         {1, 2, 5}, 1, 2},
        {"shift with a removed anchor starts at the row", 5, {}, {1}, 99, 1,
         row::Click{shift, 2}, {3}, 99, 3},
        {"a click past the end", 5, {}, {1}, 1, 1, row::Click{none, 9}, {1}, 1, 1},
        {"select all keeps anchor and focus", 5, {}, {}, 2, 3, row::SelectAll{},
         {1, 2, 3, 4, 5}, 2, 3},
        {"back from the first stays", 5, {}, {1}, 1, 1, row::Step{false, false, 1}, {1}, 1, 1},
        {"forward one", 5, {}, {1}, 1, 1, row::Step{true, false, 1}, {2}, 2, 2},
        {"no focus forward: the first", 5, {}, {}, {}, {}, row::Step{true, false, 1}, {1}, 1, 1},
        {"no focus back: the last", 5, {}, {}, {}, {}, row::Step{false, false, 1}, {5}, 5, 5},
        {"focus gone counts as none", 5, {}, {}, {}, 77, row::Step{false, false, 3}, {5}, 5, 5},
        {"step 0 counts as 1", 5, {}, {}, 2, 2, row::Step{true, false, 0}, {3}, 3, 3},
        {"shift extends from the anchor", 5, {}, {2}, 2, 2, row::Step{true, true, 1}, {2, 3}, 2, 3},
        {"shift replaces the selection", 5, {}, {5, 2}, 2, 2, row::Step{false, true, 1}, {1, 2},
         2, 1},
        // Eight files in three columns: rows 0-2, 3-5, 6-7.
        {"grid: the last partial row stays", 8, {}, {7}, 7, 7, row::Step{true, false, 3}, {7}, 7,
         7},
        {"grid: the row above lands on the last", 8, {}, {5}, 5, 5, row::Step{true, false, 3}, {8},
         8, 8},
        {"grid: from the first row down", 8, {}, {2}, 2, 2, row::Step{true, false, 3}, {5}, 5, 5},
        {"grid: up without wrap", 8, {}, {2}, 2, 2, row::Step{false, false, 3}, {2}, 2, 2},
        // The first file fills a whole row of three cells: up from the second file reaches it
        // in cell space, where in file space it would stay.
        {"grid cells: up to a file spanning a row", 4, {0, 0, 0, 1, 2, 3}, {2}, 2, 2,
         row::Step{false, false, 3}, {1}, 1, 1},
        {"grid cells: down from the spanning file", 4, {0, 0, 0, 1, 2, 3}, {1}, 1, 1,
         row::Step{true, false, 3}, {4}, 4, 4},
        {"grid cells: a file no cell shows stays", 4, {0, 0, 0, 1, 2}, {4}, 4, 4,
         row::Step{false, false, 3}, {4}, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<files::CombineFile> list;
        for (std::size_t i = 1; i <= c.files; ++i) list.push_back(entry(i));
        App a(std::move(list));
        auto& tab = a->combine_tab;
        tab.grid_cells = c.grid_cells;
        tab.selected = c.selected;
        tab.anchor = c.anchor;
        tab.focus = c.focus;
        // A page is selected beforehand so that the check below has something to see: the page
        // selection has to be cleared even by actions that change no file selection, such as a
        // click past the end.
        tab.selected_pages = {PageRef{1, 0}};
        tab.page_anchor = PageRef{1, 0};
        const Ids before = a.ids();
        a.apply(c.action);
        EXPECT_EQ(tab.selected, c.want_selected);
        EXPECT_EQ(tab.anchor, c.want_anchor);
        EXPECT_EQ(tab.focus, c.want_focus);
        EXPECT_TRUE(tab.selected_pages.empty());
        // Selecting and stepping must leave the order alone and add no undo step.
        EXPECT_EQ(a.ids(), before);
        EXPECT_EQ(a.undo(), 0u);
    }
}

// A move that leaves the order as it was must leave no trace: no undo step, the sort mark kept and
// the selection untouched. A drop that does change the order selects what was dragged, either the
// whole selection or, if the dragged row is outside it, that row alone.
TEST(CombineActions, MovesAndDropsRecordOnlyWhatChanges) {
    struct Case {
        const char* what;
        IdSet selected;
        std::uint64_t revision_delta;  // added to the tab's revision for the drop
        // DropOnRow takes the dragged row and the target row. Going down, the block lands after
        // the target: rows 1 and 2 dropped on row 3 of five give 3, 4, 1, 2, 5. Going up, it lands
        // before it. DropAtGap takes an id, a revision and a gap counted in the list before the
        // move, so gap 5 is the end and gap 2 is the place file 3 already has.
        files::RowAction action;
        Ids want;
        IdSet want_selected;
    };
    // Drop revisions are filled in below from the tab's own.
    const std::vector<Case> cases = {
        {"up with the first selected", {1}, 0, row::MoveUp{}, {1, 2, 3, 4, 5}, {1}},
        {"up with a block at the top", {1, 2}, 0, row::MoveUp{}, {1, 2, 3, 4, 5}, {1, 2}},
        {"up past one neighbour", {3, 5}, 0, row::MoveUp{}, {1, 3, 2, 5, 4}, {3, 5}},
        {"up: the top block stays, another moves", {1, 4}, 0, row::MoveUp{}, {1, 2, 4, 3, 5},
         {1, 4}},
        {"down with the last selected", {5}, 0, row::MoveDown{}, {1, 2, 3, 4, 5}, {5}},
        {"down a block", {2, 3}, 0, row::MoveDown{}, {1, 4, 2, 3, 5}, {2, 3}},
        {"down with nothing selected", {}, 0, row::MoveDown{}, {1, 2, 3, 4, 5}, {}},
        {"drop on a row of the dragged selection", {2, 3}, 0, row::DropOnRow{1, 2},
         {1, 2, 3, 4, 5}, {2, 3}},
        {"drop below puts the block after the row", {1, 2}, 0, row::DropOnRow{0, 3},
         {3, 4, 1, 2, 5}, {1, 2}},
        {"drop above puts it before", {}, 0, row::DropOnRow{4, 1}, {1, 5, 2, 3, 4}, {5}},
        {"drop an unselected row alone", {1}, 0, row::DropOnRow{2, 4}, {1, 2, 4, 5, 3}, {3}},
        {"drop past the end", {}, 0, row::DropOnRow{0, 5}, {1, 2, 3, 4, 5}, {}},
        {"drop at a gap", {}, 0, row::DropAtGap{1, 0, 5}, {2, 3, 4, 5, 1}, {1}},
        {"drop at the gap it came from", {}, 0, row::DropAtGap{3, 0, 2}, {1, 2, 3, 4, 5}, {}},
        {"a drop from an older list", {}, 1, row::DropAtGap{1, 0, 5}, {1, 2, 3, 4, 5}, {}},
        {"a drop of a file that left", {}, 0, row::DropAtGap{42, 0, 0}, {1, 2, 3, 4, 5}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        App a(five());
        auto& tab = a->combine_tab;
        // Not zero, so that a stale drop can carry a smaller number: 7 - 1 = 6 must be refused,
        // while 7 - 0 matches the tab.
        tab.revision = 7;
        tab.selected = c.selected;
        // Marks the list as sorted. A manual move has to clear this optional, and an action
        // without effect has to keep it.
        tab.sort_ascending = true;
        files::RowAction action = c.action;
        // The table holds 0 as the revision, so without this step each gap drop would count as
        // stale and the changing cases would fail.
        if (auto* d = std::get_if<row::DropAtGap>(&action)) d->revision = 7 - c.revision_delta;
        a.apply(action);
        EXPECT_EQ(a.ids(), c.want);
        EXPECT_EQ(tab.selected, c.want_selected);
        // Derived from the expected order alone, so each case checks the undo stack and the sort
        // mark against the same fact.
        const bool changed = c.want != Ids{1, 2, 3, 4, 5};
        EXPECT_EQ(a.undo(), changed ? 1u : 0u);
        EXPECT_EQ(tab.sort_ascending.has_value(), !changed);
        if (changed) {
            a->combine_history_step(true);
            EXPECT_EQ(a.ids(), (Ids{1, 2, 3, 4, 5})) << "one undo step restores the order";
        }
    }
}

TEST(CombineActions, SortAlternatesAndAlwaysRecords) {
    // Page counts and sizes ordered so that each key gives a different order.
    std::vector<files::CombineFile> list = {entry(1, 5), entry(2, 1), entry(3, 3)};
    // Only the length matters for sorting by size, so the content is plain zeros.
    auto sized = [](std::size_t n) {
        return std::make_shared<const std::vector<std::uint8_t>>(n, std::uint8_t{0});
    };
    list[0].bytes = sized(20);
    list[1].bytes = sized(30);
    list[2].bytes = sized(10);
    App a(std::move(list));
    // Page counts 5, 1 and 3 give 2, 3, 1 in ascending order.
    a.apply(row::Sort{files::SortKey::Pages});
    EXPECT_EQ(a.ids(), (Ids{2, 3, 1}));
    EXPECT_EQ(a->combine_tab.sort_ascending, true);
    // The same key again turns the direction round, which gives 1, 3, 2.
    a.apply(row::Sort{files::SortKey::Pages});
    EXPECT_EQ(a.ids(), (Ids{1, 3, 2}));
    EXPECT_EQ(a->combine_tab.sort_ascending, false);
    // A different key starts over in ascending order, although the last sort was descending. Sizes
    // 20, 30 and 10 give 3, 1, 2.
    a.apply(row::Sort{files::SortKey::Size});
    EXPECT_EQ(a.ids(), (Ids{3, 1, 2}));
    EXPECT_EQ(a->combine_tab.sort_key, files::SortKey::Size);
    EXPECT_EQ(a->combine_tab.sort_ascending, true);
    EXPECT_EQ(a.undo(), 3u);
    // An unsorted list sorts ascending on the key it last had.
    a->combine_tab.sort_ascending.reset();
    a.apply(row::Sort{files::SortKey::Size});
    EXPECT_EQ(a->combine_tab.sort_ascending, true);
    EXPECT_EQ(a.ids(), (Ids{3, 1, 2}));
    EXPECT_EQ(a.undo(), 4u) << "sorting records even when the order stays";
}

TEST(CombineActions, RemovingFiles) {
    struct Case {
        const char* what;
        IdSet selected;
        // One value for both anchor and focus, which start out equal in each case.
        std::optional<std::uint64_t> anchor_focus;
        files::RowAction action;
        Ids want;
        IdSet want_selected;
        std::optional<std::uint64_t> want_anchor, want_focus;
    };
    // After RemoveSelected, the selection goes to the file that now stands where the first removed
    // one was: without 2 and 3, that place holds 4. If nothing stands there, the last file is
    // taken, so removing 3, 4 and 5 selects 2. Remove by id merely takes that id out of the
    // selection, and clears anchor and focus when they pointed to it.
    const std::vector<Case> cases = {
        {"the last three of five", {3, 4, 5}, 3, row::RemoveSelected{}, {1, 2}, {2}, 2, 2},
        {"the middle ones", {2, 3}, 2, row::RemoveSelected{}, {1, 4, 5}, {4}, 4, 4},
        {"all of them", {1, 2, 3, 4, 5}, 1, row::RemoveSelected{}, {}, {}, {}, {}},
        {"nothing selected", {}, 1, row::RemoveSelected{}, {1, 2, 3, 4, 5}, {}, 1, 1},
        {"one by id", {2, 4}, 4, row::Remove{4}, {1, 2, 3, 5}, {2}, {}, {}},
        {"one by id that is not the anchor", {2, 4}, 2, row::Remove{4}, {1, 2, 3, 5}, {2}, 2, 2},
        {"an id that left", {2}, 2, row::Remove{42}, {1, 2, 3, 4, 5}, {2}, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        App a(five());
        auto& tab = a->combine_tab;
        tab.selected = c.selected;
        tab.anchor = tab.focus = c.anchor_focus;
        // A set value of false means sorted descending, which is not the same as unset. The check
        // at the end of the loop tells the two apart.
        tab.sort_ascending = false;
        a.apply(c.action);
        EXPECT_EQ(a.ids(), c.want);
        EXPECT_EQ(tab.selected, c.want_selected);
        EXPECT_EQ(tab.anchor, c.want_anchor);
        EXPECT_EQ(tab.focus, c.want_focus);
        // Each case that removes something ends with fewer than five files, so the size alone
        // tells whether an undo step is due.
        EXPECT_EQ(a.undo(), c.want.size() == 5 ? 0u : 1u);
        EXPECT_EQ(tab.sort_ascending, false) << "removal keeps a sorted list sorted";
    }
}

TEST(CombineActions, PageEditsSplitAndRemove) {
    // A takes 3 pages, B 4; page items: A0 A1 A2 B0 B1 B2 B3.
    auto two = [] { return std::vector<files::CombineFile>{entry(1, 3), entry(2, 4)}; };
    {
        SCOPED_TRACE("page 2 of A dropped between pages 2 and 3 of B");
        App a(two());
        const std::uint64_t rev = a->combine_tab.revision;
        a->combine_tab.selected_pages = {PageRef{2, 0}};  // not the dragged page: it goes alone
        // The arguments are revision, gap, file id and zero-based page. Gaps count across the
        // pages of both files: three of A plus two of B make gap 5, between B1 and B2.
        a.apply(row::MovePages{rev, 5, 1, 1});
        ASSERT_EQ(a->combine_files.size(), 4u);
        // The first piece of a file keeps its id. The moved page becomes 100 and the rest of B
        // becomes 101.
        EXPECT_EQ(a.ids(), (Ids{1, 2, 100, 101}));
        std::vector<std::uint64_t> sources;
        for (const auto& f : a->combine_files) sources.push_back(f.source);
        EXPECT_EQ(sources, (std::vector<std::uint64_t>{11, 12, 11, 12}));
        // Range texts count pages from 1, while page positions in the actions count from 0, so
        // page position 1 leaves A and shows up as "2".
        EXPECT_EQ(a.ranges(), (std::vector<std::string>{"1, 3", "1-2", "2", "3-4"}));
        EXPECT_EQ(a.undo(), 1u);
        EXPECT_TRUE(a->combine_tab.selected_pages.empty());
        EXPECT_FALSE(a->combine_tab.sort_ascending);
        a->combine_history_step(true);
        EXPECT_EQ(a.ids(), (Ids{1, 2}));
    }
    {
        SCOPED_TRACE("selected pages move together");
        App a(two());
        const std::uint64_t rev = a->combine_tab.revision;
        a->combine_tab.selected_pages = {PageRef{1, 0}, PageRef{1, 2}};
        // The dragged page, position 2, belongs to the selection, so position 0 goes with it and
        // both form one piece at gap 7, the end. B was not cut, and its empty range still stands
        // for all its pages.
        a.apply(row::MovePages{rev, 7, 1, 2});
        EXPECT_EQ(a.ranges(), (std::vector<std::string>{"2", "", "1, 3"}));
        EXPECT_EQ(a.ids(), (Ids{1, 2, 100}));
    }
    struct Unchanged {
        const char* what;
        files::RowAction action;
        std::uint64_t revision_delta;
    };
    // Each of these must leave ids, ranges and the undo stack alone. Gap 1 lies directly behind
    // page position 0 of A, so dropping that page there moves nothing.
    for (const Unchanged& c : std::vector<Unchanged>{
             {"a stale page move", row::MovePages{0, 5, 1, 1}, 1},
             {"a page dropped where it is", row::MovePages{0, 1, 1, 0}, 0},
             {"a page of a file that left", row::MovePages{0, 0, 42, 0}, 0},
             {"removing no selected pages", row::RemovePages{false, 0, 0}, 0},
             {"removing a page past the end", row::RemovePages{true, 1, 9}, 0},
         }) {
        SCOPED_TRACE(c.what);
        App a(two());
        // Set to 3 so that the stale move can carry 3 - 1 = 2, while the other page moves get the
        // current revision and must be refused for a different reason.
        a->combine_tab.revision = 3;
        files::RowAction action = c.action;
        if (auto* m = std::get_if<row::MovePages>(&action)) m->revision = 3 - c.revision_delta;
        a.apply(action);
        EXPECT_EQ(a.ids(), (Ids{1, 2}));
        EXPECT_EQ(a.ranges(), (std::vector<std::string>{"", ""}));
        EXPECT_EQ(a.undo(), 0u);
    }
    {
        SCOPED_TRACE("removing every page of a file removes the file");
        App a(two());
        // All three pages of A and the last of B. A has nothing left and disappears, while B keeps
        // pages 1 to 3, and the whole edit is one undo step.
        a->combine_tab.selected_pages = {PageRef{1, 0}, PageRef{1, 1}, PageRef{1, 2},
                                         PageRef{2, 3}};
        a->combine_tab.page_anchor = PageRef{1, 0};
        a.apply(row::RemoveSelected{});  // no file selected: the pages go
        EXPECT_EQ(a.ids(), (Ids{2}));
        EXPECT_EQ(a.ranges(), (std::vector<std::string>{"1-3"}));
        EXPECT_EQ(a.undo(), 1u);
        EXPECT_TRUE(a->combine_tab.selected_pages.empty());
        // The anchor page left together with its file, so no anchor may remain.
        EXPECT_FALSE(a->combine_tab.page_anchor);
    }
    {
        SCOPED_TRACE("one page by its button");
        App a(two());
        // With the flag true, the id and the page position name the page to remove; with false,
        // the selected pages are meant. No page is selected here, so the page must come from the
        // arguments.
        a.apply(row::RemovePages{true, 2, 0});
        EXPECT_EQ(a.ranges(), (std::vector<std::string>{"", "2-4"}));
        EXPECT_EQ(a.undo(), 1u);
    }
}

TEST(CombineActions, PageClicks) {
    // Both files expanded: pages (1,0) (1,1) (1,2) (2,0) (2,1); file 3 is not.
    auto make = [] {
        App a({entry(1, 3), entry(2, 2), entry(3, 4)});
        a->combine_tab.expanded = {1, 2};
        // A file is selected at the start so that each case can show that a page click clears the
        // file selection.
        a->combine_tab.selected = {3};
        return a;
    };
    const Modifiers shift = Modifiers::shift_only(), cmd = Modifiers::command_only();
    struct Case {
        const char* what;
        std::set<PageRef> pages;
        std::optional<PageRef> anchor;
        files::RowAction action;
        std::set<PageRef> want;
        std::optional<PageRef> want_anchor;
    };
    // Shift covers the visible pages between the anchor and the click, across files and in either
    // direction: from (1, 1) to (2, 0) that is (1, 1), (1, 2), (2, 0), and the earlier (1, 0) is
    // dropped unless command is held too. If the clicked page belongs to a collapsed file, or
    // there is no anchor, shift acts like a plain click and the page becomes the anchor.
    const std::vector<Case> cases = {
        {"a click", {{1, 1}}, PageRef{1, 1}, row::ClickPage{{}, 2, 0}, {{2, 0}}, PageRef{2, 0}},
        {"command adds", {{1, 1}}, PageRef{1, 1}, row::ClickPage{cmd, 2, 0}, {{1, 1}, {2, 0}},
         PageRef{2, 0}},
        {"command removes", {{1, 1}, {2, 0}}, PageRef{1, 1}, row::ClickPage{cmd, 2, 0}, {{1, 1}},
         PageRef{2, 0}},
        {"shift across files", {{1, 0}}, PageRef{1, 1}, row::ClickPage{shift, 2, 0},
         {{1, 1}, {1, 2}, {2, 0}}, PageRef{1, 1}},
        {"shift and command keep the rest", {{1, 0}}, PageRef{2, 1},
         row::ClickPage{shift.plus(cmd), 1, 2}, {{1, 0}, {1, 2}, {2, 0}, {2, 1}}, PageRef{2, 1}},
        {"shift onto a page of a collapsed file", {{1, 0}}, PageRef{1, 0},
         row::ClickPage{shift, 3, 1}, {{3, 1}}, PageRef{3, 1}},
        {"shift without an anchor", {}, std::nullopt, row::ClickPage{shift, 1, 2}, {{1, 2}},
         PageRef{1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        App a = make();
        a->combine_tab.selected_pages = c.pages;
        a->combine_tab.page_anchor = c.anchor;
        a.apply(c.action);
        EXPECT_EQ(a->combine_tab.selected_pages, c.want);
        EXPECT_EQ(a->combine_tab.page_anchor, c.want_anchor);
        EXPECT_TRUE(a->combine_tab.selected.empty());
        // Keyboard focus follows the click to the file that owns the page, also when command has
        // just deselected that page.
        EXPECT_EQ(a->combine_tab.focus, std::get<row::ClickPage>(c.action).id);
        EXPECT_EQ(a.undo(), 0u);
    }
}

TEST(CombineActions, ExpandObeysThePageLimits) {
    auto ranged = [](files::CombineFile f, std::string r) {
        f.range = std::move(r);
        return f;
    };
    // Five pages would be within the limits, so the problem text alone is what keeps this file
    // from expanding.
    auto noisy = entry(7, 5);
    noisy.problem = "Can't be read: no PDF header";
    App a({entry(1, 1), entry(2, 2001), entry(3, 2), entry(4, 2000), locked(5),
           ranged(entry(6, 10), "99"), noisy, ranged(entry(8, 3000), "1-2")});
    // Files 3, 4 and 8 open. The others fail on one page, on 2001 pages, on the lock, on a range
    // that names none of the ten pages, and on the problem text. File 8 has 3000 pages, but its
    // range picks two, so the limit applies to the chosen pages and not to the page count.
    for (std::uint64_t id = 1; id <= 8; ++id) a.apply(row::Expand{true, id});
    EXPECT_EQ(a->combine_tab.expanded, (IdSet{3, 4, 8}));
    a.apply(row::Expand{false, 4});
    EXPECT_EQ(a->combine_tab.expanded, (IdSet{3, 8}));
    // Collapsing a file makes it the scroll target.
    EXPECT_EQ(a->combine_tab.scroll_to, 4u);
    a->combine_tab.expanded = {1, 2};  // no longer expandable
    // The set is built anew and not added to, so 1 and 2 drop out while 3, 4 and 8 come in.
    a.apply(row::ExpandAll{true});
    EXPECT_EQ(a->combine_tab.expanded, (IdSet{3, 4, 8}));
    a->combine_tab.focus = 8;
    a.apply(row::ExpandAll{false});
    EXPECT_TRUE(a->combine_tab.expanded.empty());
    // Collapsing everything scrolls to the focused file, since no single file was acted on.
    EXPECT_EQ(a->combine_tab.scroll_to, 8u);
    EXPECT_EQ(a.undo(), 0u);
}

TEST(CombineActions, UnlockPromptFromTheRowOrTheSelection) {
    auto make = [] {
        App a({locked(1), entry(2), locked(3), entry(4), locked(5), locked(6)});
        a->combine_tab.selected = {1, 2, 3, 4, 5};  // three locked, two ready
        return a;
    };
    // An Unlock holds the position, a flag telling whether it came from a row, and the zero-based
    // row. Row 1 is file 2, which isn't locked but is selected, so the prompt covers the locked
    // files of the selection. Row 5 is file 6, outside the selection, so it becomes the selection
    // and the prompt is for it alone. Row 9 doesn't exist, and the selection is used as from the
    // toolbar.
    struct Case {
        const char* what;
        files::RowAction action;
        std::optional<Ids> prompt;
        IdSet want_selected;
    };
    const std::vector<Case> cases = {
        {"a row of the selection", row::Unlock{{40, 50}, true, 1}, Ids{1, 3, 5},
         {1, 2, 3, 4, 5}},
        {"the toolbar", row::Unlock{{40, 50}, false, 0}, Ids{1, 3, 5}, {1, 2, 3, 4, 5}},
        {"a row outside the selection", row::Unlock{{40, 50}, true, 5}, Ids{6}, {6}},
        {"a row past the end", row::Unlock{{40, 50}, true, 9}, Ids{1, 3, 5}, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        App a = make();
        // A prompt with a typed password is already open, so the case also proves that a new
        // prompt doesn't inherit the text.
        a->combine_tab.unlock = files::UnlockPrompt{};
        a->combine_tab.unlock->password = "typed";
        a.apply(c.action);
        // Each case expects a prompt, and the lines below dereference it, so the test has to stop
        // here without one.
        ASSERT_TRUE(a->combine_tab.unlock);
        EXPECT_EQ(a->combine_tab.unlock->ids, *c.prompt);
        EXPECT_EQ(a->combine_tab.unlock->password, "");
        EXPECT_EQ(a->combine_tab.unlock->pos, (std::pair<float, float>{40, 50}));
        EXPECT_EQ(a->combine_tab.selected, c.want_selected);
    }
    App none({entry(1), entry(2)});
    none->combine_tab.selected = {1, 2};
    none.apply(row::Unlock{{0, 0}, false, 0});
    EXPECT_FALSE(none->combine_tab.unlock) << "no locked file selected opens nothing";
}

TEST(CombineActions, PreviewChoosesItsFileAndPage) {
    auto make = [] {
        // The one file without page sizes. Asking to preview it must leave the old preview in
        // place.
        auto no_sizes = entry(4);
        no_sizes.page_sizes.reset();
        return App({entry(1), entry(2), entry(3), no_sizes});
    };
    struct Case {
        const char* what;
        IdSet selected;
        std::optional<std::uint64_t> focus;
        std::set<PageRef> pages;
        std::optional<PageRef> focused_page;
        files::RowAction action;
        std::optional<std::pair<std::uint64_t, std::size_t>> want;  // (file, page position)
    };
    // PreviewCurrent with pages selected takes the focused card if it is one of them, else the
    // first selected page: of (3, 1) and (2, 2) that is (2, 2). If that first page belongs to a
    // file that left, nothing opens and no other page is tried. With files selected, the focused
    // file wins if it is selected, else the first selected one: focus 1 with 2 and 3 selected
    // opens 2. A focused card of another file has no say in the page.
    const std::vector<Case> cases = {
        {"a file", {}, {}, {}, {}, row::PreviewFile{2}, std::pair{2ull, 0ul}},
        {"a page", {}, {}, {}, {}, row::PreviewPage{3, 2}, std::pair{3ull, 2ul}},
        {"a file that left", {}, {}, {}, {}, row::PreviewFile{42}, std::nullopt},
        {"the focused selected file", {1, 3}, 3, {}, {}, row::PreviewCurrent{},
         std::pair{3ull, 0ul}},
        {"focus outside the selection: the first selected", {3, 2}, 1, {}, {},
         row::PreviewCurrent{}, std::pair{2ull, 0ul}},
        {"the first selected page in list order", {}, {}, {{3, 1}, {2, 2}}, {},
         row::PreviewCurrent{}, std::pair{2ull, 2ul}},
        {"a page of a file that left counts first", {}, {}, {{42, 0}, {2, 2}}, {},
         row::PreviewCurrent{}, std::nullopt},
        {"the focused card among the selected pages", {}, {}, {{3, 1}, {2, 2}}, PageRef{3, 1},
         row::PreviewCurrent{}, std::pair{3ull, 1ul}},
        {"a focused card on another file: page 0", {2}, 2, {}, PageRef{3, 1},
         row::PreviewCurrent{}, std::pair{2ull, 0ul}},
        {"a file without page sizes", {4}, 4, {}, {}, row::PreviewCurrent{}, std::nullopt},
        {"nothing selected", {}, {}, {}, {}, row::PreviewCurrent{}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        App a = make();
        auto& tab = a->combine_tab;
        tab.selected = c.selected;
        tab.focus = c.focus;
        tab.selected_pages = c.pages;
        tab.focused_page = c.focused_page;
        // Page 5 serves as a marker. It survives when the request is refused, and a newly opened
        // preview has no page set, so the two outcomes can't be confused.
        files::Preview old;
        old.file = 1;
        old.page = 5;
        tab.preview = old;
        a.apply(c.action);
        ASSERT_TRUE(tab.preview);
        if (!c.want) {
            EXPECT_EQ(tab.preview->page, 5u) << "the old preview stays";
            continue;
        }
        EXPECT_EQ(tab.preview->file, c.want->first);
        // The requested position is kept in index; page is a separate field, which starts out
        // empty.
        EXPECT_EQ(tab.preview->index, c.want->second);
        EXPECT_FALSE(tab.preview->page) << "a new preview starts from its initial state";
    }
}

TEST(CombineActions, TidyUpJoinsNeighbouringPieces) {
    // Two pieces of one file split around another, then the middle one removed.
    App a({entry(1, 3), entry(2, 4)});
    // Gap 7 is the end of the seven pages, so page 1 of the first file becomes a piece of its own
    // behind the second file.
    a.apply(row::MovePages{a->combine_tab.revision, 7, 1, 0});
    ASSERT_EQ(a.ranges(), (std::vector<std::string>{"2-3", "", "1"}));
    // Kept in a variable because the tidy-up is given the same action that was just applied.
    const files::RowAction removal = row::Remove{2};
    a.apply(removal);
    a->combine_tab.selected = {1};
    a->combine_tab.selected_pages = {PageRef{1, 0}};
    a->combine_tab.page_anchor = PageRef{1, 0};
    // With file 2 gone, the pieces "2-3" and "1" of one source stand side by side. The joined file
    // keeps the first piece's id, and the ranges are strung together in list order as "2-3, 1",
    // without being sorted into "1-3", because that would change the page order.
    a->combine_tidy(removal);
    EXPECT_EQ(a.ids(), (Ids{1}));
    EXPECT_EQ(a.ranges(), (std::vector<std::string>{"2-3, 1"}));
    // The page selection and its anchor are cleared by the join, although the file they refer to
    // keeps its id.
    EXPECT_TRUE(a->combine_tab.selected_pages.empty());
    EXPECT_FALSE(a->combine_tab.page_anchor);
    // Nothing to join: the range texts stay as typed.
    App b({entry(1, 3), entry(2, 4)});
    b->combine_files[0].range = " 1 - 2 ";
    // The two files have different sources, so neither can join the other. The odd spaces in the
    // first range would be lost if the tidy-up rewrote texts it had no reason to touch.
    b->combine_tidy(row::SelectAll{});
    EXPECT_EQ(b.ranges(), (std::vector<std::string>{" 1 - 2 ", ""}));
}

}  // namespace

}  // namespace actions_test
