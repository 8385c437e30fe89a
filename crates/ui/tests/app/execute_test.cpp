// Running commands: the disabled-message table, the guard around handlers, deferral while a
// form field is typed into, tab stepping, and undo and redo on a real document.

#include "app_fixture.hpp"
#include "quorvant_testkit/tool.hpp"

#include <stdexcept>

namespace execute_test {

namespace {

using namespace app_test;
using quorvant_ui::app::FrameServices;

// An application without a window whose command handler records the ids it is given.
struct Bare {
    std::vector<std::string> handled;
    std::vector<std::vector<std::uint64_t>> pages;
    // Optional extra step of the handler. It runs after the id and pages are recorded, so a body
    // that throws still leaves its call in both lists. Left empty, it is skipped.
    std::function<void()> handler_body;
    std::unique_ptr<QuorvantApp> app;

    // The services are filled before the application is built because they are moved into it. The
    // handler captures this Bare's address, so a Bare must stay where it was constructed for as
    // long as the application lives.
    Bare() {
        FrameServices s;
        s.handle_command = [this](QuorvantApp& a, std::string_view id,
                                  const std::vector<std::uint64_t>& p) {
            handled.emplace_back(id);
            pages.push_back(p);
            if (handler_body) handler_body();
            // The handler performs undo and redo itself, as the application passes these ids on
            // for an open document. Without these two lines the history test would see its
            // commands reported as run while the rotations stayed.
            if (id == "edit.undo") a.undo();
            if (id == "edit.redo") a.redo();
            return true;
        };
        app = std::make_unique<QuorvantApp>(std::move(s));
    }
    // ASSERT_TRUE returns from this helper alone. A failed open marks the test as failed, but the
    // calling test goes on without the document.
    void open(const std::string& name, const std::string& bytes) {
        auto r = app->open_bytes_with_focus(name, bytes_of(bytes), true);
        ASSERT_TRUE(r) << r.error();
    }
    // A missing toast and an empty one both read as "" here. Where the difference matters, test
    // app->toast itself.
    std::string toast() const { return app->toast.value_or(""); }
};

// Runs qpdf on a three-page file to switch off changing, extracting and printing, which the
// "restricted" rows rely on. Callers check first that qpdf exists.
std::string restricted_pdf() {
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("in.pdf"), pdf_with_pages(3));
    auto r = quorvant_testkit::run_tool({"qpdf", "--encrypt", "", "owner", "256", "--modify=none",
                                        "--extract=n", "--print=none", "--assemble=n",
                                        "--annotate=n", "--form=n", "--", dir.file("in.pdf"),
                                        dir.file("out.pdf")});
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    // After a failed run the code still goes on to read the output.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return quorvant_testkit::read_file(dir.file("out.pdf"));
}

// An unknown id and a disabled command both return false. The toast tells them apart: an unknown
// id sets none, a disabled command explains itself.
TEST(Execute, UnknownIdsReturnFalseAndShowNothing) {
    Bare b;
    EXPECT_FALSE(b.app->execute("edit.cut"));
    EXPECT_FALSE(b.app->execute("no.such.command"));
    EXPECT_FALSE(b.app->toast);
    EXPECT_TRUE(b.handled.empty());
}

TEST(Execute, DisabledCommandsExplainThemselves) {
    if (!quorvant_testkit::tool_exists("qpdf")) {
        // A missing qpdf fails the test where the CI variable is set, whatever its value, and
        // skips it elsewhere, so a build server can't drop the whole table unnoticed.
        if (std::getenv("CI")) FAIL() << "qpdf missing";
        GTEST_SKIP() << "qpdf missing";
    }
    struct Row {
        const char* doc;  // "", "plain" or "restricted"
        const char* id;
        const char* message;
    };
    // The reason shown depends on the command as well as the document: with nothing open,
    // page.rotate asks for a document, while edit.undo still says there is nothing to undo.
    const Row rows[] = {
        {"", "edit.undo", "Nothing to undo"},
        {"", "edit.redo", "Nothing to redo"},
        {"", "page.rotate", "Open a document first"},
        {"", "form.clear", "Open a document first"},
        {"plain", "edit.undo", "Nothing to undo"},
        {"plain", "comment.flatten", "This document has no comments to flatten"},
        {"plain", "form.flatten", "This document has no form fields to flatten"},
        {"plain", "form.clear", "This document has no form fields you can fill in"},
        {"plain", "redact.apply", "There are no redaction marks (mark text, areas or pages first)"},
        {"plain", "edit.header_footer.update", "This document has no header or footer to change"},
        {"plain", "edit.watermark.remove", "This document has no watermark to change"},
        {"plain", "edit.background.update", "This document has no background to change"},
        {"plain", "protect.remove", "This document isn't password-protected"},
        {"plain", "protect.unlock", "This document has no restrictions to lift"},
        {"plain", "view.layout.cover", "Switch to two-page view first to show the cover page"},
        {"plain", "edit.copy", "The document's security settings don't allow copying text and images"},
        {"restricted", "page.rotate", "The document's security settings don't allow this change"},
        {"restricted", "edit.attach", "The document's security settings don't allow this change"},
        {"restricted", "comment.note", "The document's security settings don't allow this change"},
        {"restricted", "export.text",
         "The document's security settings don't allow copying text and images"},
        {"restricted", "print.dialog", "The document's security settings don't allow printing"},
    };
    // Built once before the loop, so the five restricted rows share one qpdf run.
    const std::string locked = restricted_pdf();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.doc) + " " + row.id);
        // A new application for each row, so a toast or document left by an earlier row can't make
        // a later one pass.
        Bare b;
        if (std::string_view(row.doc) == "plain") b.open("a.pdf", pdf_with_pages(3));
        if (std::string_view(row.doc) == "restricted") b.open("r.pdf", locked);
        EXPECT_FALSE(b.app->execute(row.id));
        EXPECT_EQ(b.toast(), row.message);
        EXPECT_TRUE(b.handled.empty());
    }
}

