// The application's menus and shortcuts on the headless harness: the model, the item states,
// what a menu command does, the bar in the window, and the shortcut step with fakes for the
// subsystems it reaches.

#include "built_surfaces.hpp"
#include "quorvant_ui/app/menu_host.hpp"

#include "morvo_keymap/key.hpp"
#include "quorvant_engine/commands.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/keys.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/dialog_host.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace menus_test {

namespace {

namespace qt = quorvant_toolkit;
namespace mm = morvo_menu::model;
namespace menus = quorvant_ui::menus;
namespace keys = quorvant_ui::app::keys;
using quorvant_ui::app::QuorvantApp;

// Objects 1 and 2 are the catalog and the page tree, so the pages start at object 3: two pages
// give the kids "3 0 R 4 0 R ". The names in double braces are filled in by build_pdf, which
// spares the test from working out offsets.
std::string pdf(int pages) {
    std::string kids, objects;
    for (int i = 0; i < pages; ++i) {
        kids += std::to_string(3 + i) + " 0 R ";
        objects += std::to_string(3 + i) + " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n";
    }
    return quorvant_testkit::build_pdf("%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                                       "2 0 obj << /Type /Pages /Kids [" + kids + "] /Count " +
                                       std::to_string(pages) + " >> endobj\n" + objects +
                                       "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\n"
                                       "startxref\n{{startxref}}\n%%EOF\n");
}

// The application on the harness with the shortcut step and a recording dispatch.
struct Rig {
    // Command ids that reached the dispatch, in order. The recorder stands in for the real
    // dispatch, so the commands themselves do not run.
    std::vector<std::string> dispatched;
    // Shared with the shortcut service, so a test can replace a seam after the Rig is built and
    // before the keys are pressed.
    std::shared_ptr<keys::Seams> seams = std::make_shared<keys::Seams>();
    // Borrowed from the harness, which owns the application; it is taken before the ownership is
    // handed over.
    QuorvantApp* app = nullptr;
    std::unique_ptr<qt::Harness> h;

    // `dialogs`: the real dialog host draws the prompts, with their keyboard stops.
    explicit Rig(bool dialogs = false) {
        quorvant_ui::app::FrameServices s;
        s.shortcuts = keys::make_service(seams);
        ui_test::with_built_surfaces(s);
        if (dialogs) {
            // Without this the tests can still set a close request, but no prompt buttons are
            // drawn for the toolkit to focus.
            s.commands.dialog_host = [](qt::Ui& ui, QuorvantApp& shown) {
                quorvant_ui::dialogs::show(shown, ui.ctx());
            };
        }
        auto owned = std::make_unique<QuorvantApp>(std::move(s));
        app = owned.get();
        h = std::make_unique<qt::Harness>(std::move(owned), qt::Vec2{1400, 700});
        // The dispatch is global and this one writes into the Rig through this. A second Rig alive
        // at the same time would take over its commands, and a Rig must not be moved.
        menus::set_dispatch([this](QuorvantApp&, qt::Context&, std::string_view id) {
            dispatched.emplace_back(id);
        });
    }
    // Takes the recorder out again, so that no later command writes into a destroyed Rig.
    ~Rig() { menus::set_dispatch({}); }
    // Draws one frame for the waiting input, then goes on until a frame asks for no repaint. It
    // stops after 300 rounds of 2 ms, about 0.6 seconds plus the frames, without reporting a
    // failure, so the checks that follow have to notice anything unfinished.
    void settle() {
        h->step();
        for (int i = 0; i < 300; ++i) {
            if (!h->step().repaint_after) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Opens a two-page document made on the spot. The ASSERT leaves this helper alone, so tests
    // that need the document check app->active or the tab count themselves.
    void open(const std::string& name) {
        std::string p = pdf(2);
        auto b = std::make_shared<const std::vector<std::uint8_t>>(p.begin(), p.end());
        auto r = app->open_bytes_with_focus(name, b, true);
        ASSERT_TRUE(r) << r.error();
    }
    qt::Context& ctx() { return h->ctx(); }
};

// Searches depth first and gives the first match, or null. The result points into the nodes, so it
// is good for as long as the bar it came from is neither changed nor replaced.
const mm::Item* find(const std::vector<mm::Node>& nodes, std::string_view id) {
    for (const mm::Node& n : nodes) {
        if (const mm::Item* i = n.as_item(); i && i->command.id == id) return i;
        if (const mm::Submenu* s = n.as_submenu()) {
            if (const mm::Item* i = find(s->children, id)) return i;
        }
    }
    return nullptr;
}
const mm::Item* find(const mm::MenuBar& bar, std::string_view id) {
    for (const mm::Menu& m : bar.menus) {
        if (const mm::Item* i = find(m.items, id)) return i;
    }
    return nullptr;
}
// A submenu's own title is compared before its children, so an outer submenu wins over a nested
// one with the same title.
const mm::Submenu* submenu(const std::vector<mm::Node>& nodes, std::string_view title) {
    for (const mm::Node& n : nodes) {
        if (const mm::Submenu* s = n.as_submenu()) {
            if (s->title == title) return s;
            if (const mm::Submenu* t = submenu(s->children, title)) return t;
        }
    }
    return nullptr;
}

// Checks the rules for a menu at all depths: a separator is neither first nor last nor next to
// another one, and a submenu has children.
void expect_tidy(const std::vector<mm::Node>& nodes) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].is_separator()) {
            EXPECT_NE(i, 0u);
            EXPECT_NE(i + 1, nodes.size());
            // The EXPECT above does not stop the loop, so this guard keeps i - 1 from wrapping
            // around when a separator stands first.
            if (i > 0) {
                EXPECT_FALSE(nodes[i - 1].is_separator());
            }
        }
        if (const mm::Submenu* s = nodes[i].as_submenu()) {
            EXPECT_FALSE(s->children.empty()) << s->title;
            expect_tidy(s->children);
        }
    }
}

}  // namespace

