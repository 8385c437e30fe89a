// The in-window bar, headless: scripted events, the harness's fake clock, widgets found through
// the accessibility tree.

#include "morvo_menu/bar.hpp"

#include "menu_fixtures.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"

#include <gtest/gtest.h>

namespace bar_test {

using namespace menu_test;
using namespace morvo_menu::bar;
namespace tk = quorvant_toolkit;

namespace {

Item disabled(std::string id, std::string label) {
    Item i = item(std::move(id), std::move(label));
    i.enabled = false;
    return i;
}

// The tests rely on this order: in File, Revert is row 2 and disabled, and Export is the one
// submenu. File, Edit and View are titles 0, 1 and 2.
std::vector<Menu> sample_menus() {
    std::vector<Menu> m;
    m.push_back(Menu{"File",
                     {node("file.open", "Open…", cmd_key(Key::O)), node("file.save", "Save", cmd_key(Key::S)),
                      Node::item(disabled("file.revert", "Revert")), sep(),
                      Node::submenu("Export", {node("export.docx", "Word"), node("export.text", "Text")}),
                      node("file.close", "Close")},
                     MenuRole::File});
    m.push_back(Menu{"Edit", {node("edit.undo", "Undo"), node("edit.redo", "Redo")}, MenuRole::Edit});
    m.push_back(Menu{"View", {node("view.full_screen", "Full screen")}, MenuRole::View});
    return m;
}

// A bar in a strip of the given width at the top of the window.
struct BarRig {
    // These fields are read again in every frame, so a test can change the menus, gate, style or
    // width between steps and see the effect in the next frame.
    std::vector<Menu> menus = sample_menus();
    morvo_menu::driver::Gate gate;
    ShortcutStyle style = ShortcutStyle::Other;
    float width = 800;
    // Holds the choices of the latest frame alone; all_chosen gathers them over the whole test, so
    // a choice is not lost when several frames run.
    std::vector<CommandRef> chosen;
    std::vector<std::string> all_chosen;
    bool text_field = false;
    std::string typed;
    // Declared last and so destroyed first, while the fields its frame callback uses still exist.
    std::unique_ptr<tk::Harness> h;

    explicit BarRig(tk::Vec2 size = {800, 600}) {
        // The callback keeps a pointer to this rig, so a rig must stay where it was built; a moved
        // one would still draw from the old object.
        h = std::make_unique<tk::Harness>([this](tk::Ui& ui) { frame(ui); }, size);
    }
    void frame(tk::Ui& ui) {
        ui.put(tk::Rect::from_min_size({0, 0}, {width, 20}), [&](tk::Ui& strip) {
            MenuBarUi bar;
            bar.menus = &menus;
            bar.id = tk::Id::root().with("bar");
            bar.gate = gate;
            bar.shortcut_style = style;
            // show is called on an rvalue, so the bar object lasts for one frame. What must
            // outlive the frame, such as the Nav record that dump reads, is kept in the context's
            // memory under the bar's id.
            chosen = std::move(bar).show(strip);
            for (auto& c : chosen) all_chosen.push_back(c.id);
        });
        // Whatever the bar leaves unconsumed, as a text field below it would get it.
        for (const tk::Event& e : ui.ctx().input().events()) {
            // Runs after the bar has been shown, so text the bar has consumed is already gone from
            // the events and typed gets the rest.
            if (const auto* t = std::get_if<tk::event::Text>(&e)) typed += t->text;
        }
    }
    const tk::AccessNode* find(tk::Role role, std::string_view label) { return h->tree().find(role, label); }
    // Looks for the MenuItem role, which titles and command rows share. Check and radio rows have
    // roles of their own and are not found this way.
    bool shows(std::string_view label) { return find(tk::Role::MenuItem, label) != nullptr; }
    // A row that is not shown also counts as not selected, so a false result alone does not prove
    // that the row is there.
    bool selected(std::string_view label) {
        const tk::AccessNode* n = find(tk::Role::MenuItem, label);
        return n && n->selected;
    }
    // A missing label fails the test but still returns a default point, so the test goes on
    // instead of following a null pointer.
    tk::Vec2 centre(std::string_view label) {
        const tk::AccessNode* n = find(tk::Role::MenuItem, label);
        EXPECT_NE(n, nullptr) << label;
        return n ? n->bounds.center() : tk::Vec2{};
    }
    void key(tk::Key k, tk::Modifiers m = {}) {
        h->key(k, m);
        h->run(3);  // the key, the menu it opens, its first row selected
    }
    void settle() { h->run(2); }
    // State for failure messages, read straight from the bar's Nav record. A dash stands for an
    // empty optional, and each hold is printed as its state number and row index.
    std::string dump() {
        auto* nav = h->ctx().memory().get_temp<nav::Nav>(nav_id(tk::Id::root().with("bar")));
        if (!nav) return "no nav";
        std::string s = "open=" + (nav->open ? std::to_string(*nav->open) : "-") + " level=" + std::to_string(nav->level) + " sel=";
        for (auto& x : nav->selected) s += x ? std::to_string(*x) + "," : "-,";
        s += " holds=";
        for (auto& x : nav->holds) s += std::to_string(int(x.state)) + "/" + std::to_string(x.index) + ",";
        s += " settle=" + (nav->settle_level ? std::to_string(*nav->settle_level) : "-");
        s += " t=" + std::to_string(h->ctx().input().time) + " lm=" + std::to_string(h->ctx().input().pointer.last_move_time);
        s += " rows=";
        for (auto& l : nav->rows) s += std::to_string(l.size()) + ",";
        return s;
    }
};

const tk::Modifiers kAlt = tk::Modifiers::alt_only();

}  // namespace

TEST(Bar, TitlesAreMenuItemsWithPopupsAndAccessKeys) {
    BarRig r;
    r.settle();
    const tk::AccessNode* file = r.find(tk::Role::MenuItem, "File");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->has_popup);
    EXPECT_EQ(file->access_key, U'F');
    EXPECT_EQ(file->expanded, false);
    ASSERT_FALSE(r.h->tree().find_all(tk::Role::MenuBar).empty());
    // The rows of a closed menu are not in the accessibility tree at all, which is what lets shows
    // tell open from closed.
    EXPECT_FALSE(r.shows("Save"));
}