TEST(Execute, TargetPagesAreTheSelectionElseTheCurrentPage) {
    Bare b;
    // page.combine runs with no document open, and the handler then gets an empty page list,
    // checked below as pages[0].
    EXPECT_TRUE(b.app->execute("page.combine"));
    b.open("a.pdf", pdf_with_pages(5));
    b.app->docs[0].page = 3;
    EXPECT_TRUE(b.app->execute("page.rotate"));
    // Given out of order on purpose: the handler receives {1, 4}, in ascending order. The current
    // page, 3, is left out once a selection exists.
    std::vector<std::uint64_t> sel{4, 1};
    b.app->docs[0].select_pages(sel);
    EXPECT_TRUE(b.app->execute("page.rotate"));
    ASSERT_EQ(b.pages.size(), 3u);
    EXPECT_TRUE(b.pages[0].empty());
    EXPECT_EQ(b.pages[1], std::vector<std::uint64_t>{3});
    EXPECT_EQ(b.pages[2], (std::vector<std::uint64_t>{1, 4}));
}

TEST(Execute, AHandlerFailureIsReportedAndCountsAsHandled) {
    Bare b;
    b.open("a.pdf", pdf_with_pages(2));
    const auto before = b.app->session.documents[0].bytes;
    b.handler_body = [] { throw std::runtime_error("boom"); };
    EXPECT_TRUE(b.app->execute("page.rotate"));
    EXPECT_EQ(b.toast(), "That didn't work: an internal error stopped it (boom). Your documents "
                         "are unchanged.");
    // An int is not a std::exception and has no message, so the guard must catch it separately and
    // report "unknown error".
    b.handler_body = [] { throw 42; };
    EXPECT_TRUE(b.app->execute("page.rotate"));
    EXPECT_EQ(b.toast(), "That didn't work: an internal error stopped it (unknown error). Your "
                         "documents are unchanged.");
    // Both sides are dereferenced, so the contents are compared and not which buffer holds them.
    EXPECT_EQ(*b.app->session.documents[0].bytes, *before);
}

TEST(Execute, CopyNeedsSelectedTextOutsideTheOrganizer) {
    Bare b;
    b.open("a.pdf", pdf_with_pages(2));
    const auto* spec = quorvant_engine::commands::command("edit.copy");
    ASSERT_TRUE(spec);
    EXPECT_FALSE(b.app->command_enabled(*spec));
    b.app->docs[0].whole_document = true;
    EXPECT_FALSE(b.app->command_enabled(*spec));  // no page's text is known yet
    namespace rt = quorvant_render::text;
    // One glyph on one of the two pages is enough to enable copying while the whole document is
    // selected.
    b.app->docs[0].render.text_layers[1] = std::make_shared<const rt::PageText>(
        std::vector<rt::TextGlyph>{rt::TextGlyph{"a", {0, 0, 1, 1}, {}, {1, 0}}},
        std::vector<std::uint32_t>{0}, std::vector<bool>{false});
    EXPECT_TRUE(b.app->command_enabled(*spec));
    // The selection and the text are still there; the organizer alone turns the command off.
    b.app->docs[0].organize = true;
    EXPECT_FALSE(b.app->command_enabled(*spec));
}

TEST(Execute, CombineScreenUndoFollowsItsOwnHistory) {
    // No command handler is supplied, so the undo and redo below must be done by the application
    // itself.
    QuorvantApp app(FrameServices{});
    app.combine_tab.open = app.combine_tab.active = true;
    EXPECT_FALSE(app.execute("edit.undo"));
    EXPECT_EQ(app.toast, "Nothing to undo");
    app.combine_files.emplace_back().name = "a.pdf";
    // Records the list before it changes. Undo goes from the empty list back to one file, and redo
    // returns to the empty list, so undo must keep the state it leaves.
    app.combine_record();
    app.combine_files.clear();
    EXPECT_TRUE(app.execute("edit.undo"));
    ASSERT_EQ(app.combine_files.size(), 1u);
    EXPECT_EQ(app.combine_files[0].name, "a.pdf");
    EXPECT_FALSE(app.execute("edit.undo")) << "the one step is used up";
    EXPECT_TRUE(app.execute("edit.redo"));
    EXPECT_TRUE(app.combine_files.empty());
}