// Walks the whole command table, so a command added there without a label or with a key name that
// can't be parsed fails here under its own id.
TEST(AppMenus, EveryRegistryIdMakesAnItemAndEveryKeyParses) {
    Rig r;
    r.settle();
    for (const auto& spec : quorvant_engine::commands::table()) {
        SCOPED_TRACE(std::string(spec.id));
        mm::Node n = menus::menu_item(*r.app, spec.id);
        const mm::Item* i = n.as_item();
        ASSERT_NE(i, nullptr);
        EXPECT_FALSE(i->label.empty());
        // An unknown id comes back with the id itself as its label, as the last line of the test
        // shows, so a label that differs from the id proves that a real one was found.
        EXPECT_NE(i->label, spec.id);
        if (spec.shortcut) {
            EXPECT_TRUE(morvo_keymap::Key::parse(spec.shortcut->key)) << spec.shortcut->key;
            EXPECT_TRUE(i->key.has_value());
        }
    }
    for (const char* id : {"edit.cut", "edit.paste", "edit.delete", "edit.select_all", "file.no_recent",
                           "view.zoom.actual_size", "view.zoom.page_level", "view.zoom.fit_width",
                           "view.zoom.fit_height", "view.zoom.in", "view.zoom.out", "view.rotate.cw",
                           "view.rotate.ccw"}) {
        // These ids are looked up through extra and not in the command table, so the loop above
        // does not cover them.
        auto e = menus::extra(id);
        ASSERT_TRUE(e) << id;
        if (e->shortcut) {
            EXPECT_TRUE(morvo_keymap::Key::parse(e->shortcut->key)) << id;
            // The item lives in a temporary, which lasts until the end of this statement; keeping
            // the pointer for a later line would leave it dangling.
            EXPECT_TRUE(menus::menu_item(*r.app, id).as_item()->key) << id;
        }
    }
    EXPECT_EQ(menus::menu_item(*r.app, "edit.copy").as_item()->key,
              (mm::Chord{morvo_keymap::Mods{true, false, false, false}, morvo_keymap::Key::C}));
    EXPECT_EQ(menus::menu_item(*r.app, "no.such.command").as_item()->label, "no.such.command");
}

