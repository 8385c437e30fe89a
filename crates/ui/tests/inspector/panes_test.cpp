// The Inspector's Pages, Attachments and Layers kinds: the move and delete rules of the page
// list, its keys and drags on the headless harness, and the rows of the other two kinds found
// through the accessibility tree.

#include <variant>

#include "inspector_fixture.hpp"
#include "quorvant_ui/panels/pages.hpp"
#include "quorvant_ui/panels/right_panes.hpp"

namespace inspector_test {

namespace panes_test {

namespace {

namespace pages = quorvant_ui::panels::pages;
namespace ed = quorvant_engine::edit;

// Null both when no edit is pending and when the pending edit is of another kind. The pointer
// leads into the view's own edit, so it holds only while that edit stays in place.
const ed::MovePages* pending_move(const quorvant_ui::canvas::DocView& v) {
    return v.pending_edit ? std::get_if<ed::MovePages>(&v.pending_edit->value) : nullptr;
}
const ed::DeletePages* pending_delete(const quorvant_ui::canvas::DocView& v) {
    return v.pending_edit ? std::get_if<ed::DeletePages>(&v.pending_edit->value) : nullptr;
}

// Calls the drop directly, with no drawing. It must move the dragged pages as one block, select
// them at their new places and keep the current page on the same sheet.
TEST(PagesPane, DropMovesTheBlockAndTheCurrentPageFollows) {
    struct Row {
        const char* name;
        std::vector<std::uint64_t> dragged;
        // Gap g lies before page g, and the gap equal to the page count lies after the last page.
        std::uint64_t gap;
        std::uint64_t current;
        // Where the block starts once the dragged pages are taken out: the gap less the number of
        // dragged pages before it.
        std::optional<std::uint64_t> to;  // none: no edit
        std::uint64_t new_current;
        std::set<std::uint64_t> selection;
    };
    // In the last row pages 1 and 2 go to gap 5. Both lie before it, so the target is 5 - 2 = 3
    // and the order becomes 0 3 4 1 2 5. Page 2, the current one, ends at index 4 and the
    // selection is {3, 4}. Dropping page 1 on gap 1 or gap 2 gives target 1, where it already is,
    // so no edit is made.
    const Row rows[] = {
        {"2 and 3 to the front, 3 current", {2, 3}, 0, 3, 0, 1, {0, 1}},
        {"2 and 3 to the front, 0 current", {3, 2}, 0, 0, 0, 2, {0, 1}},
        {"a page onto itself", {1}, 1, 4, std::nullopt, 4, {9}},
        {"a page onto the gap after it", {1}, 2, 4, std::nullopt, 4, {9}},
        {"below the last cell", {0, 2}, 6, 1, 4, 0, {4, 5}},
        {"the worked example", {1, 2}, 5, 2, 3, 4, {3, 4}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Pane pane(info_with_pages(6));
        pane.view.page = row.current;
        pane.view.selected_pages = {9};  // a stale selection a no-op drop must keep
        pages::PaneFields f;
        f.pane_dragging_pages = row.dragged;
        pages::drop_pages(pane.view, f, row.gap);
        // The drag ends even when the drop changes nothing; otherwise the pane would still be
        // dragging.
        EXPECT_FALSE(f.pane_dragging_pages);
        const ed::MovePages* m = pending_move(pane.view);
        ASSERT_EQ(m != nullptr, row.to.has_value());
        if (m) {
            EXPECT_EQ(m->to, *row.to);
            // The edit lists its pages in ascending order whatever order they were dragged in, as
            // the row with {3, 2} checks.
            std::vector<std::uint64_t> sorted = row.dragged;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(m->pages, sorted);
        }
        EXPECT_EQ(pane.view.page, row.new_current);
        EXPECT_EQ(pane.view.selected_pages, row.selection);
    }
}

// An empty selection stands for the current page. A deletion that would leave no page makes no
// edit and leaves the current page where it was.
TEST(PagesPane, DeleteKeepsAPageAndMovesTheCurrentPage) {
    struct Row {
        const char* name;
        std::size_t count;
        std::set<std::uint64_t> selected;
        std::uint64_t current;
        std::optional<std::vector<std::uint64_t>> deleted;
        std::uint64_t new_current;
    };
    // The new current page is the old one less the deleted pages before it, held to the last page
    // left. In "five of six" four deleted pages precede page 4, giving 0. With the last of three
    // pages deleted, 2 is held to 1.
    const Row rows[] = {
        {"nothing selected deletes the current page", 3, {}, 1, std::vector<std::uint64_t>{1}, 1},
        {"the last page current", 3, {}, 2, std::vector<std::uint64_t>{2}, 1},
        {"the only page stays", 1, {}, 0, std::nullopt, 0},
        {"every page stays", 3, {0, 1, 2}, 0, std::nullopt, 0},
        {"five of six", 6, {0, 1, 2, 3, 4}, 4, std::vector<std::uint64_t>{0, 1, 2, 3, 4}, 0},
        {"1 and 3 with 4 current", 6, {1, 3}, 4, std::vector<std::uint64_t>{1, 3}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Pane pane(info_with_pages(row.count));
        pane.view.page = row.current;
        pane.view.selected_pages = row.selected;
        pages::delete_pages(pane.view, row.count);
        const ed::DeletePages* d = pending_delete(pane.view);
        ASSERT_EQ(d != nullptr, row.deleted.has_value());
        if (d) {
            EXPECT_EQ(d->pages, *row.deleted);
        }
        EXPECT_EQ(pane.view.page, row.new_current);
    }
}

TEST(PagesPane, ThumbnailWidthAndGap) {
    struct Row {
        float available, scale, width;
    };
    // The widths fit this rule: the available width less 40, held within 1 and 150, times the
    // scale, then capped at the available width less 16. For 160 at 1.5 that is 120, then 180,
    // then the cap of 144. The cap itself does not fall below 1, as 10 at 1.5 shows, while a scale
    // of 0.5 can still bring the result to 0.5.
    const Row rows[] = {{320, 1.0f, 150}, {100, 1.0f, 60}, {100, 1.5f, 84}, {30, 1.0f, 1},
                        {30, 0.5f, 0.5f}, {41, 1.5f, 1.5f}, {10, 1.5f, 1}, {160, 1.5f, 144}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.available * 10 + r.scale);
        EXPECT_FLOAT_EQ(pages::thumb_width(r.available, r.scale), r.width);
    }
    // A landscape page at 150 points: 166 × about 122.
    const auto size = pages::cell_size(150, 842, 595);
    // The cell adds 16 to the thumbnail in both directions: 150 + 16 = 166 wide, and 150 × 595 /
    // 842 + 16, about 122, high. A page without a size is taken as square, hence 166 high.
    EXPECT_FLOAT_EQ(size.x, 166);
    EXPECT_NEAR(size.y, 122, 0.5);
    EXPECT_FLOAT_EQ(pages::cell_size(150, 0, 0).y, 166);
    // The centres lie at 50 and 154. Below the first centre and above the second are the same gap,
    // 1, so the whole stretch between them gives one answer. With no cells there is no gap to
    // name.
    const std::vector<qt::Rect> cells = {{{0, 0}, {10, 100}}, {{0, 104}, {10, 204}}};
    EXPECT_EQ(pages::gap_at(cells, -50), 0u);
    EXPECT_EQ(pages::gap_at(cells, 50), 1u);   // at the centre counts as below it
    EXPECT_EQ(pages::gap_at(cells, 102), 1u);  // nearer the first centre, below it
    EXPECT_EQ(pages::gap_at(cells, 500), 2u);
    EXPECT_EQ(pages::gap_at({}, 5), std::nullopt);
}

// The list of a three-page document on the harness.
struct PagesList : Pane {
    // Landscape pages, so that three cells fit the pane without scrolling.
    explicit PagesList(std::size_t n) : Pane(info_with_pages(n)) {
        kind = RightPanel::Pages;
        for (auto& p : info.pages) p.size = {842, 595};
    }
    const qt::AccessNode& cell(std::string_view caption) { return h.get(qt::Role::ListItem, caption); }
    // A reference into the pane's kept state, so that a test can read a drag or write one in as if
    // it were under way.
    pages::PaneFields& fields() { return pages::pane_fields(h.ctx(), view.doc); }
};

TEST(PagesPane, CellsClickAndDragThroughTheHarness) {
    PagesList list(3);
    list.h.run(2);
    EXPECT_NE(list.node(qt::Role::ListItem, "Page 1"), nullptr);
    EXPECT_NE(list.node(qt::Role::ListItem, "Page 3"), nullptr);

    // A plain click asks to go to the page and anchors there.
    list.h.click(list.cell("Page 2").bounds.center());
    list.h.step();
    ASSERT_TRUE(list.last.navigate || list.view.selection_anchor);
    // "Page 2" is index 1, and the anchor holds the index.
    EXPECT_EQ(list.view.selection_anchor, 1u);

    // Dragging page 3 above page 1 moves it to the front.
    list.h.run(1);
    const qt::Vec2 from = list.cell("Page 3").bounds.center();
    // Four points below the top of page 1 is well above its centre, so the drop falls in gap 0.
    const qt::Vec2 to{from.x, list.cell("Page 1").bounds.min.y + 4};
    list.h.press(from);
    list.h.step();
    // The pointer travels in six equal parts with a pass after each, so the list sees a movement
    // under a held button and not a single jump. The sixth part ends exactly at the drop point.
    for (int k = 1; k <= 6; ++k) {
        list.h.move_to({from.x, from.y + (to.y - from.y) * static_cast<float>(k) / 6});
        list.h.step();
    }
    EXPECT_TRUE(list.fields().pane_dragging_pages);
    list.h.release(to);
    list.h.step();
    const ed::MovePages* m = pending_move(list.view);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->pages, (std::vector<std::uint64_t>{2}));
    // Page 3 is index 2 and no dragged page lies before gap 0, so the block starts at 0, and the
    // selection follows it there.
    EXPECT_EQ(m->to, 0u);
    EXPECT_EQ(list.view.selected_pages, (std::set<std::uint64_t>{0}));
    EXPECT_FALSE(list.fields().pane_dragging_pages);
}

TEST(PagesPane, ButtonUpWithoutAnEndCancelsTheDrag) {
    PagesList list(3);
    list.h.run(2);
    // The drag is written in without any press, so the harness's button is up. The next pass must
    // drop it without making an edit, although the pointer is over a cell.
    list.fields().pane_dragging_pages = std::vector<std::uint64_t>{0};
    list.fields().drag_page_count = 3;
    list.h.move_to(list.cell("Page 3").bounds.center());
    list.h.step();
    EXPECT_FALSE(list.fields().pane_dragging_pages);
    EXPECT_EQ(list.view.pending_edit, nullptr);
}

TEST(PagesPane, KeysActOnlyWithoutADialogAndOverTheList) {
    struct Row {
        const char* name;
        std::size_t count;
        bool modal;
        bool over_list;
        qt::Key key;
        bool deletes;
    };
    // Nothing is selected in these rows, so a key that acts deletes the current page, 0. The
    // second row for Delete fails to act for want of another page to keep, the later ones because
    // of the dialog or the pointer.
    const Row rows[] = {
        {"Delete over the list", 3, false, true, qt::Key::Delete, true},
        {"Backspace over the list", 3, false, true, qt::Key::Backspace, true},
        {"the only page", 1, false, true, qt::Key::Delete, false},
        {"a dialog open", 3, true, true, qt::Key::Delete, false},
        {"the pointer elsewhere", 3, false, false, qt::Key::Delete, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PagesList list(row.count);
        list.modal = row.modal;
        list.view.page = 0;
        list.h.run(2);
        // The point at x = 350 lies right of the panel, whose region ends at 330.
        list.h.move_to(row.over_list ? list.cell("Page 1").bounds.center() : qt::Vec2{350, 590});
        list.h.step();
        list.h.key(row.key);
        list.h.step();
        EXPECT_EQ(pending_delete(list.view) != nullptr, row.deletes);
    }
}

// Escape has two effects, and both depend on there being a selection. The pointer rests on a cell
// throughout, since the list takes keys only while the pointer is over it.
TEST(PagesPane, EscapeEmptiesTheSelectionAndAnchorsOnTheCurrentPage) {
    PagesList list(3);
    list.view.page = 2;
    list.h.run(2);
    list.h.move_to(list.cell("Page 1").bounds.center());
    list.h.step();
    // With nothing selected Escape leaves the anchor alone.
    list.view.selection_anchor = 0;
    list.h.key(qt::Key::Escape);
    list.h.step();
    // The anchor was set to 0 while the current page is 2, so an Escape that wrongly moved it
    // would show here.
    EXPECT_EQ(list.view.selection_anchor, 0u);
    list.view.selected_pages = {0, 1};
    list.h.key(qt::Key::Escape);
    list.h.step();
    EXPECT_TRUE(list.view.selected_pages.empty());
    EXPECT_EQ(list.view.selection_anchor, 2u);
}

TEST(PagesPane, RecordsTheDropTargetOnlyWhenEditable) {
    for (const bool editable : {true, false}) {
        SCOPED_TRACE(editable);
        PagesList list(3);
        list.can_edit = editable;
        list.h.run(2);
        // Below the centre of page 2: files would go after it.
        const qt::Rect second = list.cell("Page 2").bounds;
        // Ten points below the centre of page 2, index 1, falls in the gap after it, which is 2.
        list.h.move_to({second.center().x, second.center().y + 10});
        list.h.step();
        const auto target = pages::drop_target(list.h.ctx(), list.view.doc);
        ASSERT_EQ(target.has_value(), editable);
        if (target) {
            EXPECT_EQ(target->gap, 2u);
        }
    }
}

TEST(PagesPane, AChosenThumbnailSizeWidensTheCells) {
    PagesList list(3);
    list.h.run(2);
    const float before = list.cell("Page 1").bounds.width();
    // Stands in for the thumbnail-size row and answers as if 150% had been picked. draw passes the
    // address of seams on each pass, so the replacement takes effect at the next step.
    list.seams.thumbnail_size = [](qt::Ui&, bool, float) { return std::optional<float>(1.5f); };
    list.h.step();
    EXPECT_FLOAT_EQ(right::pane_state(list.h.ctx(), list.view.doc).thumbnail_scale, 1.5f);
    // The first pass stores the chosen scale; the cells are measured after one more.
    list.h.step();
    EXPECT_GT(list.cell("Page 1").bounds.width(), before);
}

// ---- attachments ----

TEST(AttachmentsPane, SizeTextsAndNames) {
    // Counts below 1024 are given in bytes, with "byte" for 1 alone, and an unknown size gives no
    // text. The unit is picked before rounding: 1048575 is one short of a megabyte, so it stays in
    // KB and rounds up to "1024.0 KB".
    const std::pair<std::optional<std::uint64_t>, std::string_view> sizes[] = {
        {std::nullopt, ""},      {1, "1 byte"},           {900, "900 bytes"},
        {1536, "1.5 KB"},        {1048575, "1024.0 KB"}, {1048576, "1.0 MB"},
    };
    for (const auto& [n, text] : sizes) {
        SCOPED_TRACE(text);
        EXPECT_EQ(right::size_text(n), text);
    }
    // Only the ending counts, in either case, and the dot belongs to it: ".pdf" passes while "pdf"
    // does not.
    const std::pair<std::string_view, bool> names[] = {
        {"report.pdf", true}, {"REPORT.PDF", true}, {"a.pdf.zip", false}, {"pdf", false}, {".pdf", true}};
    for (const auto& [name, pdf] : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(right::is_pdf_name(name), pdf);
    }
    inspect::DocInfo info = info_with_pages(3);
    info.pages[2].label = "iii";
    inspect::Attachment a;
    a.name = "notes.txt";
    a.source.value = inspect::AttachmentSource::Annotation{2, 0};
    // The page is named by its label, "iii", not by its index 2. The unknown size adds no text, so
    // the line starts with the separator.
    EXPECT_EQ(right::detail_line(a, info.pages), "  \xC2\xB7  on page iii");
    // Index 7 is past the three pages, so the line shows "?" in place of a label.
    a.source.value = inspect::AttachmentSource::Annotation{7, 0};
    a.size = 2048;
    a.description = "Minutes";
    EXPECT_EQ(right::detail_line(a, info.pages), "2.0 KB  \xC2\xB7  on page ?  \xC2\xB7  Minutes");
}

// Two files that differ in all that decides a row's buttons: a PDF from the name tree with a known
// size, and a file of another type from an annotation on page index 1, without a size.
struct AttachmentsList : Pane {
    AttachmentsList() : Pane(info_with_pages(2)) {
        inspect::Attachment tree;
        tree.name = "Data.PDF";
        tree.size = 900;
        tree.source.value = inspect::AttachmentSource::NameTree{"key-1"};
        inspect::Attachment page;
        page.name = "sheet.csv";
        page.source.value = inspect::AttachmentSource::Annotation{1, 0};
        info.attachments = {tree, page};
        kind = RightPanel::Attachments;
    }
    // Rows repeat the same button labels, so the buttons are counted over the whole tree.
    std::size_t count(std::string_view button) {
        std::size_t n = 0;
        for (const qt::AccessNode* b : h.tree().find_all(qt::Role::Button)) n += b->label == button;
        return n;
    }
};

TEST(AttachmentsPane, RowsOfferWhatEachFileAllows) {
    for (const bool modify : {true, false}) {
        SCOPED_TRACE(modify);
        AttachmentsList list;
        list.can_modify = modify;
        list.h.run(2);
        EXPECT_NE(list.node(qt::Role::ListItem, "Data.PDF"), nullptr);
        EXPECT_NE(list.node(qt::Role::Label, "900 bytes"), nullptr);
        EXPECT_NE(list.node(qt::Role::Label, "  \xC2\xB7  on page 2"), nullptr);
        EXPECT_EQ(list.count("Save attachment\xE2\x80\xA6"), 2u);
        EXPECT_EQ(list.count("Open in a new tab"), 1u);  // the PDF only
        // Only the name-tree entry of a modifiable document can be deleted.
        EXPECT_EQ(list.count("Delete attachment"), modify ? 1u : 0u);
        EXPECT_EQ(list.count("Attach a file\xE2\x80\xA6"), modify ? 1u : 0u);
    }
}

TEST(AttachmentsPane, ButtonsRaiseRequests) {
    AttachmentsList list;
    list.h.run(2);
    // This label and the next two are each on a single button here, so finding them by label is
    // unambiguous. "Save attachment…" is on both rows, and saving is therefore tried by
    // double-click.
    list.h.click_node(qt::Role::Button, "Delete attachment");
    list.h.step();
    ASSERT_TRUE(list.last.edit);
    const auto* del = std::get_if<ed::DeleteAttachment>(&list.last.edit->value);
    ASSERT_NE(del, nullptr);
    // The request carries the name-tree key, not the file name shown in the row.
    EXPECT_EQ(del->key, "key-1");
    list.h.click_node(qt::Role::Button, "Open in a new tab");
    list.h.step();
    ASSERT_TRUE(list.last.attachment);
    EXPECT_EQ(list.last.attachment->first, 0u);
    EXPECT_EQ(list.last.attachment->second, sp::AttachmentAction::Open);
    list.h.click_node(qt::Role::Button, "Attach a file\xE2\x80\xA6");
    list.h.step();
    EXPECT_EQ(list.last.command, "edit.attach");
    // A double-click saves a file that is not a PDF.
    const qt::Vec2 row = list.h.get(qt::Role::ListItem, "sheet.csv").bounds.min + qt::Vec2{30, 10};
    // Two clicks at one point, each with its own pass, make the double-click.
    list.h.click(row);
    list.h.step();
    list.h.click(row);
    list.h.step();
    ASSERT_TRUE(list.last.attachment);
    EXPECT_EQ(list.last.attachment->first, 1u);
    EXPECT_EQ(list.last.attachment->second, sp::AttachmentAction::Save);
}

TEST(AttachmentsPane, EmptyDocumentStillOffersAttach) {
    AttachmentsList list;
    // Cleared after construction, before the first pass; the panel reads info anew on each one.
    list.info.attachments.clear();
    list.h.run(2);
    EXPECT_NE(list.node(qt::Role::Label, "This document has no attachments."), nullptr);
    EXPECT_EQ(list.count("Attach a file\xE2\x80\xA6"), 1u);
}

// ---- layers ----

TEST(LayersPane, ClickAsksForTheOppositeVisibility) {
    inspect::DocInfo info = info_with_pages(1);
    inspect::Layer shown;
    shown.name = "Plus";
    inspect::Layer hidden;
    hidden.name = "Minus";
    // Only this layer is set; the other keeps its default, which the checks below expect to be
    // visible.
    hidden.visible = false;
    info.layers = {shown, hidden};
    Pane pane(info);
    pane.kind = RightPanel::Layers;
    pane.h.run(2);
    EXPECT_TRUE(pane.h.get(qt::Role::ListItem, "Plus").selected);
    EXPECT_FALSE(pane.h.get(qt::Role::ListItem, "Minus").selected);
    pane.h.click_node(qt::Role::ListItem, "Plus");
    pane.h.step();
    ASSERT_TRUE(pane.last.layer);
    // The request is the layer's index and the visibility wanted: the shown layer 0 asks for
    // false, and the hidden layer 1 below asks for true.
    EXPECT_EQ(*pane.last.layer, (std::pair<std::size_t, bool>{0, false}));
    pane.h.click_node(qt::Role::ListItem, "Minus");
    pane.h.step();
    ASSERT_TRUE(pane.last.layer);
    EXPECT_EQ(*pane.last.layer, (std::pair<std::size_t, bool>{1, true}));

    // Without layers the pane shows a message in place of rows.
    Pane none(info_with_pages(1));
    none.kind = RightPanel::Layers;
    none.h.run(2);
    EXPECT_NE(none.node(qt::Role::Label, "This document has no layers."), nullptr);
}

}  // namespace

}  // namespace panes_test

}  // namespace inspector_test