TEST(Bar, AltLetterOpensWithFirstRowSelectedAndLettersUnderlined) {
    BarRig r;
    r.settle();
    r.h->key_down(tk::Key::AltLeft, kAlt);
    r.h->key_down(tk::Key::F, kAlt);
    r.h->step();
    // Both keys went down in one frame. F now goes up first, with Alt still held, and the bare Alt
    // release comes last.
    r.h->key_up(tk::Key::F, kAlt);
    r.h->key_up(tk::Key::AltLeft);
    r.settle();
    ASSERT_TRUE(r.shows("Open…"));
    EXPECT_TRUE(r.selected("Open…"));
    EXPECT_EQ(r.find(tk::Role::MenuItem, "File")->expanded, true);
    EXPECT_EQ(r.find(tk::Role::MenuItem, "Save")->access_key, U'S');
    EXPECT_EQ(r.find(tk::Role::MenuItem, "Save")->shortcut, "Ctrl+S");
    // The Alt release after the letter is no tap: the menu stays open.
    EXPECT_TRUE(r.shows("Open…"));
}

// Down visits Open…, Save, Export and Close and then starts again at Open…, so the disabled Revert
// and the separator are both passed over. Up from Open… takes the same wrap backwards to Close.
TEST(Bar, ArrowsWrapOverDisabledRowsAndEnterOnDisabledDoesNothing) {
    BarRig r;
    r.settle();
    r.key(tk::Key::F, kAlt);
    ASSERT_TRUE(r.selected("Open…"));
    r.key(tk::Key::ArrowDown);
    EXPECT_TRUE(r.selected("Save"));
    r.key(tk::Key::ArrowDown);  // over the disabled Revert
    EXPECT_TRUE(r.selected("Export"));
    r.key(tk::Key::ArrowDown);
    r.key(tk::Key::ArrowDown);  // wraps
    EXPECT_TRUE(r.selected("Open…"));
    r.key(tk::Key::ArrowUp);
    EXPECT_TRUE(r.selected("Close"));
    // Right on a command row moves to the next title; from the last it wraps to the first.
    r.key(tk::Key::ArrowRight);
    EXPECT_TRUE(r.shows("Undo"));
    // The first Left returns from Edit to File, the second wraps from File to View, the last
    // title.
    r.key(tk::Key::ArrowLeft);
    r.key(tk::Key::ArrowLeft);
    EXPECT_TRUE(r.shows("Full screen"));
    r.key(tk::Key::ArrowRight);
    EXPECT_TRUE(r.shows("Open…"));
}