TEST(AppMenus, BarShapeRecentFilesAndStatesWithoutADocument) {
    Rig r;
    r.settle();
    mm::MenuBar bar = menus::menu_bar(*r.app, r.ctx());
    std::vector<std::string> titles;
    for (const mm::Menu& m : bar.menus) {
        titles.push_back(m.title);
        expect_tidy(m.items);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"File", "Edit", "View", "Sign", "Window", "Help"}));
    const mm::Submenu* recent = submenu(bar.menus[0].items, "Open Recent");
    ASSERT_NE(recent, nullptr);
    // An empty list still gets one disabled row, which keeps the submenu from being empty, as
    // expect_tidy demands.
    ASSERT_EQ(recent->children.size(), 1u);
    EXPECT_EQ(recent->children[0].as_item()->label, "No recent files");
    EXPECT_FALSE(recent->children[0].as_item()->enabled);
    // These commands act on an open document, so without one their rows must be greyed out and not
    // missing; find would return null for a missing row.
    for (const char* id : {"view.zoom.in", "view.rotate.cw", "edit.delete", "edit.select_all"}) {
        EXPECT_FALSE(find(bar, id)->enabled) << id;
    }
    EXPECT_FALSE(find(bar, "view.layout.single")->checked);
    EXPECT_FALSE(find(bar, "view.continuous")->checked);
    // Adds up the three check marks, so both no mark and two marks at once would fail.
    int themes = 0;
    for (const char* id : {"view.theme.system", "view.theme.light", "view.theme.dark"}) themes += find(bar, id)->checked;
    EXPECT_EQ(themes, 1);
    EXPECT_TRUE(find(bar, "view.theme.system")->checked);
    EXPECT_EQ(find(bar, "help.about")->role, mm::ItemRole::About);
    EXPECT_EQ(find(bar, "app.preferences")->role, mm::ItemRole::Settings);

    r.app->recent.push_back({"a.pdf", "/tmp/a.pdf", 1, 1});
    r.app->recent.push_back({"b.pdf", "/tmp/b.pdf", 1, 1});
    r.app->theme = quorvant_ui::app::Theme::Dark;
    // The bar is built from the state at the moment of the call. Replacing it leaves recent
    // pointing into the old one, which is why the submenu is looked up again.
    bar = menus::menu_bar(*r.app, r.ctx());
    recent = submenu(bar.menus[0].items, "Open Recent");
    // Two files, a separator and the row that clears the list.
    ASSERT_EQ(recent->children.size(), 4u);
    EXPECT_EQ(recent->children[1].as_item()->label, "b.pdf");
    EXPECT_TRUE(recent->children[2].is_separator());
    EXPECT_EQ(recent->children[3].as_item()->label, "Clear Recent Files");
    EXPECT_TRUE(find(bar, "view.theme.dark")->checked);
    EXPECT_FALSE(find(bar, "view.theme.system")->checked);
    // A stale index is disabled.
    EXPECT_FALSE(menus::menu_state(*r.app, r.ctx(), {"file.open_recent", {{"index", 5}}}).enabled);
    EXPECT_TRUE(menus::menu_state(*r.app, r.ctx(), {"file.open_recent", {{"index", 1}}}).enabled);
}

TEST(AppMenus, PasteNeedsTheOrganizerAndPagesOnTheClipboard) {
    Rig r;
    r.settle();
    // Asks for the state anew at each call, so the checks below can change one condition at a
    // time: no document, nothing copied, both met, and then the organizer closed.
    auto paste = [&] { return menus::menu_state(*r.app, r.ctx(), {"edit.paste", nullptr}).enabled; };
    EXPECT_FALSE(paste()) << "no document";
    r.open("a.pdf");
    r.settle();
    ASSERT_TRUE(r.app->active);
    auto& view = r.app->docs[*r.app->active];
    view.open_organize();
    EXPECT_FALSE(paste()) << "nothing copied";
    r.app->copy_pages(false);
    ASSERT_TRUE(r.app->page_clipboard);
    EXPECT_TRUE(paste());
    view.organize = false;
    EXPECT_FALSE(paste()) << "outside the organizer";
}

TEST(AppMenus, RunMenuCommandEffectsAndTheGate) {
    Rig r;
    r.settle();
    r.open("a.pdf");
    r.settle();
    ASSERT_TRUE(r.app->active);
    auto& view = r.app->docs[*r.app->active];
    menus::run_menu_command(*r.app, r.ctx(), {"view.rotate.ccw", nullptr});
    // A quarter turn back from 0 wraps to 270 and not to -90, and the turn forward wraps from 360
    // to 0.
    EXPECT_EQ(view.rotation, 270);
    menus::run_menu_command(*r.app, r.ctx(), {"view.rotate.cw", nullptr});
    EXPECT_EQ(view.rotation, 0);
    menus::run_menu_command(*r.app, r.ctx(), {"view.panel", {{"pane", "bookmarks"}}});
    ASSERT_TRUE(r.app->right_panel);
    EXPECT_EQ(*r.app->right_panel, quorvant_ui::state::RightPanel::Bookmarks);
    // Asking for the same pane a second time keeps it open: the command chooses a pane and does
    // not toggle it.
    menus::run_menu_command(*r.app, r.ctx(), {"view.panel", {{"pane", "bookmarks"}}});
    EXPECT_TRUE(r.app->right_panel);
    EXPECT_TRUE(menus::menu_state(*r.app, r.ctx(), {"view.panel", {{"pane", "bookmarks"}}}).checked.value());
    menus::run_menu_command(*r.app, r.ctx(), {"edit.cut", nullptr});  // disabled outside the organizer
    EXPECT_TRUE(r.app->injected_events.empty());
    menus::run_menu_command(*r.app, r.ctx(), {"edit.select_all", nullptr});
    // Select all is handed on as two injected input events and not through the dispatch, which is
    // why the list of dispatched ids below holds file.save_as alone.
    EXPECT_EQ(r.app->injected_events.size(), 2u);
    r.app->injected_events.clear();
    menus::run_menu_command(*r.app, r.ctx(), {"file.save_as", nullptr});
    EXPECT_EQ(r.dispatched, (std::vector<std::string>{"file.save_as"}));
    // While a dialog or the palette is open, application commands do nothing.
    r.app->palette_open = true;
    menus::run_menu_command(*r.app, r.ctx(), {"file.save_as", nullptr});
    menus::run_menu_command(*r.app, r.ctx(), {"view.rotate.cw", nullptr});
    // One command goes through the dispatch and the other changes the view directly; neither the
    // list nor the rotation moves, so the gate covers both routes.
    EXPECT_EQ(r.dispatched.size(), 1u);
    EXPECT_EQ(view.rotation, 0);
}

