// The Pages list's cells on the headless harness: the cell's context menu (which pages it
// chooses, which items a read-only document keeps, the requests and the deletion), the
// header's Page tools menu and the thumbnail-size rows, found through the accessibility tree.

#include <variant>

#include "inspector_fixture.hpp"
#include "quorvant_ui/canvas/tab_work.hpp"
#include "quorvant_ui/panels/pages.hpp"

namespace inspector_test {

namespace pane_cells_test {

namespace {

namespace pages = quorvant_ui::panels::pages;
namespace ed = quorvant_engine::edit;
namespace pa = quorvant_ui::canvas::page_action;

// Landscape pages, so that the cells of a short document fit the pane without scrolling.
struct Cells : Pane {
    // The sizes are set after the base has built the view. They still reach the panel, because
    // draw passes the address of this info on each pass.
    explicit Cells(std::size_t n) : Pane(info_with_pages(n)) {
        kind = RightPanel::Pages;
        for (auto& p : info.pages) p.size = {842, 595};
    }
    // A caption is "Page " and the page's label, so "Page 3" finds index 2.
    qt::Rect cell(std::string_view caption) { return h.get(qt::Role::ListItem, caption).bounds; }
    // Secondary click at the cell's centre, followed by two passes so that the menu is in the tree
    // by the time item looks for it.
    void right_click(std::string_view caption) {
        const qt::Vec2 at = cell(caption).center();
        h.click(at, qt::PointerButton::Secondary);
        h.step();
        h.step();
    }
    // Gives null when the menu lacks the entry or is closed, which lets tests check for absence as
    // well.
    const qt::AccessNode* item(std::string_view text) { return h.tree().find(qt::Role::MenuItem, text); }
    void choose(std::string_view text) {
        h.click_node(qt::Role::MenuItem, text);
        h.step();
        h.step();
    }
};

// A page counts as chosen when it is in the selection, or when the selection is empty and it is
// the current page. Only a right-click on a page that is not chosen replaces the selection.
TEST(PaneCells, RightClickChoosesThePageOnlyWhenItIsNotChosen) {
    struct Row {
        const char* name;
        std::set<std::uint64_t> selected;
        std::uint64_t current;
        const char* clicked;
        std::set<std::uint64_t> after;
    };
    // In the second row "Page 3" is index 2, which {0, 2} holds, so both pages stay. In the last
    // row the current page is 1 and index 0 is clicked, so the empty selection becomes {0}.
    const Row rows[] = {
        {"an unchosen page becomes the selection", {0}, 0, "Page 3", {2}},
        {"a page of a larger selection keeps it", {0, 2}, 1, "Page 3", {0, 2}},
        {"the current page with nothing selected", {}, 1, "Page 2", {}},
        {"another page with nothing selected", {}, 1, "Page 1", {0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Cells c(3);
        c.view.selected_pages = r.selected;
        c.view.page = r.current;
        c.h.run(2);
        c.right_click(r.clicked);
        ASSERT_NE(c.item("Extract pages"), nullptr);
        EXPECT_EQ(c.view.selected_pages, r.after);
        EXPECT_EQ(c.view.page, r.current);  // the current page stays
    }
}

// The right-click on the current page leaves the selection empty, as the test above shows in its
// third row. It is choosing Split that writes page 1 into the selection along with raising the
// action.
TEST(PaneCells, SplitFirstChoosesThePageWhenNothingIsSelected) {
    Cells c(3);
    c.view.page = 1;
    c.h.run(2);
    c.right_click("Page 2");
    c.choose("Split document\xE2\x80\xA6");
    EXPECT_EQ(c.view.selected_pages, (std::set<std::uint64_t>{1}));
    EXPECT_EQ(c.view.page_action, pa::kSplitByPages);
}

TEST(PaneCells, MenuItemsFollowThePermissionAndRaiseRequests) {
    // One row for each menu entry: whether it stays enabled in a read-only document, and the
    // action and flag it must leave in the view.
    struct Item {
        const char* text;
        bool read_only_enabled;
        std::uint8_t action;
        bool flag;
    };
    // Cut and Copy raise the same action, and the flag alone tells them apart. The two entries
    // that stay enabled when read-only, Extract and Copy, leave the document's pages as they are.
    const Item items[] = {
        {"Extract pages", true, pa::kExtract, false},      {"Replace pages\xE2\x80\xA6", false, pa::kReplacePages, false},
        {"Cut", false, pa::kCopyPages, true},              {"Copy", true, pa::kCopyPages, false},
        {"Paste after", false, pa::kPastePages, false},
    };
    for (const bool editable : {true, false}) {
        for (const Item& it : items) {
            SCOPED_TRACE(std::string(it.text) + (editable ? "" : " (read-only)"));
            // A new pane for each pairing of entry and permission, so that an action raised by one
            // entry cannot satisfy the check of the next.
            Cells c(3);
            c.can_edit = editable;
            c.h.run(2);
            c.right_click("Page 2");
            const qt::AccessNode* n = c.item(it.text);
            ASSERT_NE(n, nullptr);
            const bool enabled = editable || it.read_only_enabled;
            EXPECT_EQ(n->disabled, !enabled);
            ASSERT_NE(c.item("Delete pages"), nullptr);
            EXPECT_EQ(c.item("Delete pages")->disabled, !editable);
            // Disabled entries are clicked too: the click must leave no action behind, not merely
            // look grey.
            c.choose(it.text);
            if (enabled) {
                EXPECT_EQ(c.view.page_action, it.action);
                EXPECT_EQ(c.view.page_action_args.flag, it.flag);
            } else {
                EXPECT_FALSE(c.view.page_action);
            }
        }
    }
}

// Runs the deletion through the menu, so the right-click's own effect on the selection comes
// first. Each clicked page is already chosen, which leaves the selection as the row gives it.
TEST(PaneCells, DeletePagesFromTheMenu) {
    struct Row {
        const char* name;
        std::set<std::uint64_t> selected;
        std::uint64_t current;
        const char* clicked;
        std::optional<std::vector<std::uint64_t>> deleted;
        std::uint64_t new_current;
    };
    // The current page moves down by the number of deleted pages before it, and no further than
    // the last page left. With 1 and 3 deleted, page 4 becomes 4 - 2 = 2. With page 5 of six
    // deleted, five remain and the current page becomes 4. Choosing all six disables the entry,
    // since a document keeps at least one page.
    const Row rows[] = {
        {"1 and 3 with 4 current", {1, 3}, 4, "Page 2", std::vector<std::uint64_t>{1, 3}, 2},
        {"the last page, nothing selected", {}, 5, "Page 6", std::vector<std::uint64_t>{5}, 4},
        {"every page chosen", {0, 1, 2, 3, 4, 5}, 0, "Page 1", std::nullopt, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Cells c(6);
        right::pane_state(c.h.ctx(), c.view.doc).thumbnail_scale = 0.5f;  // six cells in view
        c.view.selected_pages = r.selected;
        c.view.page = r.current;
        c.h.run(2);
        c.right_click(r.clicked);
        ASSERT_NE(c.item("Delete pages"), nullptr);
        EXPECT_EQ(c.item("Delete pages")->disabled, !r.deleted);
        c.choose("Delete pages");
        const ed::DeletePages* d =
            c.view.pending_edit ? std::get_if<ed::DeletePages>(&c.view.pending_edit->value) : nullptr;
        ASSERT_EQ(d != nullptr, r.deleted.has_value());
        if (d) {
            EXPECT_EQ(d->pages, *r.deleted);
            // The selection holds indices into the old page order, so it is emptied with the
            // deletion.
            EXPECT_TRUE(c.view.selected_pages.empty());
        }
        EXPECT_EQ(c.view.page, r.new_current);
    }
}

TEST(PaneCells, PageToolsOffersSixCommandsWhileEditable) {
    Cells c(3);
    c.h.run(2);
    c.h.click_node(qt::Role::Button, "Page tools");
    c.h.step();
    c.h.step();
    const std::pair<const char*, const char*> entries[] = {
        {"Insert a blank page after the selection", "page.insert_blank"},
        {"Insert pages from a file after the selection\xE2\x80\xA6", "page.insert"},
        {"Rotate the selected pages counterclockwise", "page.rotate_ccw"},
        {"Rotate the selected pages clockwise", "page.rotate"},
        {"Extract the selected pages\xE2\x80\xA6", "page.extract"},
        {"Delete the selected pages", "page.delete"},
    };
    for (const auto& [text, id] : entries) EXPECT_NE(c.item(text), nullptr) << text;
    c.h.click_node(qt::Role::MenuItem, "Rotate the selected pages clockwise");
    c.h.step();
    // Read after a single pass, because the next one empties the requests again.
    EXPECT_EQ(c.last.command, "page.rotate");
    c.h.step();
    // A picked command closes the menu; a disabled button opens nothing.
    EXPECT_EQ(c.item("Delete the selected pages"), nullptr);
    // A dialog open, or a document whose pages cannot change.
    for (const bool modal : {true, false}) {
        Cells d(3);
        d.modal = modal;
        // With modal true the document is editable, and with modal false it is read-only, so each
        // round has just one reason for the button to be disabled.
        d.can_edit = modal;
        d.h.run(2);
        EXPECT_TRUE(d.h.get(qt::Role::Button, "Page tools").disabled);
        d.h.click_node(qt::Role::Button, "Page tools");
        d.h.step();
        d.h.step();
        EXPECT_EQ(d.item("Delete the selected pages"), nullptr);
    }
}

TEST(PaneCells, ThumbnailSizeButtonsAndSliderStayWithinBounds) {
    struct Row {
        float start;
        const char* action;  // a button, or "slider" set to 50
        float after;
        const char* percent;  // row 1 after the change
    };
    // A button moves the scale by 0.25 within 0.5 to 1.5, and the percentage shown is the scale
    // times 100. The slider is set in percent: 50 gives 0.5.
    const Row rows[] = {
        {1.0f, "Larger thumbnails", 1.25f, "125%"}, {1.25f, "Larger thumbnails", 1.5f, "150%"},
        {1.0f, "Smaller thumbnails", 0.75f, "75%"}, {0.75f, "Smaller thumbnails", 0.5f, "50%"},
        {1.0f, "slider", 0.5f, "50%"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.action) + " from " + std::to_string(r.start));
        Cells c(3);
        // The scale is kept in the harness's context under the document, so it can be set before
        // the first pass draws the row.
        right::pane_state(c.h.ctx(), c.view.doc).thumbnail_scale = r.start;
        c.h.run(2);
        pages::pane_fields(c.h.ctx(), c.view.doc).pane_scrolled_to = 0;
        if (std::string_view(r.action) == "slider") {
            c.h.act(c.h.get(qt::Role::Slider, "Thumbnail size").id, qt::AccessAction::SetValue, 50.0);
        } else {
            c.h.click_node(qt::Role::Button, r.action);
        }
        c.h.step();
        c.h.step();
        EXPECT_FLOAT_EQ(right::pane_state(c.h.ctx(), c.view.doc).thumbnail_scale, r.after);
        EXPECT_NE(c.h.tree().find(qt::Role::Label, r.percent), nullptr);
        // Each button is disabled at its own end of the range, so a further click cannot carry the
        // scale past it.
        EXPECT_EQ(c.h.get(qt::Role::Button, "Larger thumbnails").disabled, r.after >= 1.5f);
        EXPECT_EQ(c.h.get(qt::Role::Button, "Smaller thumbnails").disabled, r.after <= 0.5f);
    }
    // While pages are dragged the row takes no input.
    Cells c(3);
    c.h.run(2);
    pages::pane_fields(c.h.ctx(), c.view.doc).pane_dragging_pages = std::vector<std::uint64_t>{0};
    pages::pane_fields(c.h.ctx(), c.view.doc).drag_page_count = 3;
    // The drag was written straight into the fields, so the button has to be down as well: a pass
    // with the button up drops a drag.
    c.h.press(c.cell("Page 1").center());
    c.h.step();
    EXPECT_TRUE(c.h.get(qt::Role::Button, "Larger thumbnails").disabled);
}

// Two extremes: a document with no pages draws no cells, and a very long label or a page without a
// size must still give a cell of usable measure.
TEST(PaneCells, EmptyDocumentAndEndlessLabels) {
    Cells none(0);
    none.h.run(2);
    EXPECT_TRUE(none.h.tree().find_all(qt::Role::ListItem).empty());
    Cells c(2);
    c.info.pages[1].label = std::string(5000, 'x');
    c.info.pages[0].size = {0, 0};  // counted as a point wide
    c.h.run(2);
    const std::string caption = "Page " + c.info.pages[1].label;
    const qt::Rect cell = c.cell(caption);
    // 330 is the right edge of the region that draw gives the panel; a label of 5000 characters
    // must not push the cell wider than that.
    EXPECT_LE(cell.width(), 330.0f);
    EXPECT_GT(c.cell("Page 1").height(), 0.0f);
}

}  // namespace

}  // namespace pane_cells_test

}  // namespace inspector_test

namespace inspector_test {

namespace pane_cells_test {

namespace {

// An entry whose command the registry lacks is left out of Page tools.
TEST(PaneCells, PageToolsLeavesOutUnknownCommands) {
    const std::vector<std::pair<std::string_view, std::string>> entries = {
        {"page.rotate", "Turn"}, {"page.no_such_command", "Nothing"}};
    // The callback takes the entries by reference, so they are declared before the harness and
    // outlive it.
    qt::Harness h([&](qt::Ui& ui) { (void)pages::page_tools(ui, true, entries); });
    h.step();
    h.click_node(qt::Role::Button, "Page tools");
    h.run(2);
    // Finding "Turn" proves that the menu is open, without which the absence of "Nothing" would
    // show little.
    EXPECT_NE(h.tree().find(qt::Role::MenuItem, "Turn"), nullptr);
    EXPECT_EQ(h.tree().find(qt::Role::MenuItem, "Nothing"), nullptr);
}

// A menu closed by a click opens again at the next right-click on the same page.
TEST(PaneCells, MenuOpensAgainOnTheSamePage) {
    Cells c(3);
    c.h.run(2);
    // The same pane serves all three rounds, so whatever the menu keeps from one opening is still
    // there at the next right-click.
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        c.right_click("Page 2");
        ASSERT_NE(c.item("Copy"), nullptr);
        c.choose("Copy");
        // Checked in each round: if the menu had stayed open, the next round would find "Copy"
        // without the right-click having opened anything.
        EXPECT_EQ(c.item("Copy"), nullptr);
    }
}

}  // namespace

}  // namespace pane_cells_test

}  // namespace inspector_test
