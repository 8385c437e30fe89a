// The one entry of commands and the shell's small state operations: run_command's routing,
// workspace modes, the right panel and its remembered preferences, the in-place text edit, and
// the edits the bookmark actions stand for.

#include "edit_text/paragraph_pdf.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"
#include "built_surfaces.hpp"
#include "quorvant_organize/outline.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <utility>

namespace shell_test {

namespace {

using quorvant_ui::app::BmAction;
using quorvant_ui::app::Bytes;
using quorvant_ui::app::FrameServices;
using quorvant_ui::app::QuorvantApp;
using quorvant_ui::state::ActiveTool;
using quorvant_ui::state::LeftPanel;
using quorvant_ui::state::Mode;
using quorvant_ui::state::RightPanel;
namespace e = quorvant_engine::edit;

// Copies the text into a shared, read-only buffer, the form in which the app takes a document's
// content.
Bytes bytes_of(const std::string& s) {
    return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}

// Three pages and an outline: A (children A1, A2), B, C.
std::string outlined_pdf() {
    // The count of -2 on A says that it has two children and is shown closed. The outline's own
    // count is therefore 3: A, B and C are visible, A1 and A2 are not.
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj << /Type /Catalog /Pages 2 0 R /Outlines 6 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n"
        "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n"
        "5 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n"
        "6 0 obj << /Type /Outlines /First 7 0 R /Last 9 0 R /Count 3 >> endobj\n"
        "7 0 obj << /Title (A) /Parent 6 0 R /Next 8 0 R /Dest [3 0 R /Fit] /First 10 0 R "
        "/Last 11 0 R /Count -2 >> endobj\n"
        "8 0 obj << /Title (B) /Parent 6 0 R /Prev 7 0 R /Next 9 0 R /Dest [4 0 R /Fit] >> endobj\n"
        "9 0 obj << /Title (C) /Parent 6 0 R /Prev 8 0 R /Dest [5 0 R /Fit] >> endobj\n"
        "10 0 obj << /Title (A1) /Parent 7 0 R /Next 11 0 R /Dest [3 0 R /Fit] >> endobj\n"
        "11 0 obj << /Title (A2) /Parent 7 0 R /Prev 10 0 R /Dest [4 0 R /Fit] >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

// An app without tabs whose command handler and file picker merely record what reaches them. The
// callbacks capture `this`, so a Bare must stay where it was built.
struct Bare {
    // Ids of the commands that got through to the handler, in order.
    std::vector<std::string> handled;
    // Dialogs the app wanted shown. Nothing here answers them or frees the slot, so a second
    // request finds it taken.
    std::vector<quorvant_ui::platform::pickers::Waiting> shown;
    std::unique_ptr<QuorvantApp> app;

    Bare() {
        FrameServices s;
        ui_test::with_built_surfaces(s);
        s.handle_command = [this](QuorvantApp&, std::string_view id,
                                  const std::vector<std::uint64_t>&) {
            handled.emplace_back(id);
            // Claims each command as dealt with, so whatever gets this far counts as run.
            return true;
        };
        s.show_picker = [this](QuorvantApp&, quorvant_ui::platform::pickers::Waiting r) {
            shown.push_back(std::move(r));
        };
        app = std::make_unique<QuorvantApp>(std::move(s));
    }
    void open(const std::string& bytes) {
        auto r = app->open_bytes_with_focus("doc.pdf", bytes_of(bytes), true);
        // ASSERT leaves just this function: the test that called it goes on, with the failure
        // recorded.
        ASSERT_TRUE(r) << r.error();
    }
    std::string toast() const { return app->toast.value_or(""); }
    // Looks at the first tab, so a document must be open.
    const quorvant_engine::document::Document& doc() const { return *app->tab_document(0); }
    // The label of the newest undo step, or an empty string when there is none.
    std::string last_undo() const {
        const auto& undo = doc().editor->undo;
        return undo.empty() ? std::string() : undo.back().label.text;
    }
};

TEST(RunCommand, DocumentToolWithoutDocumentAsksForAFileFirst) {
    Bare b;
    b.app->run_command("comment.note");
    // The command itself is held back: without a document there is nothing to put a note on.
    EXPECT_TRUE(b.handled.empty());
    EXPECT_TRUE(b.app->user_opened);
    ASSERT_EQ(b.shown.size(), 1u);
    const auto& o = b.shown.front().ask;
    // The title is the tool's label, so the user sees what the file is wanted for.
    EXPECT_EQ(o.title, "Add a sticky note");
    ASSERT_EQ(o.filters.size(), 2u);
    EXPECT_EQ(o.filters[0].first, "PDF");
    EXPECT_EQ(o.filters[0].second, std::vector<std::string>{"pdf"});
    EXPECT_EQ(o.filters[1].first, "Images and text (converted to PDF)");
    EXPECT_EQ(o.filters[1].second.size(), 12u);
    EXPECT_FALSE(b.app->toast);

    // A second one waits behind the first and says so.
    b.app->run_command("page.rotate");
    EXPECT_EQ(b.toast(), "Another file dialog is still open. This one will open when it closes.");
    // The second request was not passed on to the picker but is kept in the app's own queue.
    EXPECT_EQ(b.shown.size(), 1u);
    EXPECT_EQ(b.app->pickers.waiting.size(), 1u);

    // A label ending in "…" loses it in the title.
    Bare c;
    // Inserting from a file counts as built here: its stand-in would answer at once instead.
    c.app->services().commands.insert_from_file_at = [](QuorvantApp&, std::optional<std::uint64_t>) {};
    // Taking the slot by hand sends the request straight to the queue, where its title can be
    // read.
    c.app->pickers.showing->store(true);
    c.app->run_command("page.insert");
    ASSERT_EQ(c.app->pickers.waiting.size(), 1u);
    // Checked before the next line reads it, since a dialog may have no title.
    ASSERT_TRUE(c.app->pickers.waiting.front().ask.title);
    EXPECT_FALSE(c.app->pickers.waiting.front().ask.title->ends_with("\u2026"));
    EXPECT_EQ(c.toast(), "Another file dialog is still open. This one will open when it closes.");
}

TEST(RunCommand, Routing) {
    // One command, whether a document is open, and where it ends up: at the handler, in a toast,
    // or both of them left alone.
    struct Row {
        std::string_view id;
        bool document_open;
        bool runs;           // reaches the executor's handler
        std::string toast;   // expected toast ("" none)
    };
    const std::vector<Row> rows = {
        {"file.open", false, true, ""},
        {"edit.undo", false, false, "Nothing to undo"},  // executor's own message
        {"comment.note", true, true, ""},
        {"page.rotate", true, true, ""},
        {"no.such.command", false, false, "`no.such.command` is not available yet"},
        // A tool the catalogue lists is named by its label, never by a milestone or its id.
        {"export.xlsx", false, false, "Spreadsheet (.xlsx) isn't available yet"},
        {"ai.summary", true, false, "Summarize needs an AI provider (off by default)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.id));
        // A new app per row, so that no toast, tab or recorded command carries over.
        Bare b;
        if (r.document_open) b.open(outlined_pdf());
        // Opening a document may leave a message of its own, which would be mistaken for the
        // command's.
        b.app->toast.reset();
        b.app->run_command(r.id);
        EXPECT_EQ(!b.handled.empty(), r.runs);
        // No row may ask for a file. For export.xlsx, run here without a document, this means that
        // a tool not yet available says so before anyone has to choose a file.
        EXPECT_TRUE(b.shown.empty());
        EXPECT_EQ(b.toast(), r.toast);
    }
}

TEST(Modes, SwitchModeSetsToolsPanelsAndReadStashesTheRightPanel) {
    Bare b;
    b.open(outlined_pdf());
    auto& app = *b.app;
    // These three values are the opposite of what the switch to Edit and then to Read should
    // leave, so each change can be seen.
    app.right_panel = RightPanel::Bookmarks;
    app.all_tools_expanded = true;
    app.docs[0].organize = true;

    app.switch_mode(Mode::Edit, true);
    EXPECT_EQ(app.tool.kind, ActiveTool::Kind::EditText);
    EXPECT_EQ(app.left_panel, LeftPanel::of_tool("edit"));
    // Entering Edit folds the tool list and leaves the page organizer, because the text tool needs
    // the page view.
    EXPECT_FALSE(app.all_tools_expanded);
    EXPECT_FALSE(app.docs[0].organize);

    // Leaving Edit puts the in-place text edit down and applies what it finished.
    app.docs[0].edit_text->open = quorvant_ui::tools::edit_text_ui::LineEditor{};
    app.switch_mode(Mode::Read, true);
    EXPECT_EQ(app.tool.kind, ActiveTool::Kind::Select);
    EXPECT_FALSE(app.docs[0].edit_text->open);
    EXPECT_EQ(app.left_panel, LeftPanel::all_tools());
    EXPECT_FALSE(app.right_panel);
    // Read hides the right panel but keeps its name here, so that leaving Read can bring it back.
    EXPECT_EQ(app.right_before_read, RightPanel(RightPanel::Bookmarks));

    // Back from Read: the panel open before it returns.
    app.switch_mode(Mode::Edit, false);
    EXPECT_EQ(app.right_panel, RightPanel(RightPanel::Bookmarks));
    // The stash is used up once the panel is back, so it cannot reopen a panel at some later
    // switch.
    EXPECT_FALSE(app.right_before_read);
    // The second argument decides whether the mode sets its tool and left panel. With false the
    // left panel stays as Read had left it.
    EXPECT_EQ(app.left_panel, LeftPanel::all_tools());  // not applied

    struct Row {
        Mode mode;
        LeftPanel left;
    };
    for (const Row& r : {Row{Mode::Convert, LeftPanel::of_tool("export")},
                         Row{Mode::Sign, LeftPanel::of_tool("fill_sign")},
                         Row{Mode::AllTools, LeftPanel::all_tools()}}) {
        // Hand is the tool of none of these modes and the panel starts closed, so a wrong change
        // of the one or a missing change of the other shows up.
        app.tool = ActiveTool{ActiveTool::Kind::Hand, 0};
        app.left_panel_open = false;
        app.switch_mode(r.mode, true);
        EXPECT_EQ(app.left_panel, r.left);
        EXPECT_TRUE(app.left_panel_open);
        EXPECT_EQ(app.tool.kind, ActiveTool::Kind::Hand);  // only Edit and Read change it
    }

    // Choosing a panel in Read mode forgets the stashed one.
    app.switch_mode(Mode::Read, false);
    app.choose_right_panel(RightPanel::Pages);
    app.switch_mode(Mode::AllTools, false);
    // Bookmarks was open when Read began. Had its stash survived the choice of Pages, it would be
    // put back here.
    EXPECT_EQ(app.right_panel, RightPanel(RightPanel::Pages));
}

TEST(Modes, PuttingDownTheTextEditAppliesTheFinishedEdit) {
    Bare b;
    b.open(edit_text_test::paragraph_pdf(1, {"Hello world"}));
    b.app->tool = ActiveTool{ActiveTool::Kind::EditText, 0};
    quorvant_ui::tools::edit_text_ui::LineEditor editor;
    // An edit is recognised by comparing the two texts: base_text is the line as found, text the
    // line as typed.
    editor.base_text = "Hello world";
    editor.text = "Hello there world";
    b.app->docs[0].edit_text->open = editor;
    b.app->put_down_edit_text();
    EXPECT_EQ(b.app->tool.kind, ActiveTool::Kind::Select);
    EXPECT_FALSE(b.app->docs[0].edit_text->open);
    EXPECT_TRUE(b.doc().modified);
    // The finished edit went through the normal edit path, so it can be undone.
    EXPECT_EQ(b.last_undo(), "Edit text");

    // An editor put down unchanged makes no edit.
    b.app->docs[0].edit_text->open = quorvant_ui::tools::edit_text_ui::LineEditor{};
    b.app->put_down_edit_text();
    // Still the one step from the first edit: an editor whose two texts agree must not add an
    // empty undo step.
    EXPECT_EQ(b.doc().editor->undo.size(), 1u);
}

TEST(Panels, ChooseAndToggleRememberTheUsersChoice) {
    Bare b;
    auto& app = *b.app;
    // What the user does, then the panel that should be open and the two remembered "closed by the
    // user" flags after it.
    struct Step {
        std::string_view what;
        std::optional<RightPanel> open;
        bool right_closed, comments_closed;
    };
    // Turns a step's name into the call it stands for, so that the table below reads as a sequence
    // of user actions.
    auto run = [&](std::string_view what) {
        if (what == "comments") app.choose_right_panel(RightPanel::Comments);
        if (what == "tags") app.choose_right_panel(RightPanel::Tags);
        if (what == "none") app.choose_right_panel(std::nullopt);
        if (what == "toggle") app.toggle_side_panel();
    };
    // The steps build on one another, so their order matters. Closing Comments sets both flags,
    // and the toggle reopens it and clears them. Closing Tags sets the general flag alone, because
    // the flag for comments is about that panel. The last toggle brings back Tags, the panel
    // chosen most recently.
    const std::vector<Step> steps = {
        {"comments", RightPanel::Comments, false, false},
        {"none", std::nullopt, true, true},
        {"toggle", RightPanel::Comments, false, false},
        {"tags", RightPanel::Tags, false, false},
        {"toggle", std::nullopt, true, false},
        {"none", std::nullopt, true, false},  // nothing open: nothing changes
        {"toggle", RightPanel::Tags, false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.what));
        run(s.what);
        EXPECT_EQ(app.right_panel, s.open);
        EXPECT_EQ(app.right_panel_closed, s.right_closed);
        EXPECT_EQ(app.comments_panel_closed, s.comments_closed);
    }
    // The choice is remembered apart from what is open, which is how a toggle knows what to
    // reopen.
    EXPECT_EQ(app.right_choice, RightPanel(RightPanel::Tags));
}

TEST(Panels, SelectToolAndExpandAllTools) {
    Bare b;
    b.open(outlined_pdf());
    auto& app = *b.app;
    app.all_tools_expanded = true;
    app.left_panel_open = false;
    app.select_tool("organize");
    EXPECT_EQ(app.left_panel, LeftPanel::of_tool("organize"));
    EXPECT_TRUE(app.left_panel_open);
    EXPECT_FALSE(app.all_tools_expanded);
    // "organize" also turns on the page organizer of the active document, and choosing another
    // tool turns it off again.
    EXPECT_TRUE(app.docs[0].organize);
    app.select_tool("edit");
    EXPECT_FALSE(app.docs[0].organize);

    app.switch_mode(Mode::Sign, true);
    // Called from Sign mode, so that the change of mode can be seen as well.
    app.expand_all_tools();
    EXPECT_EQ(app.mode, Mode(Mode::AllTools));
    EXPECT_TRUE(app.all_tools_expanded);
    EXPECT_EQ(app.left_panel, LeftPanel::of_tool("fill_sign"));  // switched without applying
    // The list remembers which document it was opened over, and that a tab was active at the time.
    EXPECT_TRUE(app.all_tools_anchor.tab_active);
    EXPECT_EQ(app.all_tools_anchor.doc, app.docs[0].doc);
}

TEST(Bookmarks, EachActionIsOneEdit) {
    using K = BmAction::Kind;
    using quorvant_ui::app::bookmark_edit;
    using Path = std::vector<std::uint64_t>;
    // Page 4 with its left and top position: where a new bookmark is to point.
    const quorvant_ui::app::BookmarkTarget at{4, 10.0, 700.0};
    // The fixed arguments are 3 top-level entries, page 6 as the current page and the target
    // above. The two pages differ, so a mix-up between adding and setting a destination would
    // show.
    auto edit = [&](BmAction a) { return bookmark_edit(a, 3, 6, at); };
    // For actions that should become a move: an empty result means no edit. Any other kind of edit
    // makes std::get throw and fails the test.
    auto move = [&](BmAction a) -> std::optional<e::MoveBookmark> {
        auto m = edit(std::move(a));
        if (!m) return std::nullopt;
        EXPECT_EQ(m->label().text, "Move bookmark");
        return std::get<e::MoveBookmark>(m->value);
    };

    auto add = edit(BmAction::of(K::Add));
    ASSERT_TRUE(add);
    EXPECT_EQ(add->label().text, "Add bookmark");
    const auto& a = std::get<e::AddBookmark>(add->value);
    EXPECT_EQ(a.parent, Path{});
    EXPECT_EQ(a.position, 3u);  // after the three top-level entries
    EXPECT_EQ(a.title, "Untitled");
    EXPECT_EQ(a.page, 4u);
    EXPECT_EQ(a.left, 10.0);
    EXPECT_EQ(a.top, 700.0);

    // Starting to rename changes the panel and not the document, so there is no edit for it.
    EXPECT_FALSE(edit(BmAction::of(K::StartRename, {1})));
    auto rename = BmAction::of(K::Rename, {0, 2});
    rename.title = "New";
    auto r = edit(rename);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->label().text, "Rename bookmark");
    EXPECT_EQ(std::get<e::RenameBookmark>(r->value).path, (Path{0, 2}));
    EXPECT_EQ(std::get<e::RenameBookmark>(r->value).title, "New");

    auto set_page = edit(BmAction::of(K::SetPage, {1}));
    EXPECT_EQ(set_page->label().text, "Set bookmark destination");
    // Page 6 is the current page; the target's page 4 is used for adding.
    EXPECT_EQ(std::get<e::SetBookmarkDestination>(set_page->value).page, 6u);
    auto style = BmAction::of(K::SetStyle, {1});
    style.bold = true;
    auto st = edit(style);
    EXPECT_EQ(st->label().text, "Style");
    EXPECT_EQ(std::get<e::SetBookmarkStyle>(st->value).bold, std::optional<bool>(true));
    // Italic was not mentioned in the action and stays unset, which is different from switching it
    // off.
    EXPECT_EQ(std::get<e::SetBookmarkStyle>(st->value).italic, std::nullopt);
    auto colour = BmAction::of(K::SetColor, {1});
    colour.colour = std::array<double, 3>{1, 0, 0};
    auto co = edit(colour);
    EXPECT_EQ(co->label().text, "Colour");
    EXPECT_EQ(std::get<e::SetBookmarkColour>(co->value).colour, colour.colour);
    EXPECT_EQ(edit(BmAction::of(K::Delete, {2}))->label().text, "Delete bookmark");
    EXPECT_EQ(edit(BmAction::of(K::FromStructure))->label().text,
              "New bookmarks from structure");

    // A move as it is asked for and the parent and position it should give.
    struct Row {
        K kind;
        Path path;
        std::optional<Path> parent;  // none: no edit
        std::uint64_t position = 0;
    };
    // The largest value stands for "after the last child", so an indent need not know how many
    // children the new parent has.
    constexpr auto kLast = std::numeric_limits<std::uint64_t>::max();
    // Moving keeps the parent and changes the last index by one; the first entry stays at 0.
    // Indenting goes under the sibling before: {1, 2} becomes a child of {1, 1}, and a first child
    // has no such sibling. Outdenting goes right after the old parent: {0, 4, 1} leaves {0, 4} and
    // lands under {0} at 5. A top-level entry has no parent to leave.
    const std::vector<Row> rows = {
        {K::MoveUp, {2}, Path{}, 1},        {K::MoveUp, {0}, Path{}, 0},
        {K::MoveUp, {1, 3}, Path{1}, 2},    {K::MoveDown, {0}, Path{}, 1},
        {K::MoveDown, {1, 3}, Path{1}, 4},  {K::Indent, {2}, Path{1}, kLast},
        {K::Indent, {1, 2}, Path{1, 1}, kLast}, {K::Indent, {0}, std::nullopt},
        {K::Indent, {1, 0}, std::nullopt},  {K::Outdent, {1, 0}, Path{}, 2},
        {K::Outdent, {0, 4, 1}, Path{0}, 5}, {K::Outdent, {2}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(row.kind) << " at "
                                        << testing::PrintToString(row.path));
        auto m = move(BmAction::of(row.kind, row.path));
        // ASSERT, because the checks below read both the move and the expected parent.
        ASSERT_EQ(m.has_value(), row.parent.has_value());
        if (!m) continue;
        EXPECT_EQ(m->path, row.path);
        EXPECT_EQ(m->new_parent, *row.parent);
        EXPECT_EQ(m->position, row.position);
    }
}

TEST(Bookmarks, FromStructureRunsOnTheDocumentsWorker) {
    QV_REQUIRE_CORPUS();
    using K = BmAction::Kind;
    FrameServices s;
    ui_test::with_built_surfaces(s);
    // Work handed to the worker is kept here until the test runs it, which makes the time before
    // it is done observable. It is declared before the app that refers to it, so it is destroyed
    // later.
    std::vector<std::function<void()>> held;
    s.run_doc_job = [&held](std::function<void()> work) { held.push_back(std::move(work)); };
    QuorvantApp app(std::move(s));
    const auto bytes = quorvant_testkit::read_file((quorvant_testkit::corpus_dir() / "pdfjs/issue12706.pdf").string());
    ASSERT_TRUE(app.open_bytes_with_focus("tagged.pdf", bytes_of(bytes), true));
    // Top-level titles read from the document itself, not from what the panel shows.
    const auto titles = [&app] {
        std::vector<std::string> out;
        for (const auto& item : quorvant_organize::outline::list(app.tab_document(0)->editor->doc, 0, 0,
                                                                 std::numeric_limits<std::uint64_t>::max())
                                    .second)
            out.push_back(item.title);
        return out;
    };
    const auto before = titles();

    app.bookmark_action(BmAction::of(K::FromStructure));
    // The pane opens at once; the edit waits on the document's worker.
    EXPECT_EQ(app.right_panel, RightPanel(RightPanel::Bookmarks));
    ASSERT_EQ(app.doc_jobs.size(), 1u);
    EXPECT_EQ(app.doc_jobs.front().kind, quorvant_ui::app::DocJobKind::BookmarksFromStructure);
    // Queued but not run: the outline must be untouched up to this point.
    EXPECT_EQ(titles(), before);
    ASSERT_EQ(held.size(), 1u);
    // Empties the list before the work runs, so anything the work might queue goes into a fresh
    // list.
    std::exchange(held, {}).front()();
    quorvant_toolkit::Context ctx;
    // Running the work is not enough: this step collects the finished job and removes it from the
    // queue.
    app.doc_jobs_step(ctx);
    EXPECT_TRUE(app.doc_jobs.empty());
    const auto after = titles();
    // The outline grows by one top-level entry, placed first, and the ones that were there stay.
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.front(), "Untitled");
    EXPECT_EQ(app.tab_document(0)->editor->undo.back().label.text, "New bookmarks from structure");
}

TEST(Bookmarks, ActionsReachTheActiveDocumentOnly) {
    using K = BmAction::Kind;
    Bare b;
    b.open(outlined_pdf());
    auto& app = *b.app;
    // There is no entry 7. Starting to rename just notes the path and an empty text; whether the
    // bookmark exists matters when the rename is applied.
    app.bookmark_action(BmAction::of(K::StartRename, {7}));
    EXPECT_EQ(app.bookmark_rename, (std::pair{std::vector<std::uint64_t>{7}, std::string()}));

    // Each action is one edit through apply_edit, one undo step on the outline itself.
    auto top_titles = [&b] {
        std::vector<std::string> out;
        for (const auto& item : quorvant_organize::outline::list(
                 b.doc().editor->doc, 0, 0, std::numeric_limits<std::uint64_t>::max())
                 .second)
            out.push_back(item.title);
        return out;
    };
    app.toast.reset();
    app.bookmark_action(BmAction::of(K::Delete, {0}));
    EXPECT_FALSE(app.toast) << b.toast();
    EXPECT_EQ(b.last_undo(), "Delete bookmark");
    // A is gone together with its children: neither A1 nor A2 has moved up to the top level.
    EXPECT_EQ(top_titles(), (std::vector<std::string>{"B", "C"}));

    // A refused edit is reported under its label and changes nothing.
    auto rename = BmAction::of(K::Rename, {7});
    rename.title = "X";
    app.bookmark_action(rename);
    EXPECT_EQ(b.toast(), "Rename bookmark failed: there is no bookmark at [7]");
    // The newest undo step is still the deletion, so the refused rename left none behind.
    EXPECT_EQ(b.last_undo(), "Delete bookmark");

    // "Add" puts an untitled bookmark at the end of the top level the panel shows and starts
    // renaming it there.
    app.bookmark_rename.reset();
    // Closed first, so that the action has to open the panel itself.
    app.right_panel.reset();
    app.bookmark_action(BmAction::of(K::Add));
    EXPECT_EQ(b.last_undo(), "Add bookmark");
    ASSERT_TRUE(app.bookmark_rename);
    // A path of one index lies at the top level, and that index must lead to the new entry in the
    // list just read.
    ASSERT_EQ(app.bookmark_rename->first.size(), 1u);
    EXPECT_EQ(top_titles().at(app.bookmark_rename->first[0]), "Untitled");
    EXPECT_EQ(app.right_panel, RightPanel(RightPanel::Bookmarks));

    // "From structure" opens the panel even when the document has no tagged headings.
    app.right_panel.reset();
    app.bookmark_action(BmAction::of(K::FromStructure));
    EXPECT_EQ(b.toast(), "New bookmarks from structure failed: this document has no tagged "
                         "headings to make bookmarks from");
    EXPECT_EQ(app.right_panel, RightPanel(RightPanel::Bookmarks));

    // Without an active tab every action is dropped.
    app.active.reset();
    app.toast.reset();
    app.right_panel.reset();
    app.bookmark_action(BmAction::of(K::FromStructure));
    app.bookmark_action(BmAction::of(K::StartRename, {0}));
    EXPECT_FALSE(app.toast);
    // Even the panel stays closed, although this action opened it above before its edit was
    // refused.
    EXPECT_FALSE(app.right_panel);
}

}  // namespace

}  // namespace shell_test