TEST(AppMenus, BarInTheWindowRunsACommandFromTheKeyboard) {
    Rig r;
    r.settle();
    ASSERT_NE(r.h->tree().find(qt::Role::MenuItem, "File"), nullptr);
    ASSERT_NE(r.h->tree().find(qt::Role::MenuItem, "Kestrelon"), nullptr);
    // Alt+F shows the File menu with its letters.
    r.h->key(qt::Key::F, qt::Modifiers::alt_only());
    r.settle();
    const qt::AccessNode* open = r.h->tree().find(qt::Role::MenuItem, "Open…");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->access_key, U'O');
    // Closes the menu opened by Alt+F, so that the walk below starts from a closed bar.
    r.h->key(qt::Key::Escape);
    r.settle();
    // F10, Right, Down, Enter: the first row of File.
    for (qt::Key k : {qt::Key::F10, qt::Key::ArrowRight, qt::Key::ArrowDown}) {
        r.h->key(k);
        r.settle();
    }
    r.h->key(qt::Key::Enter);
    r.settle();
    ASSERT_EQ(r.dispatched.size(), 1u);
    EXPECT_EQ(r.dispatched[0], "create.blank");
}

namespace {

// The bar the window keeps between frames must be the bar built afresh from the state of now.
void expect_kept_is_fresh(Rig& r, const char* after) {
    SCOPED_TRACE(after);
    // A reference to the stored bar, which has to notice by itself that the state has moved;
    // shown_bar next to it builds a new one for comparison.
    const mm::MenuBar& kept = menus::kept_bar(*r.app, r.ctx());
    const mm::MenuBar fresh = menus::shown_bar(*r.app, r.ctx());
    // The sizes are asserted first because the loops index both bars with the same number.
    ASSERT_EQ(kept.menus.size(), fresh.menus.size());
    for (std::size_t i = 0; i < kept.menus.size(); ++i) {
        EXPECT_EQ(kept.menus[i].title, fresh.menus[i].title);
        EXPECT_EQ(kept.menus[i].role, fresh.menus[i].role);
        EXPECT_TRUE(kept.menus[i].items == fresh.menus[i].items) << fresh.menus[i].title;
    }
    ASSERT_EQ(kept.documents.size(), fresh.documents.size());
    for (std::size_t i = 0; i < kept.documents.size(); ++i) {
        EXPECT_EQ(kept.documents[i].command, fresh.documents[i].command);
        EXPECT_EQ(kept.documents[i].title, fresh.documents[i].title);
        EXPECT_EQ(kept.documents[i].current, fresh.documents[i].current);
    }
}

}  // namespace