TEST(Bar, RightOpensSubmenuWithFirstRowLeftClosesOnlyIt) {
    BarRig r;
    r.settle();
    r.key(tk::Key::F, kAlt);
    // Two steps suffice, Open… to Save to Export, as Revert is skipped.
    for (int i = 0; i < 2; ++i) r.key(tk::Key::ArrowDown);
    ASSERT_TRUE(r.selected("Export"));
    r.key(tk::Key::ArrowRight);
    ASSERT_TRUE(r.shows("Word"));
    EXPECT_TRUE(r.selected("Word"));
    EXPECT_EQ(r.find(tk::Role::MenuItem, "Export")->expanded, true);
    // Left ends the submenu level alone: File stays open and the selection is back on the row that
    // owned the submenu.
    r.key(tk::Key::ArrowLeft);
    EXPECT_FALSE(r.shows("Word"));
    EXPECT_TRUE(r.shows("Open…"));
    EXPECT_TRUE(r.selected("Export"));
    // Enter on a submenu row opens it; Enter on a command row chooses it.
    r.key(tk::Key::Enter);
    ASSERT_TRUE(r.selected("Word"));
    r.key(tk::Key::ArrowDown);
    // Sent through the harness with a single step, so the choice has to arrive in the very frame
    // that sees Enter.
    r.h->key(tk::Key::Enter);
    r.h->step();
    EXPECT_EQ(r.all_chosen, (std::vector<std::string>{"export.text"}));
    r.settle();
    EXPECT_FALSE(r.shows("Open…"));
}

TEST(Bar, EnterOnDisabledRowIsConsumed) {
    BarRig r;
    r.settle();
    r.key(tk::Key::F, kAlt);
    // Select the disabled row through the record, as a stale selection would.
    r.key(tk::Key::ArrowDown);
    auto* nav = r.h->ctx().memory().get_temp<nav::Nav>(nav_id(tk::Id::root().with("bar")));
    ASSERT_NE(nav, nullptr);
    // Row 2 is Revert. Arrow keys cannot reach it, as step picks from selectable rows only, so the
    // index is written into the record the bar itself uses.
    nav->selected = {2};
    r.key(tk::Key::Enter);
    // Enter neither runs the disabled command nor closes the menu.
    EXPECT_TRUE(r.all_chosen.empty());
    EXPECT_TRUE(r.shows("Open…"));
}

TEST(Bar, F10RightDownEnterRunsTheRowsCommand) {
    BarRig r;
    r.settle();
    r.key(tk::Key::F10);
    // F10 selects the title, Right moves on to Edit, and Down opens that menu with its first row
    // selected, so Enter has a command to run.
    EXPECT_TRUE(r.find(tk::Role::MenuItem, "File")->selected);
    r.key(tk::Key::ArrowRight);
    EXPECT_TRUE(r.find(tk::Role::MenuItem, "Edit")->selected);
    r.key(tk::Key::ArrowDown);
    ASSERT_TRUE(r.selected("Undo")) << r.dump();
    r.key(tk::Key::Enter);
    EXPECT_EQ(r.all_chosen, (std::vector<std::string>{"edit.undo"}));
}

TEST(Bar, F10WithShiftTogglesWithCtrlNot) {
    BarRig r;
    r.settle();
    r.key(tk::Key::F10, tk::Modifiers::shift_only());
    EXPECT_TRUE(r.find(tk::Role::MenuItem, "File")->selected);
    r.key(tk::Key::F10, tk::Modifiers::shift_only());
    EXPECT_FALSE(r.find(tk::Role::MenuItem, "File")->selected);
    // The bar is without focus at this point, so if Ctrl+F10 toggled as well, File would show as
    // selected.
    r.key(tk::Key::F10, tk::Modifiers::ctrl_only());
    EXPECT_FALSE(r.find(tk::Role::MenuItem, "File")->selected);
}

