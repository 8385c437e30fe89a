// The Edit panel in the Tools pane: its header by mode, the page buttons, the folding of "Add
// content", the rows with actions menus, the group changes and the one command of a frame; and
// its context block over the object selection, added text boxes and the add-text tool.

#include "panels_fixture.hpp"

#include <functional>
#include <string>
#include <vector>

#include "quorvant_engine/catalog.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_ui/app/readiness.hpp"
#include "quorvant_ui/panels/edit_panel.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"

namespace panels_test {

namespace edit_panel_test {

namespace {

namespace catalog = quorvant_engine::catalog;
namespace ed = quorvant_engine::edit;
namespace edit = quorvant_ui::panels::edit;
using quorvant_ui::state::ActiveTool;
using quorvant_ui::state::LeftPanel;
using quorvant_ui::state::Mode;
using qt::Role;

// Rows are clicked at the centre of their bounds, so the window has to be high enough for the
// whole pane to lie inside it.
constexpr qt::Vec2 kTall{1100, 2400};

// Looks through the whole window, rail included, so a false result means the label is nowhere with
// that role, not merely missing from the pane.
bool has(const qt::Harness& h, Role role, std::string_view label) { return h.tree().find(role, label) != nullptr; }

// The pane's last node of that role and label (the rail may share a label).
const qt::AccessNode* last(const qt::Harness& h, Role role, std::string_view label) {
    // Later matches overwrite earlier ones. The result stays null when the label exists only under
    // other roles, which lets the tests use it as a presence check too.
    const qt::AccessNode* out = nullptr;
    for (const qt::AccessNode* n : h.tree().find_by_label(label))
        if (n->role == role) out = n;
    return out;
}

// A failed ASSERT leaves only this helper. The calling test carries on after a missing node, so
// its later failures may just follow from this one.
void click(qt::Harness& h, Role role, std::string_view label) {
    const qt::AccessNode* n = last(h, role, label);
    ASSERT_NE(n, nullptr) << label;
    // The node belongs to the harness tree, so its position is copied out before the steps below
    // draw new frames.
    const qt::Vec2 at = n->bounds.center();
    // Parks the pointer in the corner for one frame, so that the click arrives from outside the
    // target and not from wherever the previous click left the pointer.
    h.move_to({1, 1});
    h.step();
    h.click(at);
    // Two frames: a change made while the first is drawn is sure to show in the tree after the
    // second.
    h.step();
    h.step();
}

// The shell with the "edit" group in its left pane, ready to click. The frame is built in the
// constructor body because the app state has to be set first, hence the pointer. It is declared
// after the panels it draws, so it is destroyed before them.
struct EditPane {
    Panels p;
    std::unique_ptr<Frame> f;
    explicit EditPane(bool document = true, Mode mode = Mode::AllTools) {
        if (document) p.open("a.pdf");
        // Mode and panel are set after the document is opened, so they override whatever opening
        // did to them.
        p.app->mode = mode;
        p.app->left_panel = LeftPanel::of_tool("edit");
        p.app->left_panel_open = true;
        f = std::make_unique<Frame>(p, kTall);
        f->h.step();
        f->h.step();
    }
    QuorvantApp& app() { return *p.app; }
    qt::Harness& h() { return f->h; }
};

// Edit mode has the short title and no way back; in All tools mode the same group shows its
// catalogue title and a back button.
TEST(EditPanel, TheHeaderFollowsTheMode) {
    {
        // The inner scope ends the first pane before the second one is built.
        EditPane e(true, Mode::Edit);
        EXPECT_TRUE(has(e.h(), Role::Label, "Edit"));
        EXPECT_FALSE(has(e.h(), Role::Button, "Back to all tools"));
        EXPECT_FALSE(has(e.h(), Role::Label, "Edit a PDF"));
    }
    EditPane e;
    EXPECT_TRUE(has(e.h(), Role::Label, "Edit a PDF"));
    ASSERT_TRUE(has(e.h(), Role::Button, "Back to all tools"));
    click(e.h(), Role::Button, "Preferences");
    // The call list was not cleared beforehand, so the exact match also shows that building the
    // pane recorded no command.
    EXPECT_EQ(e.p.calls, std::vector<std::string>{"command app.preferences"});
    click(e.h(), Role::Button, "Back to all tools");
    EXPECT_EQ(e.app().left_panel, LeftPanel::all_tools());
    // Going back swaps the panel only; the mode stays as it was.
    EXPECT_EQ(e.app().mode, Mode(Mode::AllTools));
}

// Closing the panel only hides it. The active tool is separate state, so adding text can go on
// with the pane closed.
TEST(EditPanel, CloseLeavesTheTextToolsAlone) {
    EditPane e(true, Mode::Edit);
    e.app().tool = ActiveTool{ActiveTool::Kind::AddText, 0};
    e.h().step();
    click(e.h(), Role::Button, "Close panel");
    EXPECT_FALSE(e.app().left_panel_open);
    EXPECT_EQ(e.app().tool.kind, ActiveTool::Kind::AddText);
}

// "Add content" has eight rows here. Folded, it shows the first five and "More"; unfolded, it adds
// the other three and "Less".
TEST(EditPanel, AddContentFoldsToFiveAndThePageRowsRunTheirCommands) {
    EditPane e;
    const std::vector<std::string> first{"Text", "Image", "Header and footer", "Watermark", "Link"};
    const std::vector<std::string> rest{"Bates numbering", "Background", "Attach file"};
    for (const auto& r : first) EXPECT_TRUE(last(e.h(), Role::Button, r)) << r;
    for (const auto& r : rest) EXPECT_FALSE(last(e.h(), Role::Button, r)) << r;
    // The edit-text item of the group gets no row in the list, so it does not use up one of the
    // five places.
    EXPECT_FALSE(last(e.h(), Role::Button, "Edit text & images"));
    EXPECT_FALSE(last(e.h(), Role::Button, "Less"));
    click(e.h(), Role::Button, "More");
    for (const auto& r : rest) EXPECT_TRUE(last(e.h(), Role::Button, r)) << r;
    ASSERT_TRUE(last(e.h(), Role::Button, "Less"));
    click(e.h(), Role::Button, "Less");
    EXPECT_FALSE(last(e.h(), Role::Button, "Bates numbering"));

    // The four page buttons carry their item's label; a click runs its command.
    for (const char* b : {"Rotate pages", "Insert pages", "Delete pages", "Extract pages"})
        EXPECT_TRUE(last(e.h(), Role::Button, b)) << b;
    // Calls accumulate over the test, and the checks compare the whole list, so it is emptied
    // before each click under test.
    e.p.calls.clear();
    click(e.h(), Role::Button, "Rotate pages");
    EXPECT_EQ(e.p.calls, std::vector<std::string>{"command page.rotate"});
    e.p.calls.clear();
    click(e.h(), Role::Button, "Text");
    EXPECT_EQ(e.p.calls, std::vector<std::string>{"command edit.text"});
}

// For a row whose item has actions, the click only opens the menu; a command runs once a menu
// entry is chosen.
TEST(EditPanel, RowsWithActionsOpenTheirMenuInsteadOfRunning) {
    EditPane e;
    e.p.calls.clear();
    click(e.h(), Role::Button, "Watermark");
    EXPECT_TRUE(e.p.calls.empty());
    EXPECT_TRUE(has(e.h(), Role::MenuItem, "Add watermark…"));
    EXPECT_TRUE(has(e.h(), Role::MenuItem, "Update watermark…"));
    EXPECT_TRUE(has(e.h(), Role::MenuItem, "Remove watermark"));
    click(e.h(), Role::MenuItem, "Add watermark…");
    // The outcome depends on the readiness of the command: a ready one reaches the command list,
    // any other ends in a toast that names the tool. Both branches are valid, so the test holds
    // whichever state the watermark command is in.
    if (quorvant_ui::app::readiness(e.app(), "edit.watermark") == quorvant_ui::app::Readiness::Ready)
        EXPECT_EQ(e.p.calls, std::vector<std::string>{"command edit.watermark"});
    else
        EXPECT_EQ(e.app().toast, "Watermark isn't available yet");
}

// The same button has two paths: with a tab it switches the pane to the organize group and turns
// on the page grid of the view; without one the pane stays on "edit".
TEST(EditPanel, OrganizeOpensTheGroupWithATabAndRunsTheCommandWithout) {
    {
        EditPane e;
        click(e.h(), Role::Button, "Organize pages");
        EXPECT_EQ(e.app().left_panel, LeftPanel::of_tool("organize"));
        EXPECT_TRUE(e.p.view().organize);
    }
    // Without a tab the command runs, and asks for a document to organize first.
    EditPane e(false);
    e.p.calls.clear();
    // Checked beforehand so that the flag found set below can only come from the click.
    ASSERT_FALSE(e.app().user_opened);
    click(e.h(), Role::Button, "Organize pages");
    EXPECT_TRUE(e.app().user_opened);
    EXPECT_EQ(e.app().left_panel, LeftPanel::of_tool("edit"));
}

TEST(EditPanel, OtherGroupsOpenInThePaneAndCloseTheOrganizer) {
    EditPane e;
    e.p.view().organize = false;
    click(e.h(), Role::Button, "Combine files");
    EXPECT_EQ(e.app().left_panel, LeftPanel::of_tool("combine"));
    EXPECT_TRUE(e.app().left_panel_open);
    EXPECT_FALSE(e.p.view().organize);
}

// One frame runs one command. Which one is decided by drawing order, not by the order of the
// requests.
TEST(EditPanel, OfTwoCommandsInOneFrameTheLaterDrawnRuns) {
    EditPane e;
    e.p.calls.clear();
    // Only the ids are kept, since the nodes belong to a tree that the next step replaces.
    const qt::Id text = last(e.h(), Role::Button, "Text")->id;
    const qt::Id link = last(e.h(), Role::Button, "Link")->id;
    // Link is requested before Text but drawn after it. If the first or last request counted by
    // its time, the request order alone could not be told apart from drawing order, so the two
    // orders are made to differ.
    e.h().act(link, qt::AccessAction::Click);
    e.h().act(text, qt::AccessAction::Click);
    e.h().step();
    e.h().step();
    EXPECT_EQ(e.p.calls, std::vector<std::string>{"command edit.link"});
}

// A group of the panel's own making: exactly five rows in "Add content", with the edit-text
// item moved there, and a planned row.
constexpr std::array<catalog::ToolItem, 1> kModify{{
    catalog::ToolItem{{catalog::Availability::Kind::Available, ""}, "Organize pages", "layout-grid", "page.organize", {}},
}};
// Six items make five rows, because the edit-text item is left out. Five is still within the
// limit, so neither "More" nor "Less" appears. "Later" and "Clever" stand for the two
// availabilities that give a row a description.
constexpr std::array<catalog::ToolItem, 6> kAdd{{
    catalog::ToolItem{{catalog::Availability::Kind::Available, ""}, "Edit text & images", "pencil", "edit.edit_text", {}},
    catalog::ToolItem{{catalog::Availability::Kind::Available, ""}, "Text", "type", "edit.text", {}},
    catalog::ToolItem{{catalog::Availability::Kind::Available, ""}, "Image", "image-plus", "edit.image", {}},
    catalog::ToolItem{{catalog::Availability::Kind::Planned, "M9"}, "Later", "clock", "edit.later", {}},
    catalog::ToolItem{{catalog::Availability::Kind::NeedsAi, ""}, "Clever", "sparkles", "edit.clever", {}},
    catalog::ToolItem{{catalog::Availability::Kind::Available, ""}, "Link", "link", "edit.link", {}},
}};
constexpr std::array<catalog::ToolSection, 2> kSections{{{"Modify page", kModify}, {"Add content", kAdd}}};
// The group itself is planned for M7, yet its "Text" row is expected to have no description: a row
// speaks from the availability of its own item.
const catalog::ToolGroup kGroup{{catalog::Availability::Kind::Planned, "M7"}, "edit", "Edit a PDF", "pencil",
                                kSections, std::nullopt, {0, 0, 0}};

// Draws the panel directly, without the shell, because the shell would take the group from the
// catalogue and not this one.
TEST(EditPanel, FiveRowsFoldNothingAndPlannedRowsSayWhen) {
    Panels p;
    p.open("a.pdf");
    qt::Harness h(
        [&](qt::Ui& ui) { edit::edit_panel(ui, p.app->workbench(), quorvant_ui::theme::Tokens::get(ui.ctx()), kGroup); },
        qt::Vec2{360, 1200});
    h.step();
    h.step();
    EXPECT_FALSE(has(h, Role::Button, "Edit text & images"));
    for (const char* r : {"Text", "Image", "Later", "Clever", "Link"}) EXPECT_TRUE(has(h, Role::Button, r)) << r;
    EXPECT_FALSE(has(h, Role::Button, "More"));
    EXPECT_FALSE(has(h, Role::Button, "Less"));
    EXPECT_EQ(h.get(Role::Button, "Later").description, "Planned for milestone M9");
    EXPECT_EQ(h.get(Role::Button, "Clever").description, "Optional: needs an AI provider you configure");
    EXPECT_TRUE(h.get(Role::Button, "Text").description.empty());
    // Page buttons whose items the group lacks are not drawn.
    EXPECT_FALSE(has(h, Role::Button, "Rotate pages"));
    // A planned row still reacts: its command runs (and, unknown to the registry, says so).
    p.app->toast.reset();
    h.click(h.get(Role::Button, "Later").bounds.center());
    h.step();
    h.step();
    EXPECT_TRUE(p.app->toast);
}

// ---- the context block ----

// An added text box on page 1 of the open document, selected.
void add_text_box(Panels& p, quorvant_edit::added::types::TextContent box) {
    QuorvantApp& app = *p.app;
    // The box goes in through the normal edit path and so takes an undo entry of its own. Tests
    // that count edits must read the depth after this call.
    ASSERT_TRUE(app.apply_edit(ed::Edit{ed::AddText{quorvant_edit::added::Content(std::move(box)), 0}}))
        << app.toast.value_or("");
    p.view().content.selected = std::pair<std::uint64_t, std::uint64_t>{0, 0};
}

// Needs an active document tab. Comparing two readings tells how many edits were applied in
// between.
std::size_t undo_depth(Panels& p) { return p.app->tab_document(*p.app->active)->editor->undo.size(); }

TEST(EditContext, TheObjectSelectionCountComesFirst) {
    std::size_t count = 0;
    // The hook belongs to the panel, not to this test, and captures a local by reference. It has
    // to be removed before the test returns.
    edit::set_object_count([&](const quorvant_ui::canvas::DocView&) { return count; });
    EditPane e(true, Mode::Edit);
    e.app().tool = ActiveTool{ActiveTool::Kind::EditText, 0};
    const char* hint = "Drag the selection to move it. Esc clears the selection.";
    // Covers plural, singular and none; at zero the whole block goes, hint included.
    for (const auto& [n, text] : std::vector<std::pair<std::size_t, std::string>>{
             {3, "3 objects selected"}, {1, "1 object selected"}, {0, ""}}) {
        // The count is asked for while drawing, so a new value shows only after a step.
        count = n;
        e.h().step();
        if (n == 0) {
            EXPECT_FALSE(has(e.h(), Role::Label, hint));
            EXPECT_FALSE(has(e.h(), Role::Label, "0 objects selected"));
        } else {
            EXPECT_TRUE(has(e.h(), Role::Label, text)) << text;
            EXPECT_TRUE(has(e.h(), Role::Label, hint));
        }
    }
    // Only the edit-text tool shows it.
    count = 2;
    e.app().tool = ActiveTool{ActiveTool::Kind::Select, 0};
    e.h().step();
    EXPECT_FALSE(has(e.h(), Role::Label, "2 objects selected"));
    // Drops the hook before the counter it refers to goes out of scope; later tests would
    // otherwise call into a dead variable.
    edit::set_object_count(nullptr);
}

TEST(EditContext, ASelectedTextBoxSwitchedToTimesAppliesOneEditAndSetsTheNextBox) {
    EditPane e(true, Mode::Edit);
    quorvant_edit::added::types::TextContent box;
    box.text = "Hello box";
    box.rect = {72, 600, 272, 630};
    box.size = 15;
    box.colour = {0.2, 0.4, 0.6};
    add_text_box(e.p, box);
    e.app().tool = ActiveTool{ActiveTool::Kind::AddText, 0};
    e.h().step();
    e.h().step();
    EXPECT_FALSE(has(e.h(), Role::Label, "Click on the page to add text; each click starts a new box, and ✓ "
                                         "finishes. Drag items to move them, drag a corner to resize, "
                                         "double-click text to edit it."))
        << "the box's block takes the hint's place";
    ASSERT_TRUE(has(e.h(), Role::ComboBox, "Font"));
    EXPECT_EQ(e.h().get(Role::ComboBox, "Font").value_text, "Helvetica");
    // The baseline already contains the edit that added the box.
    const std::size_t before = undo_depth(e.p);
    // Menus opened and closed without a choice apply nothing.
    click(e.h(), Role::ComboBox, "Font size");
    e.h().key(qt::Key::Escape);
    e.h().step();
    e.h().step();
    EXPECT_EQ(undo_depth(e.p), before);
    // Choosing the family it has applies nothing either.
    click(e.h(), Role::ComboBox, "Font");
    click(e.h(), Role::MenuItem, "Helvetica");
    EXPECT_EQ(undo_depth(e.p), before);
    click(e.h(), Role::ComboBox, "Font");
    click(e.h(), Role::MenuItem, "Times");
    // Exactly one entry, so a single undo takes the font change back.
    EXPECT_EQ(undo_depth(e.p), before + 1) << e.app().toast.value_or("");
    const auto* doc = e.app().tab_document(*e.app().active);
    EXPECT_EQ(doc->editor->undo.back().label.text, "Edit content");
    const auto scan = doc->markers(e.app().session.services());
    // Still one item: the change replaced the box and did not add a second one beside it.
    ASSERT_EQ(scan->items.size(), 1u);
    const auto* stored = scan->items[0].content.text();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->family, quorvant_edit::added::Family::Times);
    EXPECT_EQ(stored->text, "Hello box");
    // The style for the next box takes family, size and colour from the edited one, but neither
    // its text nor its place.
    const auto& next = e.app().text_style;
    EXPECT_EQ(next.family, quorvant_edit::added::Family::Times);
    EXPECT_EQ(next.size, 15);
    EXPECT_EQ(next.colour, box.colour);
    EXPECT_TRUE(next.text.empty());
    EXPECT_EQ(next.rect, (quorvant_edit::added::types::Rect{0, 0, 0, 0}));
}

// With nothing selected, the same controls write to the style kept in the app. No document content
// changes, so the undo depth must stay the same.
TEST(EditContext, TheAddTextToolEditsTheNextBoxStyleWithoutAnEdit) {
    EditPane e(true, Mode::Edit);
    e.app().tool = ActiveTool{ActiveTool::Kind::AddText, 0};
    e.h().step();
    const std::size_t before = undo_depth(e.p);
    EXPECT_FALSE(e.h().tree().find_by_label("Click on the page to add text; each click starts a new box, and ✓ "
                                            "finishes. Drag items to move them, drag a corner to resize, "
                                            "double-click text to edit it.")
                     .empty());
    click(e.h(), Role::ComboBox, "Font");
    click(e.h(), Role::MenuItem, "Courier");
    EXPECT_EQ(e.app().text_style.family, quorvant_edit::added::Family::Courier);
    click(e.h(), Role::Button, "Bold");
    EXPECT_TRUE(e.app().text_style.bold);
    EXPECT_EQ(undo_depth(e.p), before);
}

// Both candidates for the context block are present at once: a selected added box and an open
// paragraph editor. The editor must win.
TEST(EditContext, AnOpenEditorComesBeforeASelectedItem) {
    Panels p;
    p.open_corpus("qpdf/form-document-defaults.pdf");
    QuorvantApp& app = *p.app;
    quorvant_edit::added::types::TextContent box;
    box.text = "Box";
    box.rect = {300, 100, 400, 130};
    add_text_box(p, box);
    const auto* doc = app.tab_document(*app.active);
    quorvant_ui::tools::edit_text_ui::EditTextView state;
    const auto& blocks = quorvant_ui::tools::edit_text_ui::page_blocks(state, *doc, app.session.services(), 0);
    ASSERT_FALSE(blocks.empty());
    quorvant_ui::tools::edit_text_ui::PageContext pc;
    pc.document = doc;
    pc.services = &app.session.services();
    // One default rectangle per block, so that the list matches the blocks by index.
    const std::vector<quorvant_ui::tools::edit_text_ui::Box4> rects(blocks.size());
    quorvant_ui::tools::edit_text_ui::open_editor(pc, blocks, rects, 0, state);
    ASSERT_TRUE(state.open);
    const std::string font = quorvant_ui::panels::format_text_ui::without_subset_tag(blocks[0].font_name);
    // The editor is opened in a scratch state and then moved into the view, which puts it there
    // without a click on the page.
    p.view().edit_text->open = std::move(state.open);
    app.mode = Mode::Edit;
    app.left_panel = LeftPanel::of_tool("edit");
    app.tool = ActiveTool{ActiveTool::Kind::EditText, 0};
    Frame f(p, kTall);
    f.h.step();
    f.h.step();
    // One Format text panel, the editor's: its label is the paragraph's font and its spacing
    // rows are live.
    std::size_t fonts = 0;
    // Counted by hand because a lookup by label would not reveal a second panel drawn for the
    // selected box.
    for (const qt::AccessNode* n : f.h.tree().find_all(Role::ComboBox))
        if (n->label == "Font") ++fonts;
    EXPECT_EQ(fonts, 1u);
    EXPECT_EQ(f.h.get(Role::ComboBox, "Font").value_text, font.empty() ? "Keep source fonts" : font);
    EXPECT_FALSE(f.h.get(Role::ComboBox, "Line spacing").disabled);
    // The editor's font menu starts with the source fonts.
    click(f.h, Role::ComboBox, "Font");
    EXPECT_TRUE(has(f.h, Role::MenuItem, "Keep source fonts"));
    EXPECT_TRUE(has(f.h, Role::MenuItem, "Load font…"));
}

// Order of the label rules: a listed chosen font, then the family, then the font name of the
// paragraph, and "Keep source fonts" when there is no name.
TEST(EditContext, TheFontLabelOfAnEditor) {
    using quorvant_ui::tools::edit_text_ui::LineEditor;
    // Builds an editor over a block that has a font name but no lines; the label needs nothing
    // more.
    const auto with_font = [](std::string name) {
        LineEditor e;
        quorvant_edit::TextBlock b;
        b.font_name = std::move(name);
        e.block.emplace(std::move(b), std::vector<quorvant_edit::text::TextLine>{});
        return e;
    };
    const std::vector<quorvant_ui::panels::format_text_ui::DocumentFontEntry> fonts{{"F1", "Calibri"}};
    // A subset tag is six capitals and a plus sign. "ABCDEF+" is cut off, while "AB+" is too short
    // to be one and stays part of the name.
    EXPECT_EQ(edit::editor_font_label(with_font("ABCDEF+Calibri-Bold"), fonts), "Calibri-Bold");
    EXPECT_EQ(edit::editor_font_label(with_font("AB+Calibri"), fonts), "AB+Calibri");
    EXPECT_EQ(edit::editor_font_label(with_font(""), fonts), "Keep source fonts");
    // An editor without a block has no source font name at all and gets the same label as an empty
    // name.
    EXPECT_EQ(edit::editor_font_label(LineEditor{}, fonts), "Keep source fonts");
    LineEditor chosen = with_font("ABCDEF+Calibri");
    chosen.font = "F1";
    EXPECT_EQ(edit::editor_font_label(chosen, fonts), "Calibri");
    chosen.font = "F9";  // not listed: the family rules follow
    chosen.format.family = quorvant_edit::added::Family::Courier;
    EXPECT_EQ(edit::editor_font_label(chosen, fonts), "Courier");
    LineEditor picked = with_font("Foo");
    // The family was left at its default, so the flag alone moves the label from "Foo" to
    // "Helvetica".
    picked.family_chosen = true;
    EXPECT_EQ(edit::editor_font_label(picked, fonts), "Helvetica");
}

}  // namespace

}  // namespace edit_panel_test

}  // namespace panels_test