// Once the tabs are open, the steps change the state directly and compare with no frame in
// between. A piece of state that the stored bar does not watch shows up as a mismatch under that
// step's name, so new state that alters a menu needs a step here.
TEST(AppMenus, KeptBarFollowsEveryChangeTheMenusShow) {
    using quorvant_ui::state::Mode;
    using quorvant_ui::state::RightPanel;
    Rig r;
    r.settle();
    expect_kept_is_fresh(r, "no document");
    r.open("a.pdf");
    r.settle();
    expect_kept_is_fresh(r, "one document");
    r.open("b.pdf");
    r.settle();
    expect_kept_is_fresh(r, "second tab");
    ASSERT_EQ(r.app->docs.size(), 2u);
    r.app->active = 0;
    expect_kept_is_fresh(r, "first tab active");
    auto& view = r.app->docs[0];

    r.app->theme = quorvant_ui::app::Theme::Dark;
    expect_kept_is_fresh(r, "theme");
    r.app->right_panel = RightPanel::Bookmarks;
    expect_kept_is_fresh(r, "bookmarks panel");
    r.app->right_panel = RightPanel::Comments;
    expect_kept_is_fresh(r, "comments panel");
    r.app->left_panel_open = !r.app->left_panel_open;
    expect_kept_is_fresh(r, "tools pane");
    r.app->mode = Mode::Read;
    expect_kept_is_fresh(r, "read mode");
    r.app->full_screen = true;
    expect_kept_is_fresh(r, "full screen");
    view.layout = quorvant_ui::canvas::PageLayout::TwoUp;
    expect_kept_is_fresh(r, "two up");
    view.continuous = !view.continuous;
    expect_kept_is_fresh(r, "continuous");
    view.page_gaps = !view.page_gaps;
    expect_kept_is_fresh(r, "page gaps");
    view.cover = !view.cover;
    expect_kept_is_fresh(r, "cover");
    view.open_organize();
    expect_kept_is_fresh(r, "organizer");
    r.app->copy_pages(false);
    ASSERT_TRUE(r.app->page_clipboard);
    expect_kept_is_fresh(r, "pages copied");
    r.app->recent.push_back({"a.pdf", "/tmp/a.pdf", 1, 1});
    expect_kept_is_fresh(r, "a recent file");
    // The list keeps its length of one while its text changes, which a comparison of the number of
    // entries would miss.
    r.app->recent[0].name = "c.pdf";
    expect_kept_is_fresh(r, "a recent file renamed");
    // Puts an edit on the undo stack, and the undo below moves it to the redo side, so both
    // history rows change in turn.
    ASSERT_TRUE(r.app->apply_edit(quorvant_engine::edit::RotatePages{{0}, 90}));
    expect_kept_is_fresh(r, "an edit to undo");
    ASSERT_TRUE(r.app->execute("edit.undo"));
    expect_kept_is_fresh(r, "an edit to redo");
    r.app->active.reset();
    expect_kept_is_fresh(r, "no active tab");
}

TEST(AppMenus, AChangeShowsInTheOpenMenuOnTheVeryNextFrame) {
    Rig r;
    r.settle();
    // Reports a missing row by its label and returns null, so the callers assert before they use
    // it. Rows are looked up again after a step instead of reusing the earlier node.
    auto row = [&](std::string_view label, qt::Role role = qt::Role::MenuItem) {
        const qt::AccessNode* n = r.h->tree().find(role, label);
        EXPECT_NE(n, nullptr) << label;
        return n;
    };
    r.h->key(qt::Key::F, qt::Modifiers::alt_only());
    r.settle();
    const qt::AccessNode* close = row("Close file");
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->disabled);
    r.open("a.pdf");
    ASSERT_TRUE(menus::menu_state(*r.app, r.ctx(), {"file.close", nullptr}).enabled);
    // Exactly one frame: settling here would hide a menu that catches up a frame late.
    r.h->step();
    close = row("Close file");
    ASSERT_NE(close, nullptr);
    EXPECT_FALSE(close->disabled) << "enabled in the frame right after the document opened";

    r.h->key(qt::Key::Escape);
    r.settle();
    r.h->key(qt::Key::V, qt::Modifiers::alt_only());
    r.settle();
    const qt::AccessNode* pane = row("Show or hide the Tools panel", qt::Role::CheckBox);
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(pane->toggled);
    // The value is copied before the step, so the comparison does not depend on the node of the
    // earlier frame.
    const bool was = *pane->toggled;
    r.app->left_panel_open = !r.app->left_panel_open;
    r.h->step();
    pane = row("Show or hide the Tools panel", qt::Role::CheckBox);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->toggled, std::optional<bool>(!was)) << "the check mark follows at once";
}

TEST(Shortcuts, EveryRegistryBindingFiresUnderCtrl) {
    Rig r;
    r.settle();
    r.open("a.pdf");
    r.settle();
    std::size_t n = 0;
    for (const keys::Binding& b : keys::bindings()) {
        // These two need a view history, which a newly opened document lacks; the test after this
        // one covers their key without it.
        if (b.id == "view.previous_view" || b.id == "view.next_view") continue;  // need a history
        SCOPED_TRACE(std::string(b.id));
        r.dispatched.clear();
        qt::Modifiers m;
        // Ctrl and the command modifier are set together, so a binding that names either one is
        // pressed the same way.
        m.ctrl = m.command = b.command || b.control;
        m.shift = b.shift;
        auto key = morvo_keymap::Key::parse(b.key);
        ASSERT_TRUE(key);
        r.h->key(key->to_gui_key(), m);
        r.h->step();
        ASSERT_EQ(r.dispatched.size(), 1u);
        EXPECT_EQ(r.dispatched[0], b.id);
        ++n;
        // Put back after each key, so the next binding starts from the same window state.
        r.app->full_screen = false;
    }
    // Exactly the two history commands may be skipped; if one of them were renamed or removed, the
    // count would no longer match.
    EXPECT_EQ(n, keys::bindings().size() - 2);
    // A lower bound, so an empty table can't pass by giving the loop nothing to do.
    EXPECT_GE(keys::bindings().size(), 25u);
}