TEST(Bar, AltTap) {
    BarRig r;
    r.settle();
    // A tap is Alt going down and up in separate frames with no other key or button in between.
    // The first tap gives the bar focus and the second takes it away.
    auto tap = [&] {
        r.h->key_down(tk::Key::AltLeft, kAlt);
        r.h->step();
        r.h->key_up(tk::Key::AltLeft);
        r.settle();
    };
    tap();
    EXPECT_TRUE(r.find(tk::Role::MenuItem, "File")->selected);
    tap();
    EXPECT_FALSE(r.find(tk::Role::MenuItem, "File")->selected);
    // Alt followed by another key is no tap.
    r.h->key_down(tk::Key::AltLeft, kAlt);
    // Tab arrives while Alt is down, so the release that follows must not count as a tap.
    r.h->key(tk::Key::Tab, kAlt);
    r.h->step();
    r.h->key_up(tk::Key::AltLeft);
    r.settle();
    EXPECT_FALSE(r.find(tk::Role::MenuItem, "File")->selected);
    // Alt with a pointer button held is no tap.
    r.h->press({400, 300});
    r.h->step();
    // The button went down a frame earlier and is let go only after Alt, so it is held for the
    // whole of the would-be tap.
    r.h->key_down(tk::Key::AltLeft, kAlt);
    r.h->step();
    r.h->key_up(tk::Key::AltLeft);
    r.h->release({400, 300});
    r.settle();
    EXPECT_FALSE(r.find(tk::Role::MenuItem, "File")->selected);
    // With a menu open, a tap closes every menu.
    r.key(tk::Key::F, kAlt);
    ASSERT_TRUE(r.shows("Open…"));
    tap();
    EXPECT_FALSE(r.shows("Open…"));
}

TEST(Bar, FocusedBarLettersAndPointerPress) {
    BarRig r;
    r.settle();
    r.key(tk::Key::F10);
    r.h->key(tk::Key::E);
    // A real key press brings both a key event and a text event, so the test sends both. The empty
    // typed below shows that the bar consumed the text as well as the key.
    r.h->type("e");
    r.h->run(3);
    EXPECT_TRUE(r.shows("Undo"));
    EXPECT_TRUE(r.selected("Undo"));
    EXPECT_EQ(r.typed, "");
    // A letter no row has is not consumed.
    r.h->key(tk::Key::Q);
    // No row of the open Edit menu answers to Q, so its text has to pass through to the field.
    r.h->type("q");
    r.settle();
    EXPECT_EQ(r.typed, "q");
    r.key(tk::Key::Escape);
    EXPECT_FALSE(r.shows("Undo"));

    // A pointer press anywhere ends the bar focus in the same frame.
    r.key(tk::Key::F10);
    ASSERT_TRUE(r.find(tk::Role::MenuItem, "File")->selected);
    r.h->press({400, 300});
    r.h->step();
    r.h->release({400, 300});
    r.h->step();
    EXPECT_FALSE(r.find(tk::Role::MenuItem, "File")->selected);
}

// With text focus in the gate, the letter must not open Edit even though F10 came before it: the
// text stays in the events, and File is not selected at the end.
TEST(Bar, LetterWithTextFocusReachesTheField) {
    BarRig r;
    r.gate.text_focus = true;
    r.settle();
    r.key(tk::Key::F10);
    r.h->key(tk::Key::E);
    r.h->type("e");
    r.settle();
    EXPECT_FALSE(r.shows("Undo"));
    EXPECT_EQ(r.typed, "e");
    EXPECT_FALSE(r.find(tk::Role::MenuItem, "File")->selected);
}

TEST(Bar, ModalGateGreysItemsAndDropsFocus) {
    BarRig r;
    r.settle();
    r.key(tk::Key::F10);
    ASSERT_TRUE(r.find(tk::Role::MenuItem, "File")->selected);
    // The bar has focus when the gate changes, so this checks that focus already taken is dropped,
    // not merely refused.
    r.gate.modal = true;
    r.settle();
    EXPECT_FALSE(r.find(tk::Role::MenuItem, "File")->selected);
    // A modal gate does not stop a title from opening. Its rows are shown disabled, and clicking
    // one chooses nothing.
    r.h->click_node(tk::Role::MenuItem, "File");
    r.settle();
    ASSERT_TRUE(r.shows("Save"));
    EXPECT_TRUE(r.find(tk::Role::MenuItem, "Save")->disabled);
    EXPECT_EQ(r.find(tk::Role::MenuItem, "Save")->access_key, U'S');  // letters still assigned
    r.h->click_node(tk::Role::MenuItem, "Save");
    r.settle();
    EXPECT_TRUE(r.all_chosen.empty());
}

