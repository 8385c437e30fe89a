// The page commands: the edits they hand over (applied by the real engine, saved and read
// back with qpdf where the engine serves them), their dialogs' presets, and the page marks.

#include "rig.hpp"

#include "quorvant_testkit/tool.hpp"

#include "quorvant_core/json.hpp"

namespace page_test {

namespace {

using namespace handlers_test;
using quorvant_ui::app::MarkKind;

// Needed by tests that have qpdf read a file back. It has to stand in the test body itself,
// because both outcomes return from the enclosing function. The definition is local to this file
// and is undefined at its end.
#define REQUIRE_QPDF()                                                \
    do {                                                              \
        if (!quorvant_testkit::tool_exists("qpdf")) {                 \
            if (std::getenv("CI")) FAIL() << "qpdf missing";          \
            GTEST_SKIP() << "qpdf missing";                           \
        }                                                             \
    } while (0)

// The /Rotate of every page of a saved file, in page order, as qpdf reads it.
std::vector<int> rotations(const std::string& bytes) {
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("out.pdf"), bytes);
    // Reading the file with a separate program means that an error shared by the engine's writer
    // and reader cannot hide a wrong rotation.
    auto r = quorvant_testkit::run_tool({"qpdf", "--json", dir.file("out.pdf")});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    // In qpdf's JSON the "qpdf" entry is an array: a header first, then the map of all objects.
    const auto& objects = j["qpdf"][1];
    std::vector<int> out;
    for (const auto& p : j["pages"]) {
        // A page is listed by its reference, while the map's keys carry a prefix: the reference "3
        // 0 R" is found under "obj:3 0 R", and its dictionary under "value".
        const auto& page = objects["obj:" + p["object"].get<std::string>()]["value"];
        // A page without the entry counts as 0, the PDF default. The value is looked up on the
        // page itself and not on its parents, which suits the rig's PDFs, whose page tree node
        // carries no /Rotate.
        out.push_back(page.contains("/Rotate") ? page["/Rotate"].get<int>() : 0);
    }
    return out;
}

// Saves the first document of the rig. ASSERT_TRUE cannot be used in a function that returns a
// value, so a failed save is recorded as a test failure and an empty string is returned before the
// missing bytes are touched.
std::string saved(Rig& r) {
    auto bytes = r.app->session.save_bytes(r.app->docs[0].doc);
    EXPECT_TRUE(bytes) << bytes.error().message();
    if (!bytes) return {};
    return std::string((*bytes)->begin(), (*bytes)->end());
}

TEST(PageCommands, RotatingThreeSelectedPagesIsOneStepAndOnlyTheyTurn) {
    REQUIRE_QPDF();
    Rig r;
    r.open_pages(5);
    // Page indices count from 0, so these are the first, third and fifth pages.
    const std::vector<std::uint64_t> sel{0, 2, 4};
    r.app->docs[0].select_pages(sel);
    ASSERT_TRUE(r.app->execute("page.rotate"));
    ASSERT_EQ(r.edits.size(), 1u);
    EXPECT_EQ(r.edits[0].label().text, "Rotate pages");
    EXPECT_EQ(r.undo_label(), "Rotate pages");
    // One undo step for all three pages, so a single undo takes the whole rotation back.
    EXPECT_EQ(r.app->tab_document(0)->editor->undo.size(), 1u);
    EXPECT_EQ(rotations(saved(r)), (std::vector<int>{90, 0, 90, 0, 90}));

    // Nothing selected: the current page, counterclockwise, labelled in the singular.
    r.app->docs[0].selected_pages.clear();
    // With no selection the command falls back on the current page, here the second one.
    r.app->docs[0].page = 1;
    ASSERT_TRUE(r.app->execute("page.rotate_ccw"));
    EXPECT_EQ(r.undo_label(), "Rotate page");
    // The second command works on top of the first: page 1 goes from 0 to -90, which is stored as
    // 270, and the 90 degrees on pages 0, 2 and 4 stay.
    EXPECT_EQ(rotations(saved(r)), (std::vector<int>{90, 270, 90, 0, 90}));
}

// Checks what the handlers ask for and not what the engine makes of it. Each row runs on five
// pages with page 2 current, and exactly one edit must come out.
TEST(PageCommands, EditsHandedOver) {
    struct Row {
        const char* id;
        // Left empty, the command has to act on the current page, as the row for page.duplicate
        // expects with page 2.
        std::vector<std::uint64_t> selected;
        // Receives the one recorded edit. std::get throws when the edit is of another type, which
        // GoogleTest reports as a failure of the test.
        std::function<void(const e::Edit&)> check;
    };
    const Row rows[] = {
        {"page.delete", {1, 3}, [](const e::Edit& x) {
             EXPECT_EQ(std::get<e::DeletePages>(x.value).pages, (e::Pages{1, 3}));
             EXPECT_EQ(x.label().text, "Delete pages");
         }},
        {"page.duplicate", {}, [](const e::Edit& x) {
             const auto& d = std::get<e::DuplicatePages>(x.value);
             EXPECT_EQ(d.pages, (e::Pages{2}));
             // No position is given in the edit; where the copy goes is left to the engine.
             EXPECT_FALSE(d.at);
             EXPECT_EQ(x.label().text, "Duplicate page");
         }},
        // One selected page reverses the whole document.
        {"page.reverse", {3}, [](const e::Edit& x) {
             // Reversing a single page would change nothing, so the selection {3} is widened to
             // all five pages. From two pages up the selection is a real range to reverse, and the
             // next row keeps {1, 2, 4} as it is.
             EXPECT_EQ(std::get<e::ReversePages>(x.value).pages, (e::Pages{0, 1, 2, 3, 4}));
             EXPECT_EQ(x.label().text, "Reverse pages");
         }},
        {"page.reverse", {1, 2, 4}, [](const e::Edit& x) {
             EXPECT_EQ(std::get<e::ReversePages>(x.value).pages, (e::Pages{1, 2, 4}));
         }},
        {"edit.header_footer.remove", {}, [](const e::Edit& x) {
             // The three removal commands share one edit type and differ in this number: 0 for
             // headers and footers, 1 for watermarks, 2 for backgrounds.
             EXPECT_EQ(std::get<e::RemovePageMarks>(x.value).kind, 0);
         }},
        {"edit.watermark.remove", {}, [](const e::Edit& x) {
             EXPECT_EQ(std::get<e::RemovePageMarks>(x.value).kind, 1);
         }},
        {"edit.background.remove", {}, [](const e::Edit& x) {
             EXPECT_EQ(std::get<e::RemovePageMarks>(x.value).kind, 2);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Rig r;
        r.apply_for_real = false;  // the mark-removal commands need marks to be enabled
        r.open_pages(5);
        r.app->docs[0].page = 2;
        r.app->docs[0].select_pages(row.selected);
        // The mark commands are enabled only with a mark of their kind: hand them straight to
        // the handlers.
        const bool marks = std::string_view(row.id).ends_with(".remove");
        // handle_command takes the pages from its caller, so the test passes what target_pages()
        // gives for the current selection.
        const bool ok = marks ? r.app->services().handle_command(*r.app, row.id, r.app->target_pages())
                              : r.app->execute(row.id);
        EXPECT_TRUE(ok);
        // Must stop the test on a wrong count, because the next line reads the first element.
        ASSERT_EQ(r.edits.size(), 1u);
        row.check(r.edits[0]);
    }
}

TEST(PageCommands, EngineRefusalIsReportedWithTheLabel) {
    Rig r;
    r.open_pages(3);
    ASSERT_TRUE(r.app->execute("page.delete"));
    ASSERT_EQ(r.edits.size(), 1u);
    EXPECT_EQ(r.undo_label(), "Delete page");
    // The last page cannot go: the engine's refusal is reported under the edit's label.
    Rig last;
    last.open_pages(1);
    // The command itself still counts as run: true says that it was carried out, and the refusal
    // shows in the message alone.
    ASSERT_TRUE(last.app->execute("page.delete"));
    EXPECT_EQ(last.toast(), "Delete page failed: a document must keep at least one page");
    // A refused edit must not leave an undo step behind.
    EXPECT_TRUE(last.undo_label().empty());
}

TEST(PageCommands, BlankPageAfterTheLastSelectedPageSizedLikeIt) {
    Rig r;
    // Edits are only recorded, so the document keeps its four pages and the second insertion below
    // is worked out from the same sizes as the first.
    r.apply_for_real = false;
    r.open("mixed.pdf", pdf_with_sizes({{612, 792}, {792, 612}, {612, 792}, {500, 300}}));
    const std::vector<std::uint64_t> sel{0, 1};
    r.app->docs[0].select_pages(sel);
    ASSERT_TRUE(r.app->execute("page.insert_blank"));
    ASSERT_EQ(r.edits.size(), 1u);
    // A reference into r.edits. It has to be read before the next command, whose new entry may
    // make the vector move its elements.
    const auto& ins = std::get<e::InsertBlankPage>(r.edits[0].value);
    // The last selected page is 1, so the blank page goes to index 2 and takes that page's 792 by
    // 612, not the 612 by 792 of page 0.
    EXPECT_EQ(ins.at, 2u);
    EXPECT_DOUBLE_EQ(ins.width, 792);
    EXPECT_DOUBLE_EQ(ins.height, 612);
    EXPECT_EQ(r.edits[0].label().text, "Insert blank page");
    // The last page: inserted at the end.
    r.app->docs[0].selected_pages.clear();
    r.app->docs[0].page = 3;
    ASSERT_TRUE(r.app->execute("page.insert_blank"));
    const auto& last = std::get<e::InsertBlankPage>(r.edits[1].value);
    // Behind page 3 comes index 4, equal to the page count, which is a valid place to insert: it
    // appends.
    EXPECT_EQ(last.at, 4u);
    EXPECT_DOUBLE_EQ(last.width, 500);
    EXPECT_DOUBLE_EQ(last.height, 300);
}

TEST(PageCommands, DialogsAndTools) {
    Rig r;
    r.open_pages(10);
    auto& v = r.app->docs[0];
    // Number pages: zero-based 2, 4 and 8 give the one-based range 3 to 9; text kept.
    r.app->number_draft.prefix = "A-";
    // Deliberately out of order: the range must come from the lowest and highest page, not from
    // the first and last one given.
    const std::vector<std::uint64_t> sel{8, 2, 4};
    v.select_pages(sel);
    ASSERT_TRUE(r.app->execute("page.number"));
    EXPECT_EQ(r.dialog(), "NumberPages");
    EXPECT_EQ(r.app->number_draft.from, 3u);
    EXPECT_EQ(r.app->number_draft.to, 9u);
    EXPECT_EQ(r.app->number_draft.prefix, "A-");

    ASSERT_TRUE(r.app->execute("page.rotate_dialog"));
    EXPECT_EQ(r.dialog(), "RotatePages");
    // The range covers the document's ten pages even though three pages are selected; the scope
    // set next to it is 1.
    EXPECT_EQ(r.app->rotate_draft.to, 10u);
    EXPECT_EQ(r.app->rotate_draft.scope, 1u);

    // The page-box draft is kept from the last opening.
    r.app->boxes_draft.margins = {1, 2, 3, 4};
    r.app->boxes_draft.loaded_box = quorvant_ui::dialogs::pageboxes::PageBox::TrimBox;
    ASSERT_TRUE(r.app->execute("page.boxes"));
    EXPECT_EQ(r.dialog(), "PageBoxes");
    EXPECT_EQ(r.app->boxes_draft.margins, (std::array<double, 4>{1, 2, 3, 4}));
    EXPECT_TRUE(r.app->boxes_draft.loaded_box);

    ASSERT_TRUE(r.app->execute("page.split"));
    EXPECT_EQ(r.dialog(), "Split");

    // Cropping means dragging on a page, so the command has to leave the page grid as well as pick
    // up the tool.
    v.organize = true;
    ASSERT_TRUE(r.app->execute("page.crop"));
    EXPECT_EQ(r.app->tool.kind, quorvant_ui::state::ActiveTool::Kind::Crop);
    EXPECT_FALSE(v.organize);
    EXPECT_EQ(r.toast(), "Drag a rectangle on a page to crop it; double-click a page for Set Page Boxes");

    v.selected_pages.clear();
    v.page = 6;
    ASSERT_TRUE(r.app->execute("page.organize"));
    EXPECT_TRUE(v.organize);
    // An empty selection stays empty (the current page is drawn selected); the grid centres it.
    EXPECT_TRUE(v.selected_pages.empty());
    EXPECT_EQ(v.grid_scroll_to, 6u);
    ASSERT_TRUE(r.app->execute("page.organize"));
    EXPECT_FALSE(v.organize);

    for (const char* id : {"page.extract", "page.replace", "page.insert", "bookmark.add",
                           "bookmark.from_structure"}) {
        EXPECT_TRUE(r.app->execute(id)) << id;
    }
    // The list covers the whole test, so it also shows that none of the dialog and tool commands
    // above started a recorded service. The two bookmark commands share one service and differ in
    // the action's number, 0 and 1.
    EXPECT_EQ(r.calls, (std::vector<std::string>{"open_extract_dialog", "replace_pages_dialog",
                                                 "insert_from_file_at(none)",
                                                 "bookmark_action(0)", "bookmark_action(1)"}));
}

TEST(PageCommands, MarksDialogsAndBates) {
    Rig r;
    r.open_pages(2);
    struct Row {
        const char* id;
        MarkKind kind;
        bool update;
    };
    const Row rows[] = {{"edit.header_footer", MarkKind::HeaderFooter, false},
                        {"edit.header_footer.update", MarkKind::HeaderFooter, true},
                        {"edit.watermark", MarkKind::Watermark, false},
                        {"edit.watermark.update", MarkKind::Watermark, true},
                        {"edit.background", MarkKind::Background, false},
                        {"edit.background.update", MarkKind::Background, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // A preview page left from an earlier opening. It is set again for each row, since every
        // opening must clear it.
        r.app->marks_draft.preview_page = 3;
        // Handed straight to the handlers, because this document has no marks that the update
        // commands could be enabled for.
        EXPECT_TRUE(r.app->services().handle_command(*r.app, row.id, {0}));
        EXPECT_EQ(r.dialog(), "Marks");
        EXPECT_EQ(r.app->dialog->argument, static_cast<std::uint8_t>(row.kind));
        EXPECT_EQ(r.app->marks_draft.update, row.update);
        EXPECT_FALSE(r.app->marks_draft.preview_page);
    }
    // Bates twice: one token.
    r.app->marks_draft.update = true;
    ASSERT_TRUE(r.app->execute("edit.bates"));
    ASSERT_TRUE(r.app->execute("edit.bates"));
    int tokens = 0;
    for (const auto& t : r.app->marks_draft.header_footer.texts) {
        // Searching on from at + 1 finds several tokens in one text too, so a doubled token in the
        // same box would be counted as 2.
        for (auto at = t.find("<<Bates"); at != std::string::npos; at = t.find("<<Bates", at + 1))
            ++tokens;
    }
    EXPECT_EQ(tokens, 1);
    // The token goes into the sixth and last of the text boxes, index 5, which also becomes the
    // current box.
    EXPECT_EQ(r.app->marks_draft.header_footer.texts[5], "<<Bates Number#6#1##>>");
    EXPECT_FALSE(r.app->marks_draft.update);
    EXPECT_EQ(r.app->marks_draft.current_box, 5u);
    EXPECT_EQ(r.app->dialog->argument, static_cast<std::uint8_t>(MarkKind::HeaderFooter));
    // A token written elsewhere by the user is kept where it is.
    r.app->marks_draft.header_footer.texts = {"", "<<Bates Number#4#100##>>", "", "", "", ""};
    ASSERT_TRUE(r.app->execute("edit.bates"));
    // The command looks through all the boxes for a token: the one in box 1 is enough for box 5 to
    // stay empty.
    EXPECT_EQ(r.app->marks_draft.header_footer.texts[5], "");
}

// With no document open the refusal comes from execute itself, as a false result and a message,
// and no edit reaches the recorder.
TEST(PageCommands, PageCommandsWithoutATabAreRefusedBeforeTheHandlers) {
    Rig r;
    EXPECT_FALSE(r.app->execute("page.rotate"));
    EXPECT_EQ(r.toast(), "Open a document first");
    EXPECT_TRUE(r.edits.empty());
}

}  // namespace

}  // namespace page_test

#undef REQUIRE_QPDF