TEST(Shortcuts, EmptyHistoryLeavesCtrlBracketAlone) {
    Rig r;
    r.settle();
    r.open("a.pdf");
    r.settle();
    // With no earlier view to return to, the key must not be dispatched at all, so it stays free
    // for others.
    r.h->key(qt::Key::OpenBracket, qt::Modifiers::ctrl_only());
    r.h->step();
    EXPECT_TRUE(r.dispatched.empty());
}

TEST(Shortcuts, SpaceGivesHandAndHMakesItStay) {
    Rig r;
    r.settle();
    r.open("a.pdf");
    r.settle();
    using Tool = quorvant_ui::state::ActiveTool;
    // Starts from a tool other than Hand or Select, so that both the borrowed tool and the return
    // to the old one can be seen.
    r.app->tool = Tool{Tool::Kind::EditText, 0};
    // Space is held down with key_down, while key presses and releases at once; the tool is lent
    // for as long as the key is held.
    r.h->key_down(qt::Key::Space);
    r.h->step();
    EXPECT_EQ(r.app->tool.kind, Tool::Kind::Hand);
    r.h->key_up(qt::Key::Space);
    r.h->step();
    EXPECT_EQ(r.app->tool.kind, Tool::Kind::EditText);
    r.h->key_down(qt::Key::Space);
    r.h->step();
    // H during the hold turns the lent Hand into the chosen tool, so the release below no longer
    // brings EditText back.
    r.h->key(qt::Key::H);
    r.h->step();
    r.h->key_up(qt::Key::Space);
    r.h->step();
    EXPECT_EQ(r.app->tool.kind, Tool::Kind::Hand);
    r.h->key(qt::Key::V);
    r.h->step();
    EXPECT_EQ(r.app->tool.kind, Tool::Kind::Select);
}

TEST(Shortcuts, CommentNudges) {
    Rig r;
    std::string subtype = "Square";
    std::vector<qt::Vec2> moves;
    // Reads subtype by reference, so the assignment further down changes what the shortcut step
    // sees as selected without setting the seam again.
    r.seams->selected_comment = [&](const QuorvantApp&) {
        return std::optional<keys::SelectedComment>(keys::SelectedComment{subtype, false, false});
    };
    r.seams->move_comment = [&](QuorvantApp&, qt::Vec2 d) { moves.push_back(d); };
    r.settle();
    r.open("a.pdf");
    r.settle();
    // Shift or Ctrl moves by 10 and a plain arrow by 1, with y growing downwards, which gives (10,
    // 0), (-10, 0) and (0, 1).
    r.h->key(qt::Key::ArrowRight, qt::Modifiers::shift_only());
    r.h->step();
    r.h->key(qt::Key::ArrowLeft, qt::Modifiers::ctrl_only());
    r.h->step();
    r.h->key(qt::Key::ArrowDown);
    r.h->step();
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[0], (qt::Vec2{10, 0}));
    EXPECT_EQ(moves[1], (qt::Vec2{-10, 0}));
    EXPECT_EQ(moves[2], (qt::Vec2{0, 1}));
    subtype = "Highlight";
    r.h->key(qt::Key::ArrowRight, qt::Modifiers::shift_only());
    r.h->step();
    // A Highlight is not moved by the arrows, so the count stays at the three moves of the Square.
    EXPECT_EQ(moves.size(), 3u);
}

