// The editing, redaction, accessibility and recognition commands, and the camera tool's
// corners.

#include "rig.hpp"

#include "app/handlers/handlers.hpp"
#include "quorvant_ui/workflows/a11y_ui.hpp"
#include "quorvant_toolkit/context.hpp"

#include <functional>
#include <utility>

namespace edit_test_file {

namespace {

using namespace handlers_test;
using quorvant_ui::state::ActiveTool;
using quorvant_ui::state::LeftPanel;
using quorvant_ui::state::RightPanel;
using Tool = ActiveTool::Kind;

TEST(EditCommands, ToolsAndServices) {
    // An empty tool or section means that the row does not check it. An empty toast, call or
    // dialog is a real expectation: the command must leave none.
    struct Row {
        const char* id;
        std::optional<Tool> tool;
        std::optional<std::string_view> section;
        std::string toast;
        std::string call;
        std::string dialog;
    };
    const Row rows[] = {
        {"edit.text", Tool::AddText, "edit", "", "", ""},
        {"edit.edit_text", Tool::EditText, "edit", "Click text or an image to edit it", "", ""},
        {"edit.link", Tool::Link, {}, "Drag a rectangle to create a link; double-click a link to edit it", "", ""},
        {"edit.image", {}, {}, "", "add_image_dialog", ""},
        {"edit.attach", {}, {}, "", "attach_file_dialog", ""},
        {"edit.links_from_urls", {}, {}, "", "links_from_urls", ""},
        {"edit.remove_links", {}, {}, "", "remove_all_links", ""},
        {"redact.search", {}, {}, "", "", "RedactSearch"},
        {"redact.sanitize", {}, {}, "", "", "Sanitize"},
        {"a11y.find_untagged", {}, {}, "", "find_untagged_content", ""},
        {"a11y.autotag_fields", {}, {}, "", "autotag_form_fields", ""},
        {"a11y.alt_text", {}, {}, "", "start_alt_text", ""},
        {"a11y.report", {}, {}, "", "show_accessibility_report", ""},
        {"a11y.check", {}, {}, "", "", "AccessibilityOptions"},
        {"a11y.reading_options", {}, {}, "", "", "Properties"},
        {"ocr.recognize", {}, {}, "", "", "RecognizeText"},
        {"ocr.recognize_batch", {}, {}, "", "pick_files(4)", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Rig r;
        r.open_pages(2);
        // Closed beforehand, so that finding it open below is the command's doing.
        r.app->left_panel_open = false;
        // A failure here ends the whole test, not just the row, so the toast is printed as a hint
        // to why the command was refused.
        ASSERT_TRUE(r.app->execute(row.id)) << r.toast();
        if (row.tool) {
            EXPECT_EQ(r.app->tool.kind, *row.tool);
        }
        if (row.section) {
            EXPECT_EQ(r.app->left_panel, LeftPanel::of_tool(*row.section));
            EXPECT_TRUE(r.app->left_panel_open);
        }
        EXPECT_EQ(r.toast(), row.toast);
        // The whole log is compared, so a row with a call allows exactly that one and a row
        // without allows none.
        EXPECT_EQ(r.calls, row.call.empty() ? std::vector<std::string>{}
                                            : std::vector<std::string>{row.call});
        EXPECT_EQ(r.dialog(), row.dialog);
    }
}

TEST(EditCommands, CheckerChecksAtOnceWhenNotAsked) {
    Rig r;
    r.open_pages(1);
    // The setting is written through the returned records, so the application sees it. In the
    // table above, with the default, the same command opens the options dialog instead of running
    // the check.
    quorvant_ui::workflows::a11y_ui::records(*r.app).settings.show_at_start = false;
    ASSERT_TRUE(r.app->execute("a11y.check"));
    EXPECT_EQ(r.dialog(), "");
    EXPECT_EQ(r.calls, std::vector<std::string>{"run_accessibility_check"});
    ASSERT_TRUE(r.app->execute("a11y.reading_options"));
    // Several entry points can share the Properties dialog, so the name alone does not show that
    // the right tab was chosen. The argument carries the tab as a plain byte.
    EXPECT_EQ(r.app->dialog->argument, static_cast<std::uint8_t>(quorvant_ui::app::PropsTab::Advanced));
}

TEST(EditCommands, RedactionMarkingOfASelection) {
    Rig r;
    r.apply_for_real = false;
    r.open_pages(3);
    r.app->comment_prefs.author = "Ada";
    std::vector<std::string> seen;
    // Matches a document with nothing selected. The hook is swapped further down, once there is a
    // selection.
    r.app->services().commands.selection_quads = [](QuorvantApp&, std::size_t) {
        return std::vector<quorvant_ui::app::SelectionQuads>{};
    };
    r.app->services().commands.redaction_mark =
        [&](QuorvantApp&, std::string author, const std::vector<quorvant_ui::app::SelectionQuads>& q)
        -> std::optional<e::Edit> {
        // Each quad is eight numbers, so 16 values count as two. q.at(0) throws on an empty list,
        // so a call without a selection could not pass unnoticed.
        seen.push_back(author + " page " + std::to_string(q.at(0).page) + " quads " +
                       std::to_string(q.at(0).quads.size() / 8));
        return e::Edit(e::ApplyRedactions{});  // stands for the marking edit
    };
    // Without a selection: only the tool.
    ASSERT_TRUE(r.app->execute("redact.mark"));
    EXPECT_EQ(r.app->tool.kind, Tool::Redact);
    EXPECT_EQ(r.app->left_panel, LeftPanel::of_tool("redact"));
    EXPECT_TRUE(r.edits.empty());
    namespace sel = quorvant_ui::canvas::selection;
    // The area's numbers do not matter here, because the hook below supplies the quads. Page 2 is
    // the third page, counted from zero.
    r.app->docs[0].selection = sel::Selection{sel::Selection::Area{2, {10, 10, 60, 40}}};
    r.app->services().commands.selection_quads = [](QuorvantApp&, std::size_t) {
        return std::vector<quorvant_ui::app::SelectionQuads>{
            {2, std::vector<double>(16, 1.0)}};
    };
    ASSERT_TRUE(r.app->execute("redact.mark"));
    // A single entry after two runs: the first command, without a selection, did not ask for a
    // marking edit.
    EXPECT_EQ(seen, std::vector<std::string>{"Ada page 2 quads 2"});
    EXPECT_EQ(r.edits.size(), 1u);
    // As with comment markup, the selection is used up by the edit, while the redaction tool stays
    // active for further marks.
    EXPECT_FALSE(r.app->docs[0].selection);
    EXPECT_EQ(r.app->tool.kind, Tool::Redact);
}

TEST(EditCommands, RedactionDialogsAndClearing) {
    Rig r;
    r.apply_for_real = false;
    r.open_pages(7);
    r.app->docs[0].page = 4;
    ASSERT_TRUE(r.app->execute("redact.pages"));
    EXPECT_EQ(r.dialog(), "RedactPages");
    // The dialog counts pages from one and the view from zero, so page 4 becomes 5. The range runs
    // on to the last page, 7.
    EXPECT_EQ(r.app->redact_pages_choice.from, 5u);
    EXPECT_EQ(r.app->redact_pages_choice.to, 7u);
    EXPECT_TRUE(r.app->redact_pages_choice.current_page);
    // Opening it again starts over from the current page, whatever the last choice was.
    r.app->redact_pages_choice = {false, 2, 3};
    // A different page from the first time, so that a leftover start of 5 or the 2 just written
    // would both show up: the expected start is 0 + 1 = 1.
    r.app->docs[0].page = 0;
    ASSERT_TRUE(r.app->execute("redact.pages"));
    EXPECT_TRUE(r.app->redact_pages_choice.current_page);
    EXPECT_EQ(r.app->redact_pages_choice.from, 1u);
    EXPECT_EQ(r.app->redact_pages_choice.to, 7u);
    // The search dialog hides the last run's count until the next run.
    r.app->redact_find.last_count = 4;
    r.app->redact_find.text = "kept";
    ASSERT_TRUE(r.app->execute("redact.search"));
    EXPECT_EQ(r.dialog(), "RedactSearch");
    EXPECT_FALSE(r.app->redact_find.last_count);
    // The search text survives reopening. Only the count belongs to the earlier run and is
    // dropped.
    EXPECT_EQ(r.app->redact_find.text, "kept");
    r.app->redact_prefs.overlay = "WITHHELD";
    ASSERT_TRUE(r.app->execute("redact.properties"));
    EXPECT_EQ(r.dialog(), "RedactProps");
    ASSERT_TRUE(r.app->redact_props_backup);
    // Opening the dialog copies the preferences as they stood, so the earlier values are still at
    // hand while the live ones are edited.
    EXPECT_EQ(r.app->redact_props_backup->overlay, "WITHHELD");
    // Apply without marks: a message and no dialog (called as the handlers see it).
    r.app->dialog.reset();
    ASSERT_TRUE(r.app->services().handle_command(*r.app, "redact.apply", {0}));
    EXPECT_EQ(r.toast(), "There are no redaction marks to apply");
    EXPECT_FALSE(r.app->dialog);
    // Unlike apply, clearing does not stop when there are no marks: it still makes its edit. That
    // is the first edit of the test, since the dialogs before it made none.
    ASSERT_TRUE(r.app->services().handle_command(*r.app, "redact.clear", {0}));
    ASSERT_EQ(r.edits.size(), 1u);
    EXPECT_EQ(r.edits[0].label().text, "Remove redaction marks");
}

// Tagging runs on the document's worker: the frame goes on, the tab is busy, and the Tags panel
// opens only once the tagged copy has been taken in; a refusal opens nothing and adds no step.
TEST(EditCommands, AutotagRunsOnTheWorkerAndShowsTagsWhenTakenIn) {
    // One page with a single line of text, the least that can be tagged. Stream length,
    // cross-reference table and offsets are placeholders for build_pdf, so the content can change
    // without counting bytes again.
    const std::string text_page = quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >> endobj\n"
        "4 0 obj << /Length {{len}} >> stream\nBT /F1 12 Tf 72 100 Td (Hello) Tj ET\nendstream endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    struct Case {
        std::string bytes;
        bool tagged;
    };
    // The second document has a page without text objects, which makes tagging refuse. Both cases
    // take the same path up to the moment the result is taken in.
    for (const Case& c : {Case{text_page, true}, Case{pdf_with_pages(1), false}}) {
        SCOPED_TRACE(c.tagged);
        Rig r;
        r.open("a.pdf", c.bytes);
        std::vector<std::function<void()>> held;
        // The work is kept here instead of being run, which lets the test look at the state in
        // between: job listed, document busy, no panel open.
        r.app->services().run_doc_job = [&](std::function<void()> w) { held.push_back(std::move(w)); };
        ASSERT_TRUE(r.app->execute("a11y.autotag"));
        ASSERT_EQ(r.app->doc_jobs.size(), 1u);
        EXPECT_EQ(r.app->doc_jobs[0].kind, quorvant_ui::app::DocJobKind::AutoTagText);
        EXPECT_TRUE(r.app->doc_busy(r.app->docs[0].doc));
        EXPECT_FALSE(r.app->right_panel) << "nothing opens before the result is taken in";
        ASSERT_EQ(held.size(), 1u);
        // The list is emptied before the work runs, so a job queued meanwhile would not disturb
        // the one being called. The old vector lives until the end of the statement and keeps the
        // function alive that long.
        std::exchange(held, {}).front()();
        quorvant_toolkit::Context ctx;
        // Running the work does not finish the job. This step takes the result in, and the job
        // list, panel, undo step and toast are checked after it.
        r.app->doc_jobs_step(ctx);
        EXPECT_TRUE(r.app->doc_jobs.empty());
        if (c.tagged) {
            EXPECT_EQ(r.app->right_panel, RightPanel::Tags);
            EXPECT_EQ(r.undo_label(), "Automatically tag text");
        } else {
            EXPECT_FALSE(r.app->right_panel);
            // An empty label means that the refusal left nothing to undo.
            EXPECT_TRUE(r.undo_label().empty());
            EXPECT_EQ(r.toast(), "Automatically tag text failed: the document has no text objects to tag");
        }
    }
}

TEST(CameraCorners, RotationsTable) {
    quorvant_render::inspect::PageInfo page;
    // The box does not start at the origin, and its sides differ, so a forgotten offset or swapped
    // axes give wrong numbers.
    page.visible_box = {10, 20, 110, 220};  // 100 × 200
    struct Row {
        std::uint16_t rotation;
        std::pair<double, double> pdf;
        std::pair<float, float> shown;
    };
    // (x0, y1) is the box's top left; (x1, y0) its bottom right; u = 0.25, v = 0.75 inside.
    const Row rows[] = {
        {0, {10, 220}, {0, 0}},         {0, {35, 70}, {0.25f, 0.75f}},
        {90, {10, 220}, {1, 0}},        {90, {35, 70}, {0.25f, 0.25f}},
        {180, {10, 220}, {1, 1}},       {180, {35, 70}, {0.75f, 0.25f}},
        {270, {10, 220}, {0, 1}},       {270, {35, 70}, {0.75f, 0.75f}},
        {0, {110, 20}, {1, 1}},         {90, {110, 20}, {0, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rotation);
        page.rotation = row.rotation;
        // The size is the one shown, so a quarter turn swaps the sides: 100 by 200 becomes 200 by
        // 100 at 90 and 270.
        page.size = row.rotation % 180 ? std::pair{200.0f, 100.0f} : std::pair{100.0f, 200.0f};
        const auto got = quorvant_ui::app::handlers::camera_corner(page, row.pdf);
        // The table holds fractions of the shown page. At 90 degrees the inner point (0.25, 0.25)
        // is therefore expected at 0.25 × 200 = 50 across and 0.25 × 100 = 25 down.
        EXPECT_FLOAT_EQ(got.first, row.shown.first * page.size.first);
        EXPECT_FLOAT_EQ(got.second, row.shown.second * page.size.second);
    }
    // A degenerate box divides by 0.001, not by zero.
    page.visible_box = {5, 5, 5, 5};
    // The last row left the page turned by 90, so the rotation is put back first. The size stays
    // at 200 by 100.
    page.rotation = 0;
    // The point lies 0.0005 beyond a box of no width, and 0.0005 / 0.001 gives 0.5, an ordinary
    // number. A division by the true width would give infinity.
    const auto flat = quorvant_ui::app::handlers::camera_corner(page, {5.0005, 5});
    EXPECT_TRUE(std::isfinite(flat.first) && std::isfinite(flat.second));
}

TEST(CameraCorners, EnhanceCameraOnARotatedPage) {
    Rig r;
    r.open("rotated.pdf", [] {
        return quorvant_testkit::build_pdf(
            "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
            "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
            "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 >> endobj\n"
            "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    }());
    std::vector<std::uint64_t> asked;
    // The corners are handed over in the page's own PDF units, before rotation, in the order top
    // left, top right, bottom right, bottom left. Turning them into displayed positions is left to
    // the handler.
    r.app->services().commands.detect_camera_corners =
        [&](QuorvantApp&, quorvant_ui::app::DocId, std::uint64_t page)
        -> std::optional<std::array<quorvant_ui::app::Corner, 4>> {
        asked.push_back(page);
        return std::array<quorvant_ui::app::Corner, 4>{{{0, 792}, {612, 792}, {612, 0}, {0, 0}}};
    };
    // A leftover mode from earlier work. Starting the tool has to close it, which the check on
    // kClosed confirms.
    r.app->docs[0].camera.mode = 1;
    ASSERT_TRUE(r.app->execute("ocr.enhance_camera"));
    EXPECT_EQ(r.app->tool.kind, Tool::EnhanceCamera);
    EXPECT_EQ(r.app->docs[0].camera.mode, quorvant_ui::canvas::CameraSession::kClosed);
    // One request, for the page on view. Detection is not run over the rest of the document.
    EXPECT_EQ(asked, std::vector<std::uint64_t>{0});
    const auto& sel = r.app->docs[0].camera_selection;
    ASSERT_TRUE(sel);
    EXPECT_TRUE(sel->detected);
    // The page box's top left comes out at (displayed width, 0).
    EXPECT_FLOAT_EQ(sel->corners[0].first, 792);
    EXPECT_FLOAT_EQ(sel->corners[0].second, 0);
    EXPECT_EQ(r.toast(), "Drag the corners onto the document's edges, then choose Enhance page.");
}

TEST(CameraCorners, WithoutDetectionOrDocument) {
    Rig r;
    r.open_pages(2);
    r.app->docs[0].page = 1;
    ASSERT_TRUE(r.app->execute("ocr.enhance_camera"));  // the default finds no corners
    ASSERT_TRUE(r.app->docs[0].camera_selection);
    // A selection is made even when nothing was detected, for the current page, the second one
    // counted from zero.
    EXPECT_EQ(r.app->docs[0].camera_selection->page, 1u);
    EXPECT_FALSE(r.app->docs[0].camera_selection->detected);
    // Without a document the command is disabled before the handler.
    Rig none;
    EXPECT_FALSE(none.app->execute("ocr.enhance_camera"));
    // Given no tab, the handler has no document to read a page or camera state from. It still
    // picks the tool, shows the hint and reports the command as handled.
    EXPECT_TRUE(none.app->services().handle_command(*none.app, "ocr.enhance_camera", {}));
    EXPECT_EQ(none.app->tool.kind, Tool::EnhanceCamera);
    EXPECT_EQ(none.toast(), "Drag the corners onto the document's edges, then choose Enhance page.");
}


TEST(CameraCorners, WithNoCornersFoundTheHandlesStandOnThePageCorners) {
    // One handle stacked on the top left enclosed nothing and Enhance page always failed: the
    // four handles stand on the page's corners as shown, turned or not.
    struct Row {
        int rotate;
        float width, height;
    };
    // Width and height are those of the page as shown. The media box is 612 by 792 in each row, so
    // the two quarter turns swap them.
    const Row rows[] = {{0, 612, 792}, {90, 792, 612}, {270, 792, 612}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rotate);
        Rig r;
        r.open("photo.pdf", quorvant_testkit::build_pdf(
                                "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                                "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                                "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate " +
                                std::to_string(row.rotate) +
                                " >> endobj\n"
                                "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n"
                                "{{startxref}}\n%%EOF\n"));
        // Set explicitly to find nothing, so the test takes the fallback whatever the rig's own
        // hook would answer.
        r.app->services().commands.detect_camera_corners =
            [](QuorvantApp&, quorvant_ui::app::DocId, std::uint64_t)
            -> std::optional<std::array<quorvant_ui::app::Corner, 4>> { return std::nullopt; };
        ASSERT_TRUE(r.app->execute("ocr.enhance_camera"));
        const auto& sel = r.app->docs[0].camera_selection;
        ASSERT_TRUE(sel);
        EXPECT_FALSE(sel->detected);
        // Clockwise from the top left as displayed. At 90 degrees that is (0, 0), (792, 0), (792,
        // 612), (0, 612). Detected corners differ here: they start from the page box's own top
        // left, which on such a page is displayed at the top right.
        const std::array<std::pair<float, float>, 4> want{
            {{0, 0}, {row.width, 0}, {row.width, row.height}, {0, row.height}}};
        for (std::size_t i = 0; i < 4; ++i) {
            // All four corners are compared in order, so handles stacked on one point or listed in
            // another order fail, and the index in the message tells which one. The small
            // tolerance leaves room for float rounding.
            EXPECT_NEAR(sel->corners[i].first, want[i].first, 0.01) << "corner " << i;
            EXPECT_NEAR(sel->corners[i].second, want[i].second, 0.01) << "corner " << i;
        }
    }
}

}  // namespace

}  // namespace edit_test_file
