// The "Organize pages" panel on the headless harness, its widgets found in the accessibility
// tree: the page chooser (typed ranges, presets, Escape, messages), the operation buttons and
// rows with the actions they yield, the dimmed group of a document that forbids assembly, and
// the host's Back and Close on the application.

#include <variant>

#include "panels_fixture.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_toolkit/access.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/tab_work.hpp"
#include "quorvant_ui/panels/organize_panel.hpp"
#include "quorvant_ui/panels/page_selection_ui.hpp"

namespace panels_test {

namespace organize_panel_test {

namespace {

namespace op = quorvant_ui::panels::organize_panel;
namespace ed = quorvant_engine::edit;
namespace inspect = quorvant_render::inspect;
namespace pa = quorvant_ui::canvas::page_action;
using quorvant_ui::state::LeftPanel;
using quorvant_ui::state::Mode;
using qt::Role;

// Pages of 612 × 792 with `size` and `rotation` left at their defaults. Tests that need a turned
// page or an odd box change those fields afterwards.
inspect::DocInfo portrait_pages(std::size_t n) {
    inspect::DocInfo info;
    for (std::size_t p = 0; p < n; ++p) {
        inspect::PageInfo pi;
        // Labels count from 1 while page indexes count from 0, so a typed "3" means index 2 in the
        // tests below.
        pi.label = std::to_string(p + 1);
        // The box holds two corners, not an origin with a width and height. The two readings agree
        // here because the first corner is at zero.
        pi.visible_box = {0, 0, 612, 792};
        info.pages.push_back(pi);
    }
    return info;
}

// The panel alone in a 300 × 900 region; the outcome of every pass is kept (the last one that
// carried anything in `acted`).
struct Panel {
    // The order of these members matters: `view` is built from `info`, and the callback in `h`
    // reads the members above it, so `h` has to come last.
    inspect::DocInfo info;
    quorvant_ui::canvas::DocView view;
    // Read again on each pass, so a test may change it after construction and run the harness to
    // see the effect.
    bool can_organize = true;
    op::Outcome last;
    // The steps after a click overwrite `last`, so the action is kept here. It stays until another
    // action replaces it or a test resets it, which a test must do before it can expect none.
    std::optional<op::OrganizeAction> acted;
    // The callback captures `this`, so a Panel must stay where it was constructed; a copy would
    // still draw into the first one.
    qt::Harness h;