TEST(Shortcuts, SavePromptKeys) {
    Rig r;
    std::vector<std::string> answers;
    r.seams->resolve_close = [&](QuorvantApp&, std::string_view c) { answers.emplace_back(c); };
    r.settle();
    r.app->close_request.emplace();
    // The buttons count from 0: "Don't save", "Cancel", "Save"; so the prompt starts on "Save".
    r.app->close_prompt_focus = 2;
    // The prompt shows for a frame before a key reaches it; the window's chrome under it then
    // offers no keyboard stops.
    r.h->step();
    struct Step {
        qt::Key key;
        qt::Modifiers mods;
        int focus;
    };
    // From 2, Tab wraps to 0 and Shift+Tab wraps back to 2. The arrows stop at the ends: Right
    // stays on 2, Left goes to 1, Up goes to 0 and a second Up stays there.
    for (Step s : {Step{qt::Key::Tab, {}, 0}, Step{qt::Key::Tab, qt::Modifiers::shift_only(), 2},
                   Step{qt::Key::ArrowRight, {}, 2}, Step{qt::Key::ArrowLeft, {}, 1},
                   Step{qt::Key::ArrowUp, {}, 0}, Step{qt::Key::ArrowUp, {}, 0}}) {
        r.h->key(s.key, s.mods);
        r.h->step();
        EXPECT_EQ(r.app->close_prompt_focus, s.focus);
    }
    // The marked button is 0, so Enter answers "Don't save". The seam records the answer without
    // closing the prompt, which is why Escape and Ctrl+D can be tried on the same one.
    r.h->key(qt::Key::Enter);
    r.h->step();
    r.h->key(qt::Key::Escape);
    r.h->step();
    r.h->key(qt::Key::D, qt::Modifiers::ctrl_only());
    r.h->step();
    r.h->key(qt::Key::S, qt::Modifiers::ctrl_only());  // nothing else in the prompt
    r.h->step();
    EXPECT_EQ(answers, (std::vector<std::string>{"Don't save", "Cancel", "Don't save"}));
    EXPECT_TRUE(r.dispatched.empty());
}

// The same keys with the prompt drawn over a document with unsaved work: its buttons are
// keyboard stops, yet Tab and Shift+Tab walk the prompt's own cycle, the toolkit's focus and
// its ring follow the marked button, and Enter answers with it.
TEST(Shortcuts, SavePromptKeysWithThePromptDrawn) {
    Rig r(true);
    std::vector<std::string> answers;
    r.seams->resolve_close = [&](QuorvantApp&, std::string_view c) { answers.emplace_back(c); };
    r.settle();
    r.open("a.pdf");
    r.settle();
    // Turning a page makes the document unsaved, so that the prompt is about real work.
    ASSERT_TRUE(r.app->apply_edit_to(r.app->docs[0].doc,
                                     quorvant_engine::edit::RotatePages{{0}, 90}));
    ASSERT_TRUE(r.app->has_unsaved_work(0));
    r.app->close_request = quorvant_ui::app::CloseRequest::document(r.app->docs[0].doc);
    r.app->close_prompt_focus = 2;
    r.h->run(3);
    ASSERT_TRUE(r.h->tree().find(qt::Role::Button, "Don't save"));
    // In the order of close_prompt_focus, so a label can be looked up by the expected number.
    const char* labels[3] = {"Don't save", "Cancel", "Save"};
    struct Step {
        qt::Key key;
        qt::Modifiers mods;
        int focus;
    };
    // Starting from 2 the marks run 0, 1, 2, 1, 0, 2, 0, which crosses the wrap in both
    // directions.
    for (Step s : {Step{qt::Key::Tab, {}, 0}, Step{qt::Key::Tab, {}, 1}, Step{qt::Key::Tab, {}, 2},
                   Step{qt::Key::Tab, qt::Modifiers::shift_only(), 1},
                   Step{qt::Key::Tab, qt::Modifiers::shift_only(), 0},
                   Step{qt::Key::Tab, qt::Modifiers::shift_only(), 2}, Step{qt::Key::Tab, {}, 0}}) {
        r.h->key(s.key, s.mods);
        // Two frames, so that the toolkit's focus has time to follow the mark before the two are
        // compared.
        r.h->run(2);
        EXPECT_EQ(r.app->close_prompt_focus, s.focus);
        EXPECT_EQ(r.ctx().focused(), r.h->get(qt::Role::Button, labels[s.focus]).id)
            << "the toolkit's focus is on the marked button";
    }
    r.h->key(qt::Key::Enter);
    r.h->step();
    EXPECT_EQ(answers, (std::vector<std::string>{"Don't save"}));
    EXPECT_TRUE(r.dispatched.empty());
}