TEST(Bar, PressOpensReleaseKeepsNextPressCloses) {
    BarRig r;
    r.settle();
    tk::Vec2 file = r.centre("File");
    r.h->move_to(file);
    r.h->press(file);
    r.h->step();
    // The popup is looked up by its id, built in the same steps as the bar builds it: bar id,
    // title, index 0 for File, menu. A change to that chain in the bar has to be repeated here.
    EXPECT_TRUE(r.h->ctx().is_popup_open(tk::Id::root().with("bar").with("title").with(std::uint64_t{0}).with("menu")));
    r.h->release(file);
    r.settle();
    EXPECT_TRUE(r.shows("Open…"));
    // The pointer is still on the title. This second press must close the menu, and the release
    // after it must not open it again.
    r.h->press(file);
    r.h->step();
    r.h->release(file);
    r.settle();
    EXPECT_FALSE(r.shows("Open…"));
    // A click (press and release in one frame) opens it too.
    r.h->click(file);
    r.settle();
    EXPECT_TRUE(r.shows("Open…"));
    // Sliding onto another title opens its menu without a click; a resting pointer does nothing.
    r.h->move_to(r.centre("Edit"));
    r.settle();
    EXPECT_TRUE(r.shows("Undo"));
    // One menu is open at a time: sliding to Edit closes File.
    EXPECT_FALSE(r.shows("Open…"));
    // A click on a row chooses it and closes the menu.
    r.h->click(r.centre("Redo"));
    // The choice is reported after one frame; the closing of the menu is checked only after two
    // more.
    r.h->step();
    EXPECT_EQ(r.all_chosen, (std::vector<std::string>{"edit.redo"}));
    r.settle();
    EXPECT_FALSE(r.shows("Undo"));
}

TEST(Bar, ClickOnSubmenuRowOpensItAndChoosesNothing) {
    BarRig r;
    r.settle();
    r.h->click(r.centre("File"));
    r.settle();
    r.h->click(r.centre("Export"));
    r.settle();
    EXPECT_TRUE(r.shows("Word"));
    // The parent menu stays open beside its submenu, and the click on Export reports no command.
    EXPECT_TRUE(r.shows("Open…"));
    EXPECT_TRUE(r.all_chosen.empty());
    // A press outside every menu closes them.
    r.h->click({700, 500});
    r.settle();
    EXPECT_FALSE(r.shows("Open…"));
}

TEST(Bar, OverflowTitles) {
    BarRig r;
    r.settle();
    float sum = 0;
    // The limit is taken from the widths as laid out, so the test does not depend on font metrics.
    for (const char* t : {"File", "Edit", "View"}) sum += r.find(tk::Role::MenuItem, t)->bounds.width();
    // Exactly filled: all show.
    r.width = sum;
    r.settle();
    EXPECT_TRUE(r.shows("File") && r.shows("Edit") && r.shows("View"));
    EXPECT_FALSE(r.shows("⋯"));
    // One point more than fits: the rest moves into "⋯".
    r.width = sum - 1;
    r.settle();
    EXPECT_TRUE(r.shows("⋯"));
    // A title and a submenu row share the MenuItem role, so View has to be absent here for its
    // return after the click to prove that it moved into the overflow menu.
    EXPECT_FALSE(r.shows("View"));
    r.h->click(r.centre("⋯"));
    r.settle();
    EXPECT_TRUE(r.shows("View"));  // as a submenu row of the overflow menu
    // Closes the overflow menu before the bar gets narrower, so that the next part starts with no
    // menu open.
    r.h->click({700, 500});
    // A reserve wider than the bar: one "Menu" holding every menu.
    r.width = 10;
    r.settle();
    EXPECT_TRUE(r.shows("Menu"));
    EXPECT_FALSE(r.shows("File"));
    r.h->click(r.centre("Menu"));
    r.settle();
    // These are now rows inside Menu; File was not shown before the click.
    EXPECT_TRUE(r.shows("File") && r.shows("Edit") && r.shows("View"));
}

TEST(Bar, MacStyleHasNoLettersAndNoKeyboardFocus) {
    BarRig r;
    r.style = ShortcutStyle::Mac;
    r.menus.push_back(Menu{"Файл", {node("x.y", "Пункт")}});
    r.settle();
    // The same title has the access key F in the other style.
    EXPECT_FALSE(r.find(tk::Role::MenuItem, "File")->access_key);
    EXPECT_TRUE(r.shows("Файл"));
    r.key(tk::Key::F10);
    EXPECT_FALSE(r.find(tk::Role::MenuItem, "File")->selected);
}

