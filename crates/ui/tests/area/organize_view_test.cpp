// The organize view in the document area, headless: the grid's cells, checkboxes and drags,
// the keys, the toolbar and the page menu, read and driven through the accessibility tree.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "area_fixtures.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/canvas/tab_work.hpp"

namespace organize_view_test {

namespace {

using namespace area_test;
namespace ed = quorvant_engine::edit;
namespace pa = quorvant_ui::canvas::page_action;

// A host with one tab of `bytes` in the organize view.
struct Grid {
    // Declared ahead of the harness, so it is destroyed after it: the harness keeps drawing this
    // host, and what a test changes in it shows in the next frame.
    Host host;
    std::unique_ptr<qt::Harness> h;
    // The organize view is opened before the harness exists, so the first frame already draws the
    // grid. The three frames fill the accessibility tree, which the cell helpers below read.
    explicit Grid(const std::string& bytes, std::optional<std::string> password = std::nullopt,
                  qt::Vec2 size = {1440, 920}) {
        host.open(bytes, std::move(password));
        view().open_organize();
        h = harness(host, size);
        h->run(3);
    }
    cv::DocView& view() { return host.views[0]; }
    // Labels count pages from one, while selections, edits and the current page count from zero:
    // "Page 3" is index 2. The place is that of the last frame drawn, so ask again after a scroll
    // or a change of size.
    qt::Vec2 cell(std::string_view label) {
        return h->get(qt::Role::ListItem, "Page " + std::string(label)).bounds.center();
    }
    // Returned by value, so a test can hold on to it and compare it with the cell's place after
    // later frames.
    qt::Rect cell_rect(std::string_view label) {
        return h->get(qt::Role::ListItem, "Page " + std::string(label)).bounds;
    }
    // A primary drag from one point to another, with `m` held at the release.
    void drag(qt::Vec2 from, qt::Vec2 to, qt::Modifiers m = {}) {
        // A frame runs after each event, so the press, each part of the travel and the release are
        // seen one after another instead of being merged into a single jump.
        h->move_to(from);
        h->step();
        h->press(from);
        h->step();
        // The travel goes in quarters and the last one lands exactly on the target: from x 100 to
        // x 300 the pointer stops at 150, 200, 250 and 300.
        for (int i = 1; i <= 4; ++i) {
            h->move_to(from + (to - from) * (static_cast<float>(i) / 4));
            h->step();
        }
        // The press and the travel carry no modifiers, so a test that passes Ctrl shows that the
        // keys held at the release choose between moving and duplicating.
        h->release(to, qt::PointerButton::Primary, m);
        h->step();
    }
    // Null as long as no edit is queued. The host keeps ownership, so the pointer is good only
    // while the host holds that same edit.
    const ed::Edit* pending() const { return host.pending.get(); }
};

std::size_t count_role(const qt::AccessTree& tree, qt::Role role) {
    std::size_t n = 0;
    for (const auto& node : tree.nodes())
        if (node.role == role) ++n;
    return n;
}

TEST(OrganizeGrid, LaysOutOnlyTheRowsInViewWhateverThePageCount) {
    std::size_t cells_small = 0;
    for (int pages : {100, 2000}) {
        Grid g(pdf_with_pages(pages));
        const std::size_t cells = count_role(g.h->tree(), qt::Role::ListItem);
        EXPECT_GT(cells, 0u);
        // Zero stands for "not set yet": the 100-page round stores its count here, and the
        // 2000-page round has to match it.
        if (cells_small == 0) cells_small = cells;
        EXPECT_EQ(cells, cells_small) << pages;
        EXPECT_NE(g.h->tree().find(qt::Role::ListItem, "Page 1"), nullptr);
        // Both documents have a page 90, so a missing cell means that its row was left out, not
        // that there is no such page.
        EXPECT_EQ(g.h->tree().find(qt::Role::ListItem, "Page 90"), nullptr);
        // Thumbnails are wished for the laid-out cells only.
        EXPECT_LE(g.view().render.want_thumbs.size(), cells);
    }
}

// Sharp pictures are asked for only for cells wholly in view, once each, and follow the scroll.
TEST(OrganizeGrid, AsksForPicturesOfTheCellsInViewOnly) {
    Grid g(pdf_with_pages(1000));
    auto& c = g.view().render;
    // Picks the grid's own entries out of the plan by the grid bit in their scale key, and returns
    // their page indices, counted from zero.
    auto planned_pages = [&] {
        std::vector<std::uint32_t> pages;
        for (const auto& q : c.planned)
            if ((q.scale_key & cv::cache::kGridBit) != 0) pages.push_back(q.page_index);
        return pages;
    };
    // The first round checks the top of the grid, the second the rows reached by the scroll at the
    // end of the first.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto pages = planned_pages();
        ASSERT_FALSE(pages.empty());
        EXPECT_EQ(std::set<std::uint32_t>(pages.begin(), pages.end()).size(), pages.size())
            << "a page is asked for once";
        const qt::Rect area = g.view().grid_area;
        const auto& cells = g.view().grid_cells;
        // A cell counts when both its corners lie in the grid area, so a row cut off by an edge is
        // among the cells but not in this number. With no page planned twice, equal counts and
        // each planned page wholly in view, the plan and the set of whole cells are the same.
        std::size_t whole = 0;
        for (const auto& [p, r] : cells) whole += area.contains(r.min) && area.contains(r.max);
        EXPECT_EQ(pages.size(), whole);
        for (const auto p : pages) {
            const auto it = std::find_if(cells.begin(), cells.end(),
                                         [&](const auto& e) { return e.first == p; });
            ASSERT_NE(it, cells.end()) << p;
            EXPECT_TRUE(area.contains(it->second.min) && area.contains(it->second.max)) << p;
        }
        // Scroll far down: the plan moves with the rows in view.
        c.planned.clear();
        // The pointer goes over the grid so that the wheel turns there. As the plan was emptied
        // just before, the next round reads only what the frames after the scroll ask for.
        g.h->move_to(area.center());
        g.h->wheel({0, -400});
        g.h->run(3);
    }
    // Proves that the wheel really moved the grid; with the first rows still in place, the second
    // round would only have repeated the first.
    EXPECT_EQ(g.h->tree().find(qt::Role::ListItem, "Page 1"), nullptr);
}

TEST(OrganizeGrid, CheckboxTogglesAndCellClicksSelect) {
    Grid g(pdf_with_pages(8));
    auto& v = g.view();
    // Nothing selected: the current page is drawn selected but its box is not ticked.
    EXPECT_FALSE(g.h->get(qt::Role::CheckBox, "Select page 1").toggled.value_or(true));
    g.h->click_node(qt::Role::CheckBox, "Select page 3");
    g.h->run(2);
    EXPECT_EQ(v.selected_pages, (std::set<cv::PageIndex>{2}));
    // Ticking a box also makes its page the current one.
    EXPECT_EQ(v.page, 2u);
    EXPECT_TRUE(g.h->get(qt::Role::CheckBox, "Select page 3").toggled.value_or(false));
    // A plain click then a shift-click select a range from the anchor.
    g.h->click(g.cell("5"));
    g.h->run(2);
    g.h->click(g.cell("2"), qt::PointerButton::Primary, qt::Modifiers::shift_only());
    g.h->run(2);
    // The plain click replaced the selection and put the anchor at index 4. The shift-click on
    // page 2 then takes indices 1 to 4, backwards from the anchor, which stays where it was.
    EXPECT_EQ(v.selected_pages, (std::set<cv::PageIndex>{1, 2, 3, 4}));
    EXPECT_EQ(v.selection_anchor, 4u);
    // The checkbox toggles whatever keys are held.
    g.h->click_node(qt::Role::CheckBox, "Select page 3");
    g.h->run(2);
    // Only index 2 drops out; a plain click on the cell itself would have replaced the whole
    // selection.
    EXPECT_EQ(v.selected_pages, (std::set<cv::PageIndex>{1, 3, 4}));
}

TEST(OrganizeGrid, DraggedPagesDropAtTheNearestGap) {
    struct Case {
        // When empty, the drag takes just the cell it starts on. When the drag starts on a
        // selected cell, the whole selection goes along.
        std::set<cv::PageIndex> selected;
        const char* from;    // the cell the drag starts on
        const char* onto;    // the cell it is released over
        bool left_half;      // released left of that cell's centre
        bool ctrl;
        // The target is counted with the moved pages taken out. Indices 1 and 2 dropped right of
        // cell 5 land in gap 5; two pages ahead of that gap leave their places, so the edit says
        // 3.
        std::optional<std::pair<std::vector<std::uint64_t>, std::uint64_t>> move;
        // Duplicating leaves the originals in place, so the target is the gap itself: index 1
        // dropped left of cell 4 gives 3. When this and the move are both empty, the drop must
        // queue nothing.
        std::optional<std::pair<std::vector<std::uint64_t>, std::uint64_t>> duplicate;
    };
    const Case cases[] = {
        {{}, "3", "1", true, false, std::pair{std::vector<std::uint64_t>{2}, 0}, std::nullopt},
        {{1, 2}, "2", "5", false, false, std::pair{std::vector<std::uint64_t>{1, 2}, 3}, std::nullopt},
        {{1, 2}, "3", "3", true, false, std::nullopt, std::nullopt},  // onto itself
        {{}, "2", "4", true, true, std::nullopt, std::pair{std::vector<std::uint64_t>{1}, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " onto " + c.onto);
        // Each row gets its own grid, since an edit still pending from one row would be taken for
        // the result of the next.
        Grid g(pdf_with_pages(6));
        g.view().selected_pages = c.selected;
        g.h->run(1);
        const qt::Rect onto = g.cell_rect(c.onto);
        // 20 points inside the left or right edge, at mid-height, so the nearest gap is clearly
        // the one on that side of the cell.
        const qt::Vec2 to{c.left_half ? onto.min.x + 20 : onto.max.x - 20, onto.center().y};
        g.drag(g.cell(c.from), to, c.ctrl ? qt::Modifiers::ctrl_only() : qt::Modifiers{});
        EXPECT_FALSE(g.view().dragging_pages);
        if (!c.move && !c.duplicate) {
            // The gap left of cell 3 is 2, between the dragged indices 1 and 2. Dropping them
            // there would leave the order as it is, so no edit is queued.
            EXPECT_EQ(g.pending(), nullptr);
            continue;
        }
        ASSERT_NE(g.pending(), nullptr);
        if (c.move) {
            const auto* m = std::get_if<ed::MovePages>(&g.pending()->value);
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(std::vector<std::uint64_t>(m->pages.begin(), m->pages.end()), c.move->first);
            EXPECT_EQ(m->to, c.move->second);
        } else {
            const auto* d = std::get_if<ed::DuplicatePages>(&g.pending()->value);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(std::vector<std::uint64_t>(d->pages.begin(), d->pages.end()), c.duplicate->first);
            EXPECT_EQ(d->at, c.duplicate->second);
        }
    }
}

TEST(OrganizeGrid, KeysQueueDeletesAndClipboardRequests) {
    Grid g(pdf_with_pages(4));
    auto& v = g.view();
    v.selected_pages = {0, 1, 2, 3};
    g.h->key(qt::Key::Delete);
    g.h->run(1);
    EXPECT_EQ(g.pending(), nullptr) << "every page selected: nothing is deleted";
    v.selected_pages = {1, 3};
    g.h->key(qt::Key::Backspace);
    g.h->run(1);
    ASSERT_NE(g.pending(), nullptr);
    const auto* d = std::get_if<ed::DeletePages>(&g.pending()->value);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::vector<std::uint64_t>(d->pages.begin(), d->pages.end()), (std::vector<std::uint64_t>{1, 3}));
    // Escape empties the selection but keeps the anchor, so a later shift-click still has a page
    // to start from.
    v.selection_anchor = 3;
    g.h->key(qt::Key::Escape);
    g.h->run(1);
    EXPECT_TRUE(v.selected_pages.empty());
    EXPECT_EQ(v.selection_anchor, 3u);
    // Both events wait for the same frame. Cut and Copy share one action, and the flag tells them
    // apart: true for Cut, false for Copy.
    g.h->push(qt::event::Copy{});
    g.h->push(qt::event::Cut{});
    g.h->run(1);
    EXPECT_EQ(v.page_action, pa::kCopyPages);
    EXPECT_TRUE(v.page_action_args.flag) << "Cut wins over Copy";
    // Emptied so that the next check can't be met by the action left from the frame before.
    v.page_action.reset();
    // There is one action slot for a frame's clipboard events, and with Cut and Paste in the same
    // frame it ends up holding Paste.
    g.h->push(qt::event::Cut{});
    g.h->push(qt::event::Paste{});
    g.h->run(1);
    EXPECT_EQ(v.page_action, pa::kPastePages);
}

TEST(OrganizeGrid, ToolbarStatusMovesAndSize) {
    Grid g(pdf_with_pages(6));
    auto& v = g.view();
    EXPECT_NE(g.h->tree().find(qt::Role::Label, "Page 1 of 6"), nullptr);
    // Nothing is selected and page 1 is the current page, so there is no earlier place to go to.
    EXPECT_TRUE(g.h->get(qt::Role::Button, "Move earlier").disabled);
    EXPECT_TRUE(g.h->get(qt::Role::Button, "Save pages").disabled);
    v.selected_pages = {0, 3};
    g.h->run(1);
    EXPECT_NE(g.h->tree().find(qt::Role::Label, "2 pages selected"), nullptr);
    g.h->click_node(qt::Role::Button, "Move later");
    g.h->run(1);
    ASSERT_NE(g.pending(), nullptr);
    const auto* m = std::get_if<ed::MovePages>(&g.pending()->value);
    ASSERT_NE(m, nullptr);
    // Counted with the moved pages taken out, as for a drop: without 0 and 3 the order is 1, 2, 4,
    // 5, and inserting at 1 gives 1, 0, 3, 2, 4, 5. The first selected page moves on by one and
    // the other joins it.
    EXPECT_EQ(m->to, 1u);
    // The size steps land on the bound and stop there; the percentage resets.
    const double steps[] = {125, 156, 195, 244, 300};
    // Each click multiplies the size by 1.25 and the button gives it as a whole percentage: 1.5625
    // reads 156. The fifth click would reach about 305 and stops at 300.
    for (const double want : steps) {
        g.h->click_node(qt::Role::Button, "Larger pages");
        g.h->run(2);
        EXPECT_EQ(g.h->get(qt::Role::Button, "Reset page size").value, want);
    }
    EXPECT_TRUE(g.h->get(qt::Role::Button, "Larger pages").disabled);
    g.h->click_node(qt::Role::Button, "Reset page size");
    g.h->run(2);
    EXPECT_FLOAT_EQ(v.organize_zoom, 1.0f);
    g.h->click_node(qt::Role::Button, "Close");
    g.h->run(1);
    EXPECT_FALSE(v.organize);
}

// Size requests and pinches over the grid; the cell under the pointer keeps its place.
TEST(OrganizeGrid, ThumbnailSizeFromRequestsAndPinches) {
    struct Case {
        float start;
        std::vector<float> requests;  // factors applied to the current size, one per frame
        // A pinch of 1.0005 is too slight to count and leaves the size at 1, while 1.002 is
        // applied in full.
        float pinch;                  // 1: none
        // Sizes stay between 0.5 and 3: 2.56 times 1.25 would be 3.2 and ends at 3, and 0.6 times
        // 0.8 would be 0.48 and ends at 0.5.
        float want;
    };
    const Case cases[] = {
        {1.0f, {1.25f, 1.25f}, 1.0f, 1.5625f},
        {2.56f, {1.25f}, 1.0f, 3.0f},
        {1.0f, {}, 1.0005f, 1.0f},
        {1.0f, {}, 1.002f, 1.002f},
        {0.6f, {0.8f, 0.8f}, 1.0f, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        Grid g(pdf_with_pages(40));
        auto& v = g.view();
        v.organize_zoom = c.start;
        // Drops any request already waiting, so that nothing overrides the starting size set
        // above.
        g.host.views[0].organize_zoom_request.reset();
        g.h->run(1);
        const qt::Vec2 at = g.cell("5");
        g.h->move_to(at);
        g.h->run(1);
        // Measured once the grid has been drawn at the starting size with the pointer over the
        // cell, so the comparison below sees only the shift caused by the resizing.
        const float top_before = g.cell_rect("5").min.y;
        for (const float f : c.requests) {
            // A request names a size, not a factor, so a frame has to apply it before the next is
            // worked out: 1 becomes 1.25, and only then 1.5625.
            v.organize_zoom_request = v.organize_zoom * f;
            g.h->run(1);
        }
        if (c.pinch != 1.0f) g.h->push(qt::event::Zoom{c.pinch});
        g.h->run(3);
        EXPECT_NEAR(v.organize_zoom, c.want, 1e-5f);
        if (c.want != c.start) {
            EXPECT_NEAR(g.cell_rect("5").min.y, top_before, 1.0f) << "the cell under the pointer stays";
        }
    }
}

TEST(OrganizeGrid, PageMenuSelectsAnUnselectedPageAndOffersItsItems) {
    Grid g(pdf_with_pages(5));
    auto& v = g.view();
    v.selected_pages = {0, 1};
    g.h->run(1);
    g.h->click(g.cell("2"), qt::PointerButton::Secondary);
    g.h->run(2);
    EXPECT_EQ(v.selected_pages, (std::set<cv::PageIndex>{0, 1})) << "a selected page keeps the selection";
    // Escape is there to close the menu, but over the grid it also clears the selection. Setting
    // the selection again afterwards gives the second click a known start either way.
    g.h->key(qt::Key::Escape);
    g.h->run(2);
    v.selected_pages = {0, 1};
    g.h->click(g.cell("4"), qt::PointerButton::Secondary);
    g.h->run(2);
    // A secondary click on a page outside the selection replaces the selection with that page and
    // makes it current, so the menu's items act on what was clicked.
    EXPECT_EQ(v.selected_pages, (std::set<cv::PageIndex>{3}));
    EXPECT_EQ(v.page, 3u);
    for (const char* item : {"Extract pages", "Split document\u2026", "Replace pages\u2026", "Cut",
                             "Copy", "Paste after"})
        EXPECT_FALSE(g.h->get(qt::Role::MenuItem, item).disabled) << item;
    g.h->click_node(qt::Role::MenuItem, "Cut");
    g.h->run(1);
    EXPECT_EQ(v.page_action, pa::kCopyPages);
    EXPECT_TRUE(v.page_action_args.flag);
}

// A copy whose permissions forbid assembling and modifying, opened with the user password:
// no drags, no gaps, no keys, disabled buttons; clicks and Copy still work.
TEST(OrganizeGrid, LockedDocumentSelectsButNeverChanges) {
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    quorvant_testkit::TempDir dir;
    const std::string plain = dir.file("plain.pdf"), locked = dir.file("locked.pdf");
    quorvant_testkit::write_file(plain, pdf_with_pages(5));
    const auto r = quorvant_testkit::run_tool({"qpdf", "--encrypt", "u", "o", "256", "--assemble=n",
                                               "--modify=none", "--", plain, locked});
    // Stops here when the locked copy wasn't made, before the grid tries to open it.
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The owner password would lift the limits, so the document has to be opened with the user
    // password for the checks below to mean anything.
    Grid g(quorvant_testkit::read_file(locked), "u");
    auto& v = g.view();
    EXPECT_EQ(g.h->tree().find(qt::Role::Button, "Insert a file before page 1"), nullptr);
    EXPECT_TRUE(g.h->get(qt::Role::Button, "Move later").disabled);
    // The same kind of drag, page 3 to the left half of page 1, queues a move in an unlocked
    // document, so an empty result here comes from the permissions.
    g.drag(g.cell("3"), g.cell_rect("1").min + qt::Vec2{20, 100});
    EXPECT_EQ(g.pending(), nullptr);
    EXPECT_FALSE(v.dragging_pages);
    v.selected_pages = {1};
    g.h->key(qt::Key::Delete);
    g.h->run(1);
    EXPECT_EQ(g.pending(), nullptr);
    g.h->click(g.cell("4"));
    g.h->run(2);
    EXPECT_EQ(v.selected_pages, (std::set<cv::PageIndex>{3}));
    EXPECT_TRUE(g.h->get(qt::Role::Button, "Rotate page 4 clockwise").disabled);
    g.h->click(g.cell("4"), qt::PointerButton::Secondary);
    g.h->run(2);
    EXPECT_TRUE(g.h->get(qt::Role::MenuItem, "Cut").disabled);
    EXPECT_TRUE(g.h->get(qt::Role::MenuItem, "Paste after").disabled);
    // Copy only reads the document, so it stays on offer; Cut and Paste would change it.
    EXPECT_FALSE(g.h->get(qt::Role::MenuItem, "Copy").disabled);
    g.h->click_node(qt::Role::MenuItem, "Copy");
    g.h->run(1);
    EXPECT_EQ(v.page_action, pa::kCopyPages);
    EXPECT_FALSE(v.page_action_args.flag);
}

// Files hovering over the grid report where they would go, from the last pointer position.
TEST(OrganizeGrid, HoveredFilesReportTheirGap) {
    Grid g(pdf_with_pages(6));
    const qt::Rect third = g.cell_rect("3");
    // 10 points inside the left edge of cell 3, so the nearest gap is the one before it, index 2.
    g.h->move_to({third.min.x + 10, third.center().y});
    g.h->step();
    // Without files over the window there is no gap to report, wherever the pointer is.
    EXPECT_FALSE(g.view().file_drop_gap);
    g.h->move_to({-5, -5});  // the window lost the pointer as the drag came in
    g.h->step();
    // Hovered files come from the window shell; the fixture's window gives none, so they go in
    // through the raw input of one pass.
    qt::RawInput raw;
    // Same size as the harness's window, so the hand-made pass lays the grid out as before and
    // cell 3 is still where the pointer was.
    raw.screen_rect = qt::Rect{{0, 0}, {1440, 920}};
    // One second past the harness's clock, so time runs forward in this pass too.
    raw.time = g.h->time() + 1;
    raw.hovered_files.push_back({"/tmp/x.pdf"});
    (void)g.h->ctx().run(std::move(raw), [&](qt::Ui& ui) { cv::document_area(g.host, 0, ui); });
    EXPECT_EQ(g.view().file_drop_gap, 2u);
}

}  // namespace

}  // namespace organize_view_test