TEST(Shortcuts, TheDefaultsSelectAllCopyAndAnswerTheSavePrompt) {
    Rig r;
    r.settle();
    // One page with a single line of text in a standard font, so the text copied after Select All
    // is known exactly. No seam is replaced in this test, so the application's own handlers
    // answer.
    const std::string text = quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font "
        "<< /F1 5 0 R >> >> /Contents 4 0 R >> endobj\n"
        "4 0 obj << /Length {{len}} >> stream\nBT /F1 12 Tf 20 100 Td (alpha beta) Tj ET\n"
        "endstream endobj\n"
        "5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    auto opened = r.app->open_bytes_with_focus(
        "t.pdf", std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end()), true);
    ASSERT_TRUE(opened) << opened.error();
    r.settle();  // the page's text arrives
    ASSERT_FALSE(r.app->docs[0].has_selected_text());

    r.h->key(qt::Key::A, qt::Modifiers::ctrl_only());
    r.h->step();
    EXPECT_TRUE(r.app->docs[0].has_selected_text());

    // Sends the copy event itself and not Ctrl+C, so the test covers what the application does
    // with the event.
    r.h->push(qt::event::Copy{});
    const auto& out = r.h->step();
    std::vector<std::string> copied;
    // Gathers the copy commands of this one frame; comparing the whole list also catches the text
    // being copied twice.
    for (const auto& c : out.platform.commands) {
        if (c.kind == qt::WindowCommand::Kind::CopyText) copied.push_back(c.text);
    }
    EXPECT_EQ(copied, std::vector<std::string>{"alpha beta"});

    // The save prompt's keys reach the application's answer.
    r.app->session.documents[0].modified = true;
    r.app->request_close_tab(0);
    ASSERT_TRUE(r.app->close_request);
    r.h->key(qt::Key::Escape);
    r.h->step();
    EXPECT_FALSE(r.app->close_request) << "Cancel";
    EXPECT_EQ(r.app->docs.size(), 1u);
    r.app->request_close_tab(0);
    ASSERT_TRUE(r.app->close_request);
    // The answer reaches the application here: the request ends and the tab goes, while Escape
    // above ended the request and kept the tab.
    r.h->key(qt::Key::D, qt::Modifiers::ctrl_only());
    r.h->step();
    EXPECT_FALSE(r.app->close_request);
    EXPECT_TRUE(r.app->docs.empty()) << "Don't save";
}

TEST(Reveal, MissingProgramsGiveTheErrorText) {
    // With no PATH, neither program is found.
    const char* old = std::getenv("PATH");
    // Copied before setenv, because changing the environment may invalidate the text that getenv
    // returned.
    std::string saved = old ? old : "";
    setenv("PATH", "/nonexistent", 1);
    auto r = menus::tab_context::reveal_via("/tmp/x, y.pdf");
    // Restored before the ASSERT, which would leave the test early and let later tests run with
    // the false PATH.
    setenv("PATH", saved.c_str(), 1);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Could not reveal the file in the system file manager");
}

TEST(Shortcuts, FocusedFieldKeepsUndoWhileSaveStillWorks) {
    // The application is not given to the harness here; a bare frame function calls the shortcut
    // step directly, so no menu bar or dialog takes part.
    QuorvantApp app;
    keys::Seams seams;
    keys::State st;
    std::vector<std::string> dispatched;
    // Without a Rig nothing removes this recorder, and it writes into a local vector, so the last
    // line of the test has to clear it.
    menus::set_dispatch([&](QuorvantApp&, qt::Context&, std::string_view id) { dispatched.emplace_back(id); });
    const qt::Id field = qt::Id::root().with("field");
    bool undo_left = false;
    qt::Harness h([&](qt::Ui& ui) {
        // A text field holding the keyboard, as the toolkit's field reports itself.
        ui.ctx().request_focus(field);
        ui.ctx().set_wants_text_input(field);
        keys::shortcuts(app, ui.ctx(), seams, st);
        // Read after the shortcut step: the key still counts as pressed if the step did not take
        // it, which leaves Undo to the field. The value is overwritten in each frame, so it is
        // checked after exactly one.
        undo_left = ui.ctx().input().key_pressed(qt::Key::Z);
    });
    h.run(2);
    h.key(qt::Key::Z, qt::Modifiers::ctrl_only());
    h.step();
    EXPECT_TRUE(undo_left);
    EXPECT_TRUE(dispatched.empty());
    h.key(qt::Key::S, qt::Modifiers::ctrl_only());
    h.step();
    EXPECT_EQ(dispatched, (std::vector<std::string>{"file.save"}));
    // Shift turns the same key into another command; the whole list is compared, so a plain save
    // fired along with it would fail.
    h.key(qt::Key::S, qt::Modifiers::ctrl_only().plus(qt::Modifiers::shift_only()));
    h.step();
    EXPECT_EQ(dispatched, (std::vector<std::string>{"file.save", "file.save_as"}));
    menus::set_dispatch({});
}

}  // namespace menus_test