TEST(Bar, ChecksAndRadiosAndLabelsLineUp) {
    BarRig r;
    Item check = item("view.full_screen", "Full screen");
    check.kind = ItemKind::Check;
    check.checked = true;
    Item radio = item("view.theme.dark", "Dark");
    radio.kind = ItemKind::Radio;
    radio.checked = true;
    Item off = item("view.theme.light", "Light");
    off.kind = ItemKind::Radio;
    // Replaces the rows of View, title 2, and puts two separators at the end, so dropping just one
    // would still leave a Separator node.
    r.menus[2].items = {Node::item(check), Node::item(radio), Node::item(off), sep(), sep()};
    r.settle();
    r.h->click(r.centre("View"));
    r.settle();
    EXPECT_EQ(r.find(tk::Role::CheckBox, "Full screen")->toggled, true);
    EXPECT_EQ(r.find(tk::Role::RadioButton, "Dark")->toggled, true);
    EXPECT_EQ(r.find(tk::Role::RadioButton, "Light")->toggled, false);
    // Trailing separators are not drawn: the menu ends with its last row.
    EXPECT_EQ(r.h->tree().find_all(tk::Role::Separator).size(), 0u);
}

TEST(Bar, LongMenuScrollsWithArrowsAtSixHundredPointsPerSecond) {
    // A window 300 points high cannot hold a hundred rows, so the menu needs its scroll arrows.
    BarRig r({800, 300});
    std::vector<Node> many;
    for (int i = 0; i < 100; ++i) many.push_back(node("row." + std::to_string(i), "Row " + std::to_string(i)));
    r.menus[1].items = many;
    r.settle();
    r.h->click(r.centre("Edit"));
    r.settle();
    const tk::AccessNode* up = r.find(tk::Role::Button, "Scroll menu up");
    const tk::AccessNode* down = r.find(tk::Role::Button, "Scroll menu down");
    ASSERT_NE(up, nullptr);
    ASSERT_NE(down, nullptr);
    tk::Vec2 at = down->bounds.center();
    r.h->move_to(at);
    r.h->set_step_seconds(0.05);
    // Lets the hover on the arrow take effect first, so that the measured frame is one of steady
    // scrolling.
    r.h->run(2);
    float before = r.find(tk::Role::MenuItem, "Row 0")->bounds.min.y;
    r.h->step();
    float after = r.find(tk::Role::MenuItem, "Row 0")->bounds.min.y;
    // At 0.05 s a frame, 600 points per second make 30 points per frame. Row 0 moves up, so its y
    // gets smaller and before minus after is positive.
    EXPECT_NEAR(before - after, 600 * 0.05f, 0.01);
    // Time for up to 200 × 30 = 6000 points of scrolling, to run into the end of the list.
    r.h->run(200);
    // At the end the last row shows and the down arrow rests.
    const tk::AccessNode* last = r.find(tk::Role::MenuItem, "Row 99");
    ASSERT_NE(last, nullptr);
    EXPECT_LE(last->bounds.max.y, 300.0f);
}

TEST(Bar, DiagonalPathKeepsTheSubmenuUntilThePointerRests) {
    // Both paths start alike, with Export's submenu open, and differ only in where the pointer
    // crosses Close. Each round builds its own rig, so no hold or selection carries over.
    for (bool turn_away : {false, true}) {
        SCOPED_TRACE(turn_away ? "turning away" : "resting");
        BarRig r;
        r.settle();
        r.h->click(r.centre("File"));
        r.settle();
        tk::Vec2 exp = r.centre("Export");
        r.h->move_to(exp);
        r.settle();
        ASSERT_TRUE(r.shows("Word"));
        tk::Rect er = r.find(tk::Role::MenuItem, "Export")->bounds;
        tk::Rect cr = r.find(tk::Role::MenuItem, "Close")->bounds;
        // The last point inside Export becomes the start of the triangle that heading tests. From
        // 20 points left of the row's right edge, the next move goes 14 points further right and
        // one row down, which keeps to the submenu's side.
        r.h->move_to({er.max.x - 20, exp.y});
        r.h->step();
        // Across the Close row towards the submenu (or back to the left).
        r.h->move_to({turn_away ? er.min.x + 10 : er.max.x - 6, cr.center().y});
        r.h->run(2);
        if (turn_away) {
            // Moving back to the left leaves the triangle, so the hold ends without any waiting
            // time and Close takes the selection.
            EXPECT_FALSE(r.shows("Word"));
            EXPECT_TRUE(r.selected("Close"));
            continue;
        }
        EXPECT_TRUE(r.shows("Word"));
        EXPECT_TRUE(r.selected("Export"));
        EXPECT_FALSE(r.selected("Close"));
        // A rest of 0.3 s hands the menu to the row under the pointer.
        r.h->advance(0.35);
        r.h->run(3);
        EXPECT_FALSE(r.shows("Word")) << r.dump();
        EXPECT_TRUE(r.selected("Close"));
    }
}

}  // namespace bar_test
