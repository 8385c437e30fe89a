// The Tools pane drawn by the side panels: the compact list of groups, each group's detail with
// its rows handing their commands to the application, and the pane's header buttons.

#include "panels_fixture.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"

#include <algorithm>
#include <functional>
#include <cstdlib>

#include "quorvant_engine/catalog.hpp"
#include "quorvant_engine/commands.hpp"
#include "quorvant_ui/app/readiness.hpp"

namespace panels_test {

namespace tools_pane_test {

namespace {

namespace catalog = quorvant_engine::catalog;
using quorvant_ui::state::LeftPanel;
using quorvant_ui::state::Mode;
using qt::Role;

constexpr qt::Vec2 kTall{1100, 2400};

// A click lands in the pass after it was given; its effects show in the pass after that.
void click(qt::Harness& h, Role role, std::string_view label) {
    h.click_node(role, label);
    h.step();
    h.step();
}

// The rail draws before the pane and shares a few labels with it: the pane's button is the
// last one of the label.
void click_row(qt::Harness& h, std::string_view label) {
    const qt::AccessNode* last = nullptr;
    for (const qt::AccessNode* n : h.tree().find_by_label(label)) {
        if (n->role == Role::Button) last = n;
    }
    ASSERT_NE(last, nullptr) << label;
    const qt::Vec2 at = last->bounds.center();  // the node lives only until the next pass
    // The pointer leaves first, so that no tooltip of the row above covers this one.
    h.move_to({1, 1});
    h.step();
    h.click(at);
    h.step();
    h.step();
}

bool has(const qt::Harness& h, Role role, std::string_view label) {
    return h.tree().find(role, label) != nullptr;
}

TEST(ToolsPane, CompactListShowsFourteenGroupsThenAll) {
    Panels p;
    p.open("a.pdf");
    Frame f(p, kTall);
    f.h.step();
    const auto groups = catalog::groups();
    ASSERT_EQ(groups.size(), 23u);
    EXPECT_TRUE(has(f.h, Role::Link, "View more"));
    for (std::size_t i = 0; i < groups.size(); ++i) {
        SCOPED_TRACE(groups[i].id);
        EXPECT_EQ(has(f.h, Role::Button, groups[i].title), i < 14);
    }
    click(f.h, Role::Link, "View more");
    EXPECT_TRUE(p.app->more_tools_shown);
    EXPECT_TRUE(has(f.h, Role::Link, "View less"));
    for (const auto& g : groups) EXPECT_TRUE(has(f.h, Role::Button, g.title)) << g.id;
}

// In a short window the whole list of groups overflows its scroll area: every row keeps its
// button in the tree, a row out of view paints nothing inside its bounds, and scrolled into view
// it paints there; the row under the pointer still shows its tooltip.
TEST(ToolsPane, RowsOutOfTheListsViewPaintNothingUntilScrolledIn) {
    Panels p;
    p.open("a.pdf");
    p.app->more_tools_shown = true;
    Frame f(p, {1100, 420});
    f.h.step();
    const auto groups = catalog::groups();
    const auto painted_in = [&](qt::Rect r) {
        std::size_t n = 0;
        for (const qt::Vertex& v : f.h.output().primitives.vertices) n += r.contains(v.pos);
        return n;
    };
    const qt::Rect first = f.h.get(Role::Button, groups.front().title).bounds;
    const std::string_view last_title = groups.back().title;
    const qt::Rect last = f.h.get(Role::Button, last_title).bounds;
    for (const auto& g : groups) EXPECT_TRUE(has(f.h, Role::Button, g.title)) << g.id;
    ASSERT_GT(last.min.y, 420.0f);  // below the window: out of the list's view
    f.h.step();
    EXPECT_GT(painted_in(first), 4u);
    EXPECT_EQ(painted_in(last), 0u);

    // Scrolled to the end, the last row paints inside its own bounds.
    for (int i = 0; i < 40; ++i) {
        f.h.move_to(first.center());
        f.h.wheel({0, -5});
        f.h.step();
    }
    f.h.step();
    const qt::Rect shown = f.h.get(Role::Button, last_title).bounds;
    ASSERT_LT(shown.max.y, 420.0f);
    f.h.step();
    EXPECT_GT(painted_in(shown), 4u);

    // Resting on it shows its tooltip, the group's state.
    f.h.move_to(shown.center());
    for (int i = 0; i < 120; ++i) f.h.step();
    const auto tips = f.h.tree().find_all(Role::Tooltip);
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_FALSE(tips[0]->label.empty());
}

// Every group opens from the list, and every row it shows hands its own command to the app
// (a row with several commands opens its menu instead).
TEST(ToolsPane, EveryGroupOpensAndEveryRowRunsItsCommand) {
    Panels p;
    p.open("a.pdf");
    QuorvantApp& app = *p.app;
    app.more_tools_shown = true;
    Frame f(p, kTall);
    for (const catalog::ToolGroup& g : catalog::groups()) {
        SCOPED_TRACE(g.id);
        app.left_panel = LeftPanel::all_tools();
        app.mode = Mode::AllTools;
        p.view().organize = false;
        f.h.step();
        click(f.h, Role::Button, g.title);
        ASSERT_EQ(app.left_panel, LeftPanel::of_tool(g.id));
        EXPECT_TRUE(app.left_panel_open);
        EXPECT_EQ(p.view().organize, g.id == "organize");
        if (g.id == "organize") {
            // The organizer's own panel replaces the detail.
            EXPECT_TRUE(has(f.h, Role::TextField, "Selected pages"));
            continue;
        }
        ASSERT_TRUE(has(f.h, Role::Button, "Back to all tools"));
        // The Edit panel has rows of its own (edit_panel_test.cpp).
        if (g.id == "edit") continue;
        const bool own_panel = g.id == "measure" || g.id == "stamp";
        for (const catalog::ToolSection& s : g.sections) {
            for (const catalog::ToolItem& item : s.items) {
                SCOPED_TRACE(item.command);
                const bool signature = g.id == "fill_sign" &&
                                       (item.command.starts_with("sign.fill.signature") ||
                                        item.command.starts_with("sign.fill.initials"));
                if (own_panel || signature) {
                    // The measurement panel draws the tools in a row of its own, not as rows.
                    if (g.id != "measure") {
                        EXPECT_FALSE(has(f.h, Role::Button, item.label));
                    }
                    continue;
                }
                ASSERT_TRUE(has(f.h, Role::Button, item.label));
                p.calls.clear();
                app.toast.reset();
                click_row(f.h, item.label);
                if (!item.variants.empty()) {
                    EXPECT_TRUE(p.calls.empty());
                    EXPECT_FALSE(app.toast);
                    f.h.key(qt::Key::Escape);
                    f.h.step();
                    continue;
                }
                const auto* spec = quorvant_engine::commands::command(item.command);
                const bool ready = quorvant_ui::app::readiness(app, item.command) ==
                                   quorvant_ui::app::Readiness::Ready;
                if (spec && ready && app.command_enabled(*spec)) {
                    EXPECT_EQ(p.calls, std::vector<std::string>{"command " + std::string(item.command)});
                } else {
                    // Tools not built yet and disabled ones explain themselves instead of
                    // running.
                    EXPECT_TRUE(p.calls.empty());
                    EXPECT_TRUE(app.toast);
                }
                app.left_panel = LeftPanel::of_tool(g.id);  // a command may have moved the pane
                p.view().organize = false;
                f.h.step();
            }
        }
        if (g.id == "fill_sign") {
            EXPECT_FALSE(f.h.tree().find_by_label("SIGN YOURSELF").empty());
        }
    }
}

TEST(ToolsPane, HeaderButtonsAndStaleIds) {
    Panels p;
    p.open("a.pdf");
    QuorvantApp& app = *p.app;
    Frame f(p, kTall);
    struct Row {
        const char* name;
        LeftPanel start;
        Mode mode;
        const char* button;
        LeftPanel after;
        Mode mode_after;
        bool open_after, expanded_after;
    };
    const Row rows[] = {
        {"back from a detail goes to the list and the All tools mode", LeftPanel::of_tool("protect"),
         Mode::Convert, "Back to all tools", LeftPanel::all_tools(), Mode::AllTools, true, false},
        {"close from a detail hides the pane", LeftPanel::of_tool("protect"), Mode::Edit,
         "Close panel", LeftPanel::of_tool("protect"), Mode::Edit, false, false},
        {"close from the list hides the pane", LeftPanel::all_tools(), Mode::AllTools, "Close panel",
         LeftPanel::all_tools(), Mode::AllTools, false, false},
        {"expand shows the full-window list", LeftPanel::all_tools(), Mode::AllTools,
         "Expand all tools", LeftPanel::all_tools(), Mode::AllTools, true, true},
        {"expand from another mode switches to All tools", LeftPanel::all_tools(), Mode::Sign,
         "Expand all tools", LeftPanel::all_tools(), Mode::AllTools, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        app.left_panel = row.start;
        app.mode = row.mode;
        app.left_panel_open = true;
        app.all_tools_expanded = false;
        f.h.step();
        click(f.h, Role::Button, row.button);
        EXPECT_EQ(app.left_panel, row.after);
        EXPECT_EQ(app.mode, row.mode_after);
        EXPECT_EQ(app.left_panel_open, row.open_after);
        EXPECT_EQ(app.all_tools_expanded, row.expanded_after);
    }
    // A group the catalogue lacks gives way to the list without a message.
    app.left_panel_open = true;
    app.all_tools_expanded = false;
    app.mode = Mode::AllTools;
    app.toast.reset();
    app.left_panel = LeftPanel::of_tool("no-such-group");
    f.h.step();
    EXPECT_EQ(app.left_panel, LeftPanel::all_tools());
    EXPECT_FALSE(app.toast);
    f.h.step();
    EXPECT_TRUE(has(f.h, Role::Button, "Expand all tools"));
}

// A group with tools that don't work yet says which ones do; one whose tools all work says
// nothing. No milestone is named.
TEST(ToolsPane, GroupWithToolsNotReadyShowsTheNotice) {
    Panels p;
    p.open("a.pdf");
    QuorvantApp& app = *p.app;
    Frame f(p, kTall);
    app.left_panel = LeftPanel::of_tool("protect");
    f.h.step();
    EXPECT_FALSE(f.h.tree().find_by_label("Items marked Not yet don't work yet; the others do.").empty());
    // The first group (the Edit panel aside) whose every tool works.
    const catalog::ToolGroup* all_ready = nullptr;
    for (const catalog::ToolGroup& g : catalog::groups()) {
        bool every = g.id != "edit";
        for (const auto& section : g.sections)
            for (const auto& item : section.items)
                every = every && quorvant_ui::app::readiness(app, item.command) ==
                                     quorvant_ui::app::Readiness::Ready;
        if (every && !all_ready) all_ready = &g;
    }
    ASSERT_NE(all_ready, nullptr);
    SCOPED_TRACE(all_ready->id);
    app.left_panel = LeftPanel::of_tool(all_ready->id);
    f.h.step();
    f.h.step();
    EXPECT_TRUE(f.h.tree().find_by_label("Items marked Not yet don't work yet; the others do.").empty());
}

TEST(ToolsPane, RedactionMarksBarWithoutMarksIsGreyed) {
    Panels p;
    p.open("a.pdf");
    QuorvantApp& app = *p.app;
    Frame f(p, kTall);
    app.left_panel = LeftPanel::of_tool("redact");
    f.h.step();
    EXPECT_FALSE(has(f.h, Role::Label, "1 mark"));
    EXPECT_TRUE(f.h.get(Role::Button, "Redact all").disabled);
    EXPECT_TRUE(f.h.get(Role::Button, "Clear all").disabled);
    p.calls.clear();
    click(f.h, Role::Button, "Redact all");
    EXPECT_TRUE(p.calls.empty());
}

// One Redact annotation on the first of two pages, written by hand without a cross-reference
// table and put into shape by qpdf, as a file from another program would come.
std::string one_redaction_pdf(const quorvant_testkit::TempDir& dir) {
    const std::string raw =
        "%PDF-1.7\n"
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R] >> endobj\n"
        "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n"
        "5 0 obj << /Type /Annot /Subtype /Redact /Rect [72 700 300 720] /P 3 0 R >> endobj\n"
        "trailer << /Root 1 0 R >>\n%%EOF\n";
    quorvant_testkit::write_file(dir.file("hand.pdf"), raw);
    const auto r = quorvant_testkit::run_tool({"qpdf", dir.file("hand.pdf"), dir.file("mark.pdf")});
    // qpdf rebuilds the missing table and says so (exit 3: warnings).
    EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 3) << r.exit_code;
    return quorvant_testkit::read_file(dir.file("mark.pdf"));
}

TEST(ToolsPane, RedactionMarksBarCountsAMarkAndRedactAllRunsOnce) {
    if (!quorvant_testkit::tool_exists("qpdf")) {
        if (std::getenv("CI")) FAIL() << "qpdf missing (run scripts/setup)";
        GTEST_SKIP() << "qpdf not installed";
    }
    quorvant_testkit::TempDir dir;
    Panels p;
    auto r = p.app->open_bytes_with_focus("mark.pdf", bytes_of(one_redaction_pdf(dir)), true);
    ASSERT_TRUE(r) << r.error();
    QuorvantApp& app = *p.app;
    Frame f(p, kTall);
    app.left_panel = LeftPanel::of_tool("redact");
    f.h.step();
    EXPECT_TRUE(has(f.h, Role::Label, "1 mark"));
    EXPECT_FALSE(f.h.get(Role::Button, "Redact all").disabled);
    EXPECT_FALSE(f.h.get(Role::Button, "Clear all").disabled);
    p.calls.clear();
    // The pointer comes in from the corner first, as in the other row clicks.
    f.h.move_to({1, 1});
    f.h.step();
    click(f.h, Role::Button, "Redact all");
    std::vector<std::string> commands;
    for (const std::string& c : p.calls) {
        if (c.starts_with("command ")) commands.push_back(c);
    }
    EXPECT_EQ(commands, std::vector<std::string>{"command redact.apply"});
}

// The organizer's group stays only while its grid shows: closed elsewhere, the pane falls back
// to the mode's home group (Read mode shows no Tools pane, so it falls back once one shows).
TEST(ToolsPane, OrganizeGroupFallsBackWhenTheGridCloses) {
    Panels p;
    p.open("a.pdf");
    QuorvantApp& app = *p.app;
    Frame f(p, kTall);
    struct Row {
        Mode mode;
        LeftPanel home;
    };
    const Row rows[] = {
        {Mode::AllTools, LeftPanel::all_tools()},
        {Mode::Edit, LeftPanel::of_tool("edit")},
        {Mode::Convert, LeftPanel::of_tool("export")},
        {Mode::Sign, LeftPanel::of_tool("fill_sign")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.mode));
        app.mode = row.mode;
        app.left_panel_open = true;
        app.left_panel = LeftPanel::of_tool("organize");
        p.view().organize = true;
        f.h.step();
        EXPECT_EQ(app.left_panel, LeftPanel::of_tool("organize"));
        p.view().organize = false;  // closed from the grid's own toolbar
        f.h.step();
        EXPECT_EQ(app.left_panel, row.home);
    }
}

// "Back to all tools" finishes an open paragraph editor: one edit lands in the undo history when
// the paragraph changed, none when it reads as it started; on a real file of the corpus.
TEST(ToolsPane, BackToAllToolsAppliesOnlyAChangedParagraph) {
    using quorvant_ui::tools::edit_text_ui::LineEditor;
    struct Row {
        const char* name;
        std::function<void(LineEditor&)> change;
        std::size_t added;
    };
    const Row rows[] = {
        {"changed", [](LineEditor& e) { e.text += " and more"; }, 1},
        {"restyled", [](LineEditor& e) { e.format.size += 2; }, 1},
        {"as it started", [](LineEditor&) {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Panels p;
        p.open_corpus("qpdf/form-document-defaults.pdf");
        QuorvantApp& app = *p.app;
        const auto* doc = app.tab_document(*app.active);
        ASSERT_TRUE(doc && doc->editor);
        const std::size_t before = doc->editor->undo.size();
        // An editor on the page's first paragraph ("Where's my form?").
        quorvant_ui::tools::edit_text_ui::EditTextView state;
        const auto& blocks =
            quorvant_ui::tools::edit_text_ui::page_blocks(state, *doc, app.session.services(), 0);
        ASSERT_FALSE(blocks.empty());
        quorvant_ui::tools::edit_text_ui::PageContext pc;
        pc.document = doc;
        pc.services = &app.session.services();
        const std::vector<quorvant_ui::tools::edit_text_ui::Box4> rects(blocks.size());
        quorvant_ui::tools::edit_text_ui::open_editor(pc, blocks, rects, 0, state);
        ASSERT_TRUE(state.open);
        row.change(*state.open);
        app.mode = Mode::Edit;
        app.left_panel = LeftPanel::of_tool("protect");
        app.tool = quorvant_ui::state::ActiveTool{quorvant_ui::state::ActiveTool::Kind::EditText, 0};
        p.view().edit_text->open = std::move(state.open);
        Frame f(p, kTall);
        f.h.step();
        click(f.h, Role::Button, "Back to all tools");
        EXPECT_EQ(app.left_panel, LeftPanel::all_tools());
        EXPECT_EQ(app.mode, Mode(Mode::AllTools));
        EXPECT_EQ(app.tool.kind, quorvant_ui::state::ActiveTool::Kind::Select);
        EXPECT_FALSE(p.view().edit_text->open);
        doc = app.tab_document(*app.active);
        ASSERT_TRUE(doc && doc->editor);
        EXPECT_EQ(doc->editor->undo.size(), before + row.added) << app.toast.value_or("");
    }
}

TEST(ToolsPane, FormPreviewToggleSelectsTheSelectTool) {
    Panels p;
    p.open("a.pdf");
    QuorvantApp& app = *p.app;
    Frame f(p, kTall);
    app.left_panel = LeftPanel::of_tool("form");
    app.tool.kind = quorvant_ui::state::ActiveTool::Kind::Field;
    f.h.step();
    click(f.h, Role::Button, "Preview");
    EXPECT_TRUE(app.form_preview);
    EXPECT_EQ(app.tool.kind, quorvant_ui::state::ActiveTool::Kind::Select);
    app.tool.kind = quorvant_ui::state::ActiveTool::Kind::Field;
    f.h.step();
    click(f.h, Role::Button, "Edit fields");
    EXPECT_FALSE(app.form_preview);
    EXPECT_EQ(app.tool.kind, quorvant_ui::state::ActiveTool::Kind::Field);
}

}  // namespace

}  // namespace tools_pane_test

}  // namespace panels_test