TEST(StepTab, CyclesThroughTheTabsAndTheCombineTab) {
    Bare b;
    b.app->step_tab(true);
    EXPECT_FALSE(b.app->active) << "no tab at all: nothing happens";
    b.open("a.pdf", pdf_with_pages(1));
    b.open("b.pdf", pdf_with_pages(1));
    struct Row {
        bool combine;
        // None means no document tab is active: the combine tab is if the row has one, otherwise
        // nothing is.
        std::optional<std::size_t> from;
        bool forward;
        std::optional<std::size_t> to;  // none: the combine tab
    };
    // The combine tab sits after the last document. With tabs 0 and 1, forward from 1 reaches it
    // and forward again wraps to 0; backward from 0 reaches it too. With nothing active, forward
    // starts at 0 and backward at 1.
    const Row rows[] = {
        {false, 0, true, 1},      {false, 1, true, 0},      {false, 0, false, 1},
        {false, std::nullopt, true, 0}, {false, std::nullopt, false, 1},
        {true, 0, false, std::nullopt}, {true, std::nullopt, true, 0},
        {true, 1, true, std::nullopt},  {true, std::nullopt, false, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.combine << " " << r.from.value_or(9) << " "
                                          << r.forward);
        // The rows share one application, so all three fields are set again before each step.
        b.app->combine_tab.open = r.combine;
        b.app->combine_tab.active = r.combine && !r.from;
        b.app->active = r.from;
        b.app->step_tab(r.forward);
        EXPECT_EQ(b.app->active, r.to);
        if (!r.to) {
            EXPECT_TRUE(b.app->combine_tab.active);
        }
    }
}

TEST(DispatchCommand, WaitsForTheFieldBeingTypedInto) {
    Fixture f;
    f.open("a.pdf", 2);
    f.settle();
    f.app->docs[0].forms.focus = quorvant_ui::tools::forms_ui::Focus{.field_name = "name", .text = "Ada"};
    f.app->dispatch_command(f.h->ctx(), "page.rotate");
    f.app->dispatch_command(f.h->ctx(), "print.dialog");
    EXPECT_TRUE(f.seen.executed.empty());
    ASSERT_EQ(f.app->queued_commands.size(), 2u);
    f.step();
    EXPECT_EQ(f.seen.executed, (std::vector<std::string>{"page.rotate", "print.dialog"}));

    // A commit that fails drops them: the queued edit is refused by the engine.
    f.seen.executed.clear();
    // The document has no field of that name: its editor closed in the frame, so the typing is
    // put back for this case.
    f.app->docs[0].forms.focus = quorvant_ui::tools::forms_ui::Focus{.field_name = "name", .text = "Ada"};
    // Deleting pages 0 and 1 would leave this two-page document empty, which makes the commit
    // fail.
    f.app->docs[0].pending_edit = std::make_shared<const quorvant_engine::edit::Edit>(
        quorvant_engine::edit::DeletePages{{0, 1}});
    f.app->dispatch_command(f.h->ctx(), "page.rotate");
    f.step();
    EXPECT_TRUE(f.seen.executed.empty());
    EXPECT_TRUE(f.app->queued_commands.empty());

    // With no field in focus the command runs inside dispatch_command, so no frame is stepped
    // before the check.
    f.app->docs[0].forms.focus.reset();
    f.app->dispatch_command(f.h->ctx(), "page.rotate");
    EXPECT_EQ(f.seen.executed, std::vector<std::string>{"page.rotate"});
}

TEST(History, ThreeRotationsUndoneAndRedone) {
    Bare b;
    b.open("a.pdf", pdf_with_pages(3));
    for (std::uint64_t p = 0; p < 3; ++p) {
        ASSERT_TRUE(b.app->apply_edit(quorvant_engine::edit::RotatePages{{p}, 90}));
    }
    // A function rather than a stored reference, so the page list is looked up afresh after edits
    // that may replace it.
    const auto& pages = [&]() -> const auto& { return b.app->session.documents[0].info.pages; };
    EXPECT_EQ(pages()[2].rotation, 90);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(b.app->execute("edit.undo"));
        EXPECT_EQ(b.toast(), "Undid Rotate page");
    }
    // Undo takes the newest step first, pages 2, 1, 0, so page 0 is upright again only after the
    // third.
    EXPECT_EQ(pages()[0].rotation, 0);
    EXPECT_EQ(b.app->docs[0].page_count, 3u);
    // The registry's condition stops a fourth undo; the history step itself says why too.
    EXPECT_FALSE(b.app->execute("edit.undo"));
    EXPECT_EQ(b.toast(), "Nothing to undo");
    // Called directly, this bypasses the check in execute. The lower-case message shows which of
    // the two answered.
    b.app->history_step(true);
    EXPECT_EQ(b.toast(), "nothing to undo");
    EXPECT_TRUE(b.app->execute("edit.redo"));
    EXPECT_EQ(b.toast(), "Redid Rotate page");
    // One redo brings back the step undone last, the rotation of page 0.
    EXPECT_EQ(pages()[0].rotation, 90);
}

}  // namespace

}  // namespace execute_test