    explicit Panel(inspect::DocInfo i)
        : info(std::move(i)),
          view(quorvant_ui::canvas::DocView::make(sp::DocId{3}, info, {})),
          h([this](qt::Ui& ui) {
              ui.put(qt::Rect{{0, 0}, {300, 900}}, [&](qt::Ui& u) {
                  last = op::panel(u, op::PanelInput{view, info, can_organize});
                  if (last.action) acted = last.action;
              });
          }, {700, 900}) {
        // The panel has to be drawn before a test can look up its widgets in the tree.
        h.run(2);
    }
    void click(Role role, std::string_view label) {
        // The region ends at x = 300, so this point is off the panel and nothing from the previous
        // click stays under the pointer.
        h.move_to({690, 890});
        h.step();
        h.click_node(role, label);
        // The extra steps let the result of the click be drawn. A menu, for instance, must be in
        // the tree before the next call can find its entry.
        h.step();
        h.step();
    }
    // Types `text` into the range field and presses Enter.
    void enter(std::string_view text) {
        // Clicking gives the field the keyboard, and Ctrl+A then selects what is there, so that
        // the typed text replaces it instead of joining it.
        click(Role::TextField, "Selected pages");
        h.key(qt::Key::A, qt::Modifiers::ctrl_only());
        h.step();
        h.type(text);
        h.step();
        h.key(qt::Key::Enter);
        h.step();
        h.step();
    }
    // Reads the state kept in the context for this document, not the tree, so it gives the text
    // even while it is being edited.
    std::string field() { return quorvant_ui::panels::page_selection_ui::page_range(h.ctx(), view.doc).text; }
    bool shows(Role role, std::string_view label) { return h.tree().find(role, label) != nullptr; }
    // Gives null when nothing was yielded, when the action isn't an edit, when it carries no edit,
    // or when the edit is of another kind. The pointer leads into `acted` and is good until the
    // next action replaces it.
    template <class T>
    const T* edit() {
        if (!acted) return nullptr;
        const auto* e = std::get_if<op::OrganizeAction::Edit>(&acted->value);
        return e && e->edit ? std::get_if<T>(&e->edit->value) : nullptr;
    }
    // The action code of a request, or nullopt when there was no action or one of another kind, so
    // a comparison with a code fails cleanly.
    std::optional<std::uint8_t> request() {
        if (!acted) return std::nullopt;
        const auto* r = std::get_if<op::OrganizeAction::Request>(&acted->value);
        return r ? std::optional<std::uint8_t>(r->action) : std::nullopt;
    }
    // An empty string stands for no command, which matches none of the ids the tests expect.
    std::string command() {
        if (!acted) return {};
        const auto* c = std::get_if<op::OrganizeAction::Command>(&acted->value);
        return c ? c->id : std::string();
    }
};

// Follows a typed text through Enter. A readable one becomes a selection and is rewritten in short
// form; an unreadable one keeps the text and the selection and shows a message.
TEST(OrganizePanel, TypedRangesChooseNormaliseOrExplain) {
    struct Row {
        const char* typed;
        std::set<std::uint64_t> selection;  // after Enter
        const char* field;                  // the field's text after Enter
        const char* error;                  // "" when none
    };
    // "3, 1-2" selects indexes 0, 1 and 2 and comes back as "1-3". A reversed range is turned
    // round, and a semicolon separates as a comma does. Empty text is valid and clears the
    // selection, unlike the three bad entries, which leave {7}.
    const Row rows[] = {
        {"3, 1-2", {0, 1, 2}, "1-3", ""},
        {"5-3", {2, 3, 4}, "3-5", ""},
        {"2-4; 6", {1, 2, 3, 5}, "2-4, 6", ""},
        {"0", {7}, "0", "page 0 is out of range (1\xE2\x80\x93" "6)"},
        {"9", {7}, "9", "page 9 is out of range (1\xE2\x80\x93" "6)"},
        {"abc", {7}, "abc", "\"abc\" is not a page number or label"},
        {"", {}, "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        Panel p(portrait_pages(6));
        // Index 7 lies outside the six pages, so no row could choose it by typing, and finding it
        // afterwards proves that nothing was applied.
        p.view.selected_pages = {7};  // a selection the bad entries must leave alone
        p.h.run(2);
        p.enter(r.typed);
        EXPECT_EQ(p.view.selected_pages, r.selection);
        EXPECT_EQ(p.field(), r.field);
        if (*r.error) {
            EXPECT_TRUE(p.shows(Role::Label, r.error));
        }
        EXPECT_FALSE(p.acted);  // choosing pages is no action
    }
}

TEST(OrganizePanel, AMegabyteOfPastedTextIsRefusedQuickly) {
    Panel p(portrait_pages(3));
    // Held by reference, so the checks after the steps see the field's current text and error.
    auto& pr = quorvant_ui::panels::page_selection_ui::page_range(p.h.ctx(), p.view.doc);
    // The field holds 16,384 characters; the parser refuses longer texts at once anyway.
    p.click(Role::TextField, "Selected pages");
    // That is 1,048,576 digits, 64 times what the field holds.
    p.h.type(std::string(1 << 20, '1'));
    p.h.step();
    EXPECT_LE(pr.text.size(), 16384u);
    p.h.key(qt::Key::Enter);
    p.h.step();
    p.h.step();
    EXPECT_TRUE(p.view.selected_pages.empty());
    // The digits that were kept name no page of this document, so Enter must leave an error and
    // select nothing.
    ASSERT_TRUE(pr.error);
}

// The field and the selection are linked both ways: a change to the selection rewrites the text,
// while typing changes the selection only on Enter.
TEST(OrganizePanel, FieldFollowsTheSelectionAndEscapeRestoresIt) {
    Panel p(portrait_pages(6));
    EXPECT_EQ(p.field(), "");
    p.view.selected_pages = {0, 1, 2, 4};  // chosen in the grid
    p.h.step();
    EXPECT_EQ(p.field(), "1-3, 5");
    // Typing, then Escape: nothing applied, the text comes back and the field lets go.
    p.click(Role::TextField, "Selected pages");
    p.h.type("6");
    p.h.step();
    // Just a difference is checked, since where the click put the caret decides what the text
    // becomes.
    EXPECT_NE(p.field(), "1-3, 5");
    p.h.key(qt::Key::Escape);
    p.h.step();
    p.h.step();
    EXPECT_EQ(p.field(), "1-3, 5");
    EXPECT_EQ(p.view.selected_pages, (std::set<std::uint64_t>{0, 1, 2, 4}));
    // Focus must be given up as well, or later keys would still go to the field.
    EXPECT_FALSE(p.h.ctx().wants_keyboard_input());
}

TEST(OrganizePanel, PresetsPickFromTheInspectedPages) {
    // Only the fourth page differs. Its shown size is landscape while its box stays portrait, so
    // picking it proves that the presets go by the page as it is shown.
    inspect::DocInfo turned = portrait_pages(5);
    turned.pages[3].size = {792, 612};  // a portrait page shown turned 90 degrees
    turned.pages[3].rotation = 90;
    struct Row {
        const char* entry;
        bool with_turned;
        std::set<std::uint64_t> picked;
    };
    // The sets hold indexes, so "Even pages" gives 1 and 3, which are pages 2 and 4. A preset that
    // matches nothing, like "Landscape pages" without the turned page, leaves an empty selection.
    const Row rows[] = {
        {"All pages", false, {0, 1, 2, 3, 4}}, {"Even pages", false, {1, 3}},
        {"Odd pages", false, {0, 2, 4}},       {"Landscape pages", false, {}},
        {"Landscape pages", true, {3}},        {"Portrait pages", true, {0, 1, 2, 4}},
        {"None", false, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.entry) + (r.with_turned ? " (turned)" : ""));
        Panel p(r.with_turned ? turned : portrait_pages(5));
        // A former choice must be replaced, not added to: "Even pages" gives {1, 3} without the 2.
        p.view.selected_pages = {2};
        p.h.run(2);
        p.click(Role::Button, "Select pages");
        p.click(Role::MenuItem, r.entry);
        EXPECT_EQ(p.view.selected_pages, r.picked);
    }
}

// The buttons work on the selected pages, or on the current page when none is selected. The panel
// just yields the edits here and nothing applies them, so the pages stay the same through a row.
TEST(OrganizePanel, ButtonsActOnTheEffectiveSelection) {
    struct Row {
        const char* name;
        std::set<std::uint64_t> selected;
        std::uint64_t current;
    };
    // In the second row the current page, 1, isn't in the selection {0, 3}, so it would show up if
    // it were wrongly included.
    for (const Row& r : {Row{"nothing chosen: the current page", {}, 2}, Row{"a selection", {0, 3}, 1}}) {
        SCOPED_TRACE(r.name);
        Panel p(portrait_pages(5));
        p.view.selected_pages = r.selected;
        p.view.page = r.current;
        p.h.run(2);
        // A set is walked in rising order, so the edit must list its pages in that order, and
        // back() below is the last page chosen.
        const std::vector<std::uint64_t> want =
            r.selected.empty() ? std::vector<std::uint64_t>{r.current}
                               : std::vector<std::uint64_t>(r.selected.begin(), r.selected.end());
        p.click(Role::Button, "Rotate clockwise");
        ASSERT_NE(p.edit<ed::RotatePages>(), nullptr);
        EXPECT_EQ(p.edit<ed::RotatePages>()->degrees, 90);
        EXPECT_EQ(p.edit<ed::RotatePages>()->pages, want);
        p.click(Role::Button, "Rotate counterclockwise");
        ASSERT_NE(p.edit<ed::RotatePages>(), nullptr);
        // The previous action was a rotation too, so the sign is what shows that this click
        // yielded a new one.
        EXPECT_EQ(p.edit<ed::RotatePages>()->degrees, -90);
        p.click(Role::Button, "Delete pages (Delete)");
        ASSERT_NE(p.edit<ed::DeletePages>(), nullptr);
        EXPECT_EQ(p.edit<ed::DeletePages>()->pages, want);
        p.click(Role::Button, "Insert");
        p.click(Role::MenuItem, "Insert a blank page after the selection");
        ASSERT_NE(p.edit<ed::InsertBlankPage>(), nullptr);
        // The position is the index the new page will have. For {0, 3} that is 4, and for the
        // current page 2 it is 3.
        EXPECT_EQ(p.edit<ed::InsertBlankPage>()->at, want.back() + 1);
        EXPECT_DOUBLE_EQ(p.edit<ed::InsertBlankPage>()->width, 612);
        EXPECT_DOUBLE_EQ(p.edit<ed::InsertBlankPage>()->height, 792);
    }
}

// Covers the actions that aren't edits: requests carry a code, commands carry an id, and planned
// rows yield nothing.
TEST(OrganizePanel, RequestsCommandsAndPlannedRows) {
    Panel p(portrait_pages(4));
    const std::pair<const char*, std::uint8_t> requests[] = {
        {"Extract pages to a new document", pa::kExtract}, {"Replace", pa::kReplacePages}, {"Split", pa::kSplit}};
    for (const auto& [label, action] : requests) {
        SCOPED_TRACE(label);
        // Without the reset, the action of the row before could be mistaken for this one's.
        p.acted.reset();
        p.click(Role::Button, label);
        EXPECT_EQ(p.request(), action);
    }
    const std::pair<const char*, const char*> commands[] = {
        {"Bates numbering", "edit.bates"}, {"Set page boxes", "page.boxes"}, {"Crop pages", "page.crop"},
        {"Print pages", "print.dialog"},   {"Page labels", "page.number"}};
    for (const auto& [label, id] : commands) {
        SCOPED_TRACE(label);
        p.acted.reset();
        p.click(Role::Button, label);
        EXPECT_EQ(p.command(), id);
    }
    // The entries of one menu yield different kinds: duplicating is a command, while inserting
    // from a file is a request.
    p.acted.reset();
    p.click(Role::Button, "Insert");
    p.click(Role::MenuItem, "Duplicate pages");
    EXPECT_EQ(p.command(), "page.duplicate");
    p.acted.reset();
    p.click(Role::Button, "Insert");
    p.click(Role::MenuItem, "Insert pages from a file\xE2\x80\xA6");
    EXPECT_EQ(p.request(), pa::kInsertFiles);
    for (const char* planned : {"Page transitions", "Page templates", "Page properties"}) {
        SCOPED_TRACE(planned);
        p.acted.reset();
        EXPECT_TRUE(p.h.get(Role::Button, planned).disabled);
        // The row is clicked although it is disabled, to show that the click has no effect and not
        // just that it looks dimmed.
        p.click(Role::Button, planned);
        EXPECT_FALSE(p.acted);
        // Hovering says why.
        p.h.move_to(p.h.get(Role::Button, planned).bounds.center());
        // The pointer rests long enough for the tooltip to appear.
        for (int k = 0; k < 40; ++k) p.h.step();
        EXPECT_TRUE(p.shows(Role::Tooltip, "Planned"));
    }
}

TEST(OrganizePanel, DeleteNeedsAPageLeftAndAForbiddenDocumentDimsTheGroup) {
    // Every page chosen, and a one-page document with nothing chosen.
    for (const std::size_t n : {std::size_t{3}, std::size_t{1}}) {
        SCOPED_TRACE(n);
        Panel p(portrait_pages(n));
        // With three pages all are selected. With one page the second condition leaves the
        // selection empty, so the current page, the sole one, is what would be deleted.
        for (std::uint64_t i = 0; i < n && n > 1; ++i) p.view.selected_pages.insert(i);
        p.h.run(2);
        EXPECT_TRUE(p.h.get(Role::Button, "Delete pages (Delete)").disabled);
        p.click(Role::Button, "Delete pages (Delete)");
        EXPECT_FALSE(p.acted);
        p.click(Role::Button, "Rotate clockwise");  // turning still works
        EXPECT_NE(p.edit<ed::RotatePages>(), nullptr);
    }
    // The second part uses a document that forbids assembly. Nothing is selected, so the delete
    // button would be enabled here if the flag were ignored.
    Panel p(portrait_pages(3));
    p.can_organize = false;
    p.h.run(2);
    for (const char* label : {"Rotate clockwise", "Rotate counterclockwise", "Delete pages (Delete)",
                              "Extract pages to a new document", "Insert", "Replace", "Split"}) {
        SCOPED_TRACE(label);
        EXPECT_TRUE(p.h.get(Role::Button, label).disabled);
        p.click(Role::Button, label);
        EXPECT_FALSE(p.acted);
    }
    // Stands outside the group and still works. `acted` was empty until now, so the id can only
    // come from this click.
    p.click(Role::Button, "Bates numbering");
    EXPECT_EQ(p.command(), "edit.bates");
}

// The size for a blank page comes from the visible box of the page it follows, not from the size
// as shown.
TEST(OrganizePanel, BlankPageTakesTheAnchorsUnturnedBox) {
    inspect::DocInfo info = portrait_pages(2);
    // The box is 0.5 wide and 980 high, from 20 to 1000. The width is raised to 1 and the height
    // is kept.
    info.pages[1].visible_box = {10, 20, 10.5f, 1000};  // a sliver narrower than a point
    info.pages[0].size = {792, 612};                    // shown turned, box still portrait
    info.pages[0].rotation = 90;
    EXPECT_EQ(op::blank_page_size(info, 0), (std::pair<float, float>{612, 792}));
    EXPECT_EQ(op::blank_page_size(info, 1), (std::pair<float, float>{1, 980}));
    // Index 9 is past the two pages and still gives a usable size.
    EXPECT_EQ(op::blank_page_size(info, 9), (std::pair<float, float>{612, 792}));
}

// The host on the application: Back and Close close the grid and move the pane; an edit waits
// in the tab's slot; a command runs at once.
TEST(OrganizePanel, HostAppliesBackCloseAndActions) {
    struct Row {
        const char* button;
        Mode mode;
        LeftPanel after;
        Mode mode_after;
    };
    // Close returns to the pane of the mode that was active, so Edit gets its own tool pane back.
    // Back leaves that mode: starting from Sign, both the pane and the mode become all tools.
    const Row rows[] = {
        {"Close panel", Mode::Edit, LeftPanel::of_tool("edit"), Mode::Edit},
        {"Close panel", Mode::AllTools, LeftPanel::all_tools(), Mode::AllTools},
        {"Back to all tools", Mode::Sign, LeftPanel::all_tools(), Mode::AllTools},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.button) + " " + std::to_string(static_cast<int>(r.mode)));
        Panels p;
        p.open("a.pdf", 4);
        QuorvantApp& app = *p.app;
        app.mode = r.mode;
        app.left_panel_open = true;
        app.left_panel = LeftPanel::of_tool("organize");
        // The page grid belongs to the view and the pane to the application, so both are set up
        // here and both are checked after the click.
        p.view().open_organize();
        Frame f(p, {1100, 1400});
        f.h.run(2);
        // Stops early if the panel wasn't drawn, because the click below would then have no button
        // to find.
        ASSERT_TRUE(f.h.tree().find(Role::TextField, "Selected pages"));
        f.h.click_node(Role::Button, r.button);
        f.h.step();
        f.h.step();
        EXPECT_FALSE(p.view().organize);
        EXPECT_EQ(app.left_panel, r.after);
        EXPECT_EQ(app.mode, r.mode_after);
    }
    Panels p;
    p.open("a.pdf", 4);
    p.app->left_panel_open = true;
    p.app->left_panel = LeftPanel::of_tool("organize");
    p.view().open_organize();
    Frame f(p, {1100, 1400});
    f.h.run(2);
    f.h.click_node(Role::Button, "Rotate clockwise");
    f.h.step();
    f.h.step();
    // Nothing processes the waiting edits in this test, so the rotation stays in the slot and can
    // be examined.
    ASSERT_TRUE(p.view().pending_edit);
    EXPECT_TRUE(std::holds_alternative<ed::RotatePages>(p.view().pending_edit->value));
    f.h.click_node(Role::Button, "Page labels");
    f.h.step();
    f.h.step();
    // The list holds just the command, which shows that the rotation before it didn't go through
    // the command handler.
    EXPECT_EQ(p.calls, std::vector<std::string>{"command page.number"});
}

}  // namespace

}  // namespace organize_panel_test

}  // namespace panels_test
