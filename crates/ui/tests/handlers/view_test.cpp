// The view and window commands on a real document: layout and fit, history, find, panels,
// theme, read mode, the page-number field and the Edit menu.

#include "rig.hpp"

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"

#include <functional>

namespace view_test {

namespace {

using namespace handlers_test;
using quorvant_ui::canvas::DocView;
using quorvant_ui::canvas::Fit;
using quorvant_ui::canvas::PageLayout;
using quorvant_ui::state::ActiveTool;
using quorvant_ui::state::Mode;
using quorvant_ui::state::RightPanel;

// Each row starts with a new rig showing page 2 of six, may prepare it with `before`, runs one
// command and looks at the state in `check`. No row can depend on what another one left behind.
TEST(ViewCommands, Table) {
    struct Row {
        const char* id;
        std::function<void(Rig&)> before;
        std::function<void(Rig&)> check;
        // Stands last with a default, so that only the rows expecting a refusal have to spell it
        // out.
        bool result = true;
    };
    // The return type is written out because a lambda would otherwise return a copy, and the
    // changes made in `before` would be lost.
    auto view = [](Rig& r) -> DocView& { return r.app->docs[0]; };
    const Row rows[] = {
        {"view.layout.two_up", {}, [&](Rig& r) {
             EXPECT_EQ(view(r).layout, PageLayout::TwoUp);
             ASSERT_TRUE(view(r).scroll_to);
             // Changing the layout moves the pages, so the view is told to scroll back to the page
             // being read, page 2.
             EXPECT_EQ(view(r).scroll_to->page, 2u);
             EXPECT_TRUE(view(r).back.empty());  // re-anchoring is no history step
         }},
        // Already two-up: nothing changes, not even the scroll position.
        {"view.layout.two_up", [&](Rig& r) { view(r).layout = PageLayout::TwoUp; },
         [&](Rig& r) { EXPECT_FALSE(view(r).scroll_to); }},
        {"view.layout.single", [&](Rig& r) { view(r).layout = PageLayout::TwoUp; },
         [&](Rig& r) {
             EXPECT_EQ(view(r).layout, PageLayout::Single);
             EXPECT_TRUE(view(r).scroll_to);
         }},
        {"view.continuous", [&](Rig& r) { view(r).whole_document = true; },
         [&](Rig& r) {
             // The document opens in continuous mode, so the command turns it off. A selection of
             // the whole document is given up along with it.
             EXPECT_FALSE(view(r).continuous);
             EXPECT_FALSE(view(r).whole_document);
             EXPECT_TRUE(view(r).scroll_to);
         }},
        {"view.page_gaps", {}, [&](Rig& r) { EXPECT_TRUE(r.ran("set_active_page_gaps(false)")); }},
        {"view.layout.cover", [&](Rig& r) { view(r).layout = PageLayout::TwoUp; },
         [&](Rig& r) { EXPECT_TRUE(view(r).cover); }},
        {"view.fit_one_page", {}, [&](Rig& r) {
             EXPECT_FALSE(view(r).continuous);
             EXPECT_EQ(view(r).fit, Fit::Page);
             EXPECT_EQ(view(r).layout, PageLayout::Single);
         }},
        {"view.fit_width_scrolling",
         [&](Rig& r) {
             // Starts from the opposite of what the command sets, so that both values must really
             // change.
             view(r).continuous = false;
             view(r).layout = PageLayout::TwoUp;
         },
         [&](Rig& r) {
             EXPECT_TRUE(view(r).continuous);
             EXPECT_EQ(view(r).fit, Fit::Width);
             EXPECT_EQ(view(r).layout, PageLayout::Single);
         }},
        {"view.marquee_zoom", {}, [&](Rig& r) {
             EXPECT_EQ(r.app->tool.kind, ActiveTool::Kind::MarqueeZoom);
         }},
        {"edit.find", {}, [&](Rig& r) {
             ASSERT_TRUE(view(r).find);
             EXPECT_TRUE(view(r).find->focus);
             EXPECT_FALSE(view(r).find->in_panel);
             // The plain find bar lives in the document view and must not open a side panel.
             EXPECT_FALSE(r.app->right_panel);
         }},
        // The advanced search keeps an open bar's query and moves it into the Search panel.
        {"edit.advanced_search",
         [&](Rig& r) {
             // Stands for a find bar that the user has already opened and typed into.
             view(r).find.emplace();
             view(r).find->query = "kestrel";
         },
         [&](Rig& r) {
             ASSERT_TRUE(view(r).find);
             EXPECT_EQ(view(r).find->query, "kestrel");
             EXPECT_TRUE(view(r).find->in_panel);
             EXPECT_EQ(r.app->right_panel, RightPanel::Search);
         }},
        {"view.side_panel", {}, [&](Rig& r) { EXPECT_TRUE(r.ran("toggle_side_panel")); }},
        {"view.tools_pane", {}, [&](Rig& r) { EXPECT_FALSE(r.app->left_panel_open); }},
        {"view.palette", {}, [&](Rig& r) { EXPECT_TRUE(r.app->palette_open); }},
        {"comment.list", {}, [&](Rig& r) { EXPECT_EQ(r.app->right_panel, RightPanel::Comments); }},
        {"form.fields", {}, [&](Rig& r) { EXPECT_EQ(r.app->right_panel, RightPanel::Fields); }},
        {"sign.panel", {}, [&](Rig& r) { EXPECT_EQ(r.app->right_panel, RightPanel::Signatures); }},
        {"a11y.tags", {}, [&](Rig& r) {
             EXPECT_EQ(r.app->right_panel, RightPanel::Tags);
             // Besides the panel shown, the command stores the choice itself, so both have to say
             // Tags.
             EXPECT_EQ(r.app->right_choice, RightPanel::Tags);
         }},
        {"view.full_screen", {}, [&](Rig& r) { EXPECT_TRUE(r.app->full_screen); }},
        // The plain theme command flips what is in effect, whatever the preference.
        {"view.theme", [&](Rig& r) { r.app->dark = false; },
         [&](Rig& r) { EXPECT_TRUE(r.ran("set_theme_preference(2)")); }},
        {"view.theme", [&](Rig& r) { r.app->dark = true; },
         [&](Rig& r) { EXPECT_TRUE(r.ran("set_theme_preference(1)")); }},
        {"view.theme.system", {}, [&](Rig& r) { EXPECT_TRUE(r.ran("set_theme_preference(0)")); }},
        {"view.theme.light", {}, [&](Rig& r) { EXPECT_TRUE(r.ran("set_theme_preference(1)")); }},
        {"view.theme.dark", {}, [&](Rig& r) { EXPECT_TRUE(r.ran("set_theme_preference(2)")); }},
        {"edit.column_select", {}, [&](Rig& r) {
             EXPECT_EQ(r.app->tool.kind, ActiveTool::Kind::ColumnSelect);
         }},
        {"edit.snapshot", {}, [&](Rig& r) {
             // The tool does nothing until the user drags, which is why this command also explains
             // itself in a message.
             EXPECT_EQ(r.app->tool.kind, ActiveTool::Kind::Snapshot);
             EXPECT_EQ(r.toast(), "Drag a rectangle around the area to copy");
         }},
        // Without the toolkit's handle copying cannot reach the clipboard.
        {"edit.copy", [&](Rig& r) { view(r).whole_document = true; }, {}, false},
        {"view.previous_view", [&](Rig& r) { view(r).back = {4}; },
         [&](Rig& r) {
             // Going back takes 4 off the back list and puts the page just left, 2, on the forward
             // list, so the step can be undone.
             EXPECT_EQ(view(r).page, 4u);
             EXPECT_EQ(view(r).forward, std::vector<std::uint64_t>{2});
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Rig r;
        r.open_pages(6);
        view(r).page = 2;
        // Rows may leave either function out, and calling an empty std::function throws.
        if (row.before) row.before(r);
        EXPECT_EQ(r.app->execute(row.id), row.result);
        if (row.check) row.check(r);
    }
}

TEST(ViewCommands, WithoutATabTheViewCommandsDoNothingAndStillCount) {
    // Each command gets its own rig, with no document opened, so the result cannot come from an
    // earlier command.
    for (const char* id : {"view.palette", "view.next_tab", "view.tools_pane"}) {
        Rig r;
        EXPECT_TRUE(r.app->execute(id)) << id;
    }
    Rig r;
    EXPECT_FALSE(r.app->execute("view.continuous"));  // disabled: needs a document
    EXPECT_EQ(r.toast(), "Open a document first");
}

// Plays through two visits to read mode. In the first the hidden panel comes back on leaving; in
// the second a panel opened meanwhile wins over the saved one.
TEST(ViewCommands, ReadModeTwiceBringsBackThePanelUnlessAnotherWasOpened) {
    Rig r;
    r.open_pages(2);
    r.app->right_panel = RightPanel::Bookmarks;
    ASSERT_TRUE(r.app->execute("view.read_mode"));
    EXPECT_EQ(r.app->mode, Mode::Read);
    // Hidden by the rig's switch_mode, which keeps the panel in right_before_read; bringing it
    // back is the handler's part.
    EXPECT_FALSE(r.app->right_panel);
    EXPECT_TRUE(r.ran("switch_mode(read, false)"));
    ASSERT_TRUE(r.app->execute("view.read_mode"));
    EXPECT_EQ(r.app->mode, Mode::AllTools);
    EXPECT_EQ(r.app->right_panel, RightPanel::Bookmarks);
    // The saved panel is used up once restored, so it cannot turn up again after a later visit.
    EXPECT_FALSE(r.app->right_before_read);

    // A panel opened while reading stays; the saved one is forgotten all the same.
    r.app->right_panel = RightPanel::Bookmarks;
    ASSERT_TRUE(r.app->execute("view.read_mode"));
    r.app->right_before_read = RightPanel::Bookmarks;  // as if saved on entering
    // Stands for the user opening Pages while reading. Leaving must keep it and not bring
    // Bookmarks back over it.
    r.app->right_panel = RightPanel::Pages;
    // Leaving read mode with the text tool in hand must also put down the text being edited, which
    // shows as a recorded call.
    r.app->tool = ActiveTool{ActiveTool::Kind::EditText, 0};
    ASSERT_TRUE(r.app->execute("view.read_mode"));
    EXPECT_EQ(r.app->right_panel, RightPanel::Pages);
    EXPECT_FALSE(r.app->right_before_read);
    EXPECT_TRUE(r.ran("put_down_edit_text"));
}

TEST(ViewCommands, NextViewAnswersWhetherTheViewMoved) {
    Rig r;
    r.open_pages(3);
    // A single entry, so the first command moves from page 0 to page 1 and the second finds
    // nothing left to go to.
    r.app->docs[0].forward = {1};
    EXPECT_TRUE(r.app->execute("view.next_view"));
    EXPECT_EQ(r.app->docs[0].page, 1u);
    // Empty history: disabled.
    EXPECT_FALSE(r.app->execute("view.next_view"));
}

// The page-number field: its text becomes the page's label only while it is not focused, and
// the whole text is selected each time.
TEST(ViewCommands, FocusPageInputTwiceKeepsTypedTextAndSelectsItAgain) {
    namespace qt = quorvant_toolkit;
    Rig r;
    r.open_pages(12);
    auto& v = r.app->docs[0];
    // The page index counts from 0 and the label from 1, hence "10" in the field.
    v.page = 9;
    qt::Context ctx;
    const qt::Id id = DocView::page_input_id(v.doc);
    // The field itself, so that focus stays on it from pass to pass.
    auto pass = [&](const std::function<void()>& body) {
        // Each call is one pass of the toolkit. The command runs inside it with the app's context
        // set, because it asks for focus and reaches the field's text state through that context.
        ctx.run({}, [&](qt::Ui& ui) {
            r.app->ctx = &ctx;
            (void)ui.interact(qt::Rect::from_min_size({10, 10}, {60, 20}), id, qt::Sense::clicks());
            body();
        });
    };
    pass([&] { EXPECT_TRUE(r.app->execute("view.focus_page_input")); });
    EXPECT_EQ(v.page_input, "10");
    // Focus asked for in one pass holds from the next, so the check has to wait for this empty
    // pass.
    pass([] {});  // the focus request takes effect
    ASSERT_TRUE(ctx.has_focus(id));
    // Two characters in three bytes of UTF-8, which makes a cursor counted in bytes show up as 3.
    v.page_input = "7ü";  // typed meanwhile
    pass([&] { EXPECT_TRUE(r.app->execute("view.focus_page_input")); });
    // The field has focus now, so the typed text must not be replaced by the page's label "10".
    EXPECT_EQ(v.page_input, "7ü");
    auto st = qt::TextEdit::load_state(ctx, id);
    ASSERT_TRUE(st);
    // From anchor 0 to cursor 2 the whole text is selected, so the next key typed replaces it.
    EXPECT_EQ(st->cursor, 2u);  // characters, not bytes
    EXPECT_EQ(st->anchor, 0u);
    // The context was declared after the rig and is destroyed before it, so the app must let go of
    // the pointer first.
    r.app->ctx = nullptr;
}

}  // namespace

}  // namespace view_test
