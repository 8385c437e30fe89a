/*
 * Checks how a program's menu bar is rearranged into the macOS layout, along with the helpers that
 * place, remove and take out menu nodes. Most tests build a MenuBar, run mac_layout on it and
 * compare the resulting menus as lists of short strings, then look up single items by command id.
 * Shortcuts the program already uses are reported in the layout's clashes, which several tests
 * read together with the final keys. The remaining tests call ensure_menu, drop_hide_items,
 * take::walk and any_enabled directly.
 */
#include "morvo_menu/layout.hpp"

#include "morvo_menu/bar.hpp"
#include "morvo_menu/driver.hpp"

#include "menu_fixtures.hpp"

#include <gtest/gtest.h>

namespace layout_test {

using namespace menu_test;
using namespace morvo_menu::layout;
using morvo_menu::driver::Gate;

namespace {

// The translation returns its input, so the tests can expect the source titles unchanged. The app
// name turns up in titles such as "Quit Kestrelon".
LayoutOptions options() {
    LayoutOptions o;
    o.app = "Kestrelon";
    o.tr = [](std::string_view s) { return std::string(s); };
    return o;
}

// Writes each node as one string: an item by its label, or by its id if the label is empty, a
// separator as "-", a submenu in square brackets and a standard node in angle brackets. The
// standard case must stay last, because std::get throws if the node holds another kind.
std::vector<std::string> shape(const std::vector<Node>& nodes) {
    std::vector<std::string> out;
    for (const Node& n : nodes) {
        if (const Item* i = n.as_item()) out.push_back(i->label.empty() ? i->command.id : i->label);
        else if (n.is_separator()) out.push_back("-");
        else if (const Submenu* s = n.as_submenu()) out.push_back("[" + s->title + "]");
        else out.push_back("<" + std::get<Standard>(n.v).title + ">");
    }
    return out;
}

// Returns the first menu with the role, or null. The pointer leads into the bar, so it is valid
// only while the bar lives and its menus are not rearranged.
const Menu* menu_with(const MenuBar& bar, MenuRole role) {
    for (const Menu& m : bar.menus) {
        if (m.role == role) return &m;
    }
    return nullptr;
}

// Searches submenus too, because items() walks the whole tree. The result is null if no item has
// the id, which some tests use to show that an item is absent.
const Item* find_item(const MenuBar& bar, std::string_view id) {
    for (const Item* i : bar.items()) {
        if (i->command.id == id) return i;
    }
    return nullptr;
}

Item with_role(Item i, ItemRole r) {
    i.role = r;
    return i;
}

// The flags of Mods run Command, Control, Option in their first three places, as the chords here
// and in the clash table show.
const Chord kCtrlCmdH{Mods{true, true, false, false}, Key::H};

}  // namespace

TEST(MacLayout, BareBarGetsTheStandardApplicationMenu) {
    MenuBar bar;
    Layout l = mac_layout(bar, options());
    ASSERT_FALSE(l.bar.menus.empty());
    EXPECT_EQ(l.bar.menus[0].title, "Kestrelon");
    // An absent About or Settings leaves no separator behind: the menu begins directly with
    // Services.
    EXPECT_EQ(shape(l.bar.menus[0].items),
              (std::vector<std::string>{"<Services>", "-", "Hide Kestrelon", "Hide Others", "<Show All>", "-",
                                        "Quit Kestrelon"}));
    const Item* q = find_item(l.bar, "morvo-quit.quit");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->key, cmd_key(Key::Q));
    EXPECT_TRUE(l.clashes.empty());
    // The Window menu is created; nothing else.
    EXPECT_NE(menu_with(l.bar, MenuRole::Window), nullptr);
}

TEST(MacLayout, AboutSettingsAndOwnAppMenuMove) {
    MenuBar bar;
    // The Settings item sits in Edit, the About item in Help, and a menu of the program's own has
    // the App role. The layout gathers all three into the first menu.
    bar.menus.push_back(Menu{"Edit", {node("edit.undo"), Node::item(with_role(item("app.preferences", "Preferences…"), ItemRole::Settings))}, MenuRole::Edit});
    bar.menus.push_back(Menu{"Extra", {node("app.extra")}, MenuRole::App});
    bar.menus.push_back(Menu{"Help", {Node::item(with_role(item("help.about", "About"), ItemRole::About))}, MenuRole::Help});
    Layout l = mac_layout(bar, options());
    EXPECT_EQ(shape(l.bar.menus[0].items),
              (std::vector<std::string>{"About Kestrelon", "-", "Settings…", "-", "app.extra", "-", "<Services>",
                                        "-", "Hide Kestrelon", "Hide Others", "<Show All>", "-", "Quit Kestrelon"}));
    // The label changed from "Preferences…" to "Settings…" but the command id did not, so the
    // lookup by the program's own id still works.
    const Item* s = find_item(l.bar, "app.preferences");
    EXPECT_EQ(s->key, (Chord{Mods{true, false, false, false}, Key::Comma}));
    // The item came without a shortcut, so Command+comma was given by the layout, and this flag
    // records that.
    EXPECT_TRUE(s->assigned_key);
    EXPECT_EQ(find_item(l.bar, "help.about")->command.id, "help.about");
    // Help stays although empty; the App menu is merged away.
    ASSERT_NE(menu_with(l.bar, MenuRole::Help), nullptr);
    EXPECT_TRUE(menu_with(l.bar, MenuRole::Help)->items.empty());
    int apps = 0;
    for (const Menu& m : l.bar.menus) apps += m.role == MenuRole::App;
    EXPECT_EQ(apps, 1);
}

TEST(MacLayout, ClashTable) {
    // Each case fills a File menu with items that hold the listed chords. The items and notes
    // lists are compared in order, one entry per clash.
    struct Case {
        const char* name;
        std::vector<Node> file;
        std::vector<std::string> items;
        std::vector<std::string> notes;
    };
    const Chord cmd_comma{Mods{true, false, false, false}, Key::Comma};
    const Chord alt_cmd_h{Mods{true, false, true, false}, Key::H};
    const Chord ctrl_cmd_m{Mods{true, true, false, false}, Key::M};
    // The program keeps its chord and the system item gives way. Hide and Minimize fall back to
    // the Control+Command form, and lose their shortcut only if that is taken too. Settings, Hide
    // Others and Quit have no fallback, and Close Window is left out. In the last case the File
    // menu lists M, W, Q, H and comma, yet the clashes come as Settings, Hide, Quit, Close Window,
    // Minimize: the order follows the system items, not the program's menu.
    std::vector<Case> cases = {
        {"cmd-h", {node("app.hide_thing", "", cmd_key(Key::H))}, {"Hide"}, {"Hide moves to ⌃⌘H"}},
        {"cmd-h and ctrl-cmd-h", {node("a", "", cmd_key(Key::H)), node("b", "", kCtrlCmdH)}, {"Hide"}, {"Hide has no shortcut"}},
        {"alt-cmd-h", {node("a", "", alt_cmd_h)}, {"Hide Others"}, {"Hide Others has no shortcut"}},
        {"cmd-q", {node("a", "", cmd_key(Key::Q))}, {"Quit"}, {"Quit has no shortcut"}},
        {"cmd-w", {node("file.close", "", cmd_key(Key::W))}, {"Close Window"}, {"no system Close Window item"}},
        {"cmd-m", {node("a", "", cmd_key(Key::M))}, {"Minimize"}, {"Minimize moves to ⌃⌘M"}},
        {"cmd-m and ctrl-cmd-m", {node("a", "", cmd_key(Key::M)), node("b", "", ctrl_cmd_m)}, {"Minimize"}, {"Minimize has no shortcut"}},
        {"all in order",
         {node("m", "", cmd_key(Key::M)), node("w", "", cmd_key(Key::W)), node("q", "", cmd_key(Key::Q)),
          node("h", "", cmd_key(Key::H)), node("c", "", cmd_comma),
          Node::item(with_role(item("prefs"), ItemRole::Settings))},
         {"Settings", "Hide", "Quit", "Close Window", "Minimize"},
         {"Settings has no shortcut", "Hide moves to ⌃⌘H", "Quit has no shortcut", "no system Close Window item",
          "Minimize moves to ⌃⌘M"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuBar bar;
        bar.menus.push_back(Menu{"File", c.file, MenuRole::File});
        Layout l = mac_layout(bar, options());
        std::vector<std::string> items, notes;
        for (const Clash& k : l.clashes) {
            items.push_back(k.item);
            notes.push_back(k.note);
        }
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(notes, c.notes);
    }
}

TEST(MacLayout, HideAndMinimizeAlternatives) {
    MenuBar bar;
    bar.menus.push_back(Menu{"File", {node("own.h", "", cmd_key(Key::H)), node("own.m", "", cmd_key(Key::M))}, MenuRole::File});
    Layout l = mac_layout(bar, options());
    EXPECT_EQ(find_item(l.bar, "morvo-menu.hide")->key, kCtrlCmdH);
    ASSERT_EQ(l.clashes.size(), 2u);
    // A clash names the program's command and the chord both sides wanted, not the chord that Hide
    // moved to.
    EXPECT_EQ(l.clashes[0].command.id, "own.h");
    EXPECT_EQ(l.clashes[0].chord, cmd_key(Key::H));
    const Menu* w = menu_with(l.bar, MenuRole::Window);
    ASSERT_NE(w, nullptr);
    // With Command+M taken, Minimize is an ordinary item with a command of the library, in the
    // place where the standard node would stand.
    ASSERT_NE(w->items[0].as_item(), nullptr);
    EXPECT_EQ(w->items[0].as_item()->command.id, "morvo-menu.minimize");
    // Command+M free: the Window menu begins with the standard node.
    Layout free = mac_layout(MenuBar{}, options());
    EXPECT_TRUE(menu_with(free.bar, MenuRole::Window)->items[0].is_standard());
}

TEST(MacLayout, SettingsKeysAndQuitKeyRule) {
    const Chord cmd_comma{Mods{true, false, false, false}, Key::Comma};
    {
        // A Settings item that already has Command+comma does not clash with itself.
        MenuBar bar;
        bar.menus.push_back(Menu{"Edit", {Node::item(with_role(item("prefs", "", cmd_comma), ItemRole::Settings))}, MenuRole::Edit});
        Layout l = mac_layout(bar, options());
        EXPECT_TRUE(l.clashes.empty());
    }
    {
        MenuBar bar;
        // A Settings item with a key of its own keeps it; Command+comma is not forced on it.
        bar.menus.push_back(Menu{"Edit", {Node::item(with_role(item("prefs", "", cmd_key(Key::P)), ItemRole::Settings))}, MenuRole::Edit});
        Layout l = mac_layout(bar, options());
        EXPECT_EQ(find_item(l.bar, "prefs")->key, cmd_key(Key::P));
    }
    {
        // For a Settings submenu the key goes to the first enabled child: s1 is disabled and
        // passed over, s2 gets Command+comma, and s3 gets nothing. The submenu itself is retitled
        // "Settings".
        Item disabled = item("s1");
        disabled.enabled = false;
        MenuBar bar;
        bar.menus.push_back(Menu{"Edit", {Node{Submenu{"Prefs", {Node::item(disabled), node("s2"), node("s3")}, ItemRole::Settings}}}, MenuRole::Edit});
        Layout l = mac_layout(bar, options());
        EXPECT_FALSE(find_item(l.bar, "s1")->key);
        EXPECT_EQ(find_item(l.bar, "s2")->key, cmd_comma);
        EXPECT_FALSE(find_item(l.bar, "s3")->key);
        EXPECT_EQ(l.bar.menus[0].items[0].as_submenu()->title, "Settings");
    }
    {
        MenuBar bar;
        // Quit follows a stricter rule than Settings: its own Command+X is replaced by Command+Q.
        // Since the program brings a Quit item, the library's own is not added.
        bar.menus.push_back(Menu{"File", {Node::item(with_role(item("app.quit", "", cmd_key(Key::X)), ItemRole::Quit))}, MenuRole::File});
        Layout l = mac_layout(bar, options());
        EXPECT_EQ(find_item(l.bar, "app.quit")->key, cmd_key(Key::Q));
        EXPECT_EQ(find_item(l.bar, "morvo-quit.quit"), nullptr);
    }
}

TEST(MacLayout, WindowMenuDocumentsAndPlatformFilter) {
    MenuBar bar;
    Item mac_only = item("hidden.here", "", cmd_key(Key::H));
    // 0x0E is 1110 in binary, so bit 0 is clear and the item is dropped from this layout. Its
    // Command+H must then not count against Hide.
    mac_only.shown_on = 0x0E;  // not on platform 0
    bar.menus.push_back(Menu{"File", {node("file.open"), Node::item(mac_only)}, MenuRole::File});
    // The only item here is filtered out, and the menu vanishes with it.
    bar.menus.push_back(Menu{"Gone", {Node::item(mac_only)}, MenuRole::Plain});
    bar.menus.push_back(Menu{"Help", {node("help.x")}, MenuRole::Help});
    // Only the first document appears in the Window menu; the second differs by its last flag. The
    // third field marks the current document and becomes the check mark tested at the end.
    bar.documents = {Document{cmd("window.document", {{"index", 0}}), "a.pdf", true, false},
                     Document{cmd("window.document", {{"index", 1}}), "b.pdf", false, true}};
    Layout l = mac_layout(bar, options());
    EXPECT_TRUE(l.clashes.empty());  // the filtered item takes no shortcut
    std::vector<std::string> titles;
    for (const Menu& m : l.bar.menus) titles.push_back(m.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Kestrelon", "File", "Window", "Help"}));
    EXPECT_EQ(shape(menu_with(l.bar, MenuRole::File)->items),
              (std::vector<std::string>{"file.open", "-", "<Close Window>"}));
    EXPECT_EQ(shape(menu_with(l.bar, MenuRole::Window)->items),
              (std::vector<std::string>{"<Minimize>", "<Zoom>", "-", "<Bring All to Front>", "-", "a.pdf"}));
    EXPECT_TRUE(menu_with(l.bar, MenuRole::Window)->items.back().as_item()->checked);
}

TEST(EnsureMenu, Placement) {
    LayoutOptions o = options();
    std::vector<Menu> menus{{"View", {}, MenuRole::View}, {"Help", {}, MenuRole::Help}};
    // The position follows from the role, not from the order of the calls: Edit goes before View,
    // File before Edit, and Window before Help, though File is asked for second.
    ensure_menu(menus, MenuRole::Edit, "Edit", o);
    ensure_menu(menus, MenuRole::File, "File", o);
    ensure_menu(menus, MenuRole::Window, "Window", o);
    std::vector<std::string> t;
    for (const Menu& m : menus) t.push_back(m.title);
    EXPECT_EQ(t, (std::vector<std::string>{"File", "Edit", "View", "Window", "Help"}));
}

TEST(DropHideItems, LeavesTheApplicationMenuWithoutHide) {
    Layout l = mac_layout(MenuBar{}, options());
    // Changes the bar in place. Both Hide items go, and the separators around the gap do not
    // double up.
    drop_hide_items(l.bar);
    EXPECT_EQ(shape(l.bar.menus[0].items),
              (std::vector<std::string>{"<Services>", "-", "<Show All>", "-", "Quit Kestrelon"}));
}

TEST(TakeWalk, Table) {
    // Two About items in different menus: only the first menu's is taken.
    {
        std::vector<Menu> menus{{"A", {Node::item(with_role(item("a1"), ItemRole::About))}},
                                {"B", {Node::item(with_role(item("a2"), ItemRole::About))}}};
        std::optional<Node> got;
        for (Menu& m : menus) {
            // walk removes the first match from one list and returns it, or returns nothing. The
            // order among menus is therefore up to the caller, and without the break the second
            // About would be taken as well.
            if ((got = take::walk(m.items, [](const Node& n) { return take::item_with_role(n, ItemRole::About); }))) break;
        }
        ASSERT_TRUE(got);
        EXPECT_EQ(got->as_item()->command.id, "a1");
        EXPECT_EQ(menus[1].items.size(), 1u);
    }
    // The list's own level comes before an earlier submenu.
    {
        std::vector<Node> nodes{Node{Submenu{"Deep", {Node::item(with_role(item("deep"), ItemRole::Settings))}, std::nullopt}},
                                Node::item(with_role(item("top"), ItemRole::Settings))};
        auto got = take::walk(nodes, [](const Node& n) { return take::item_or_submenu_with_role(n, ItemRole::Settings); });
        EXPECT_EQ(got->as_item()->command.id, "top");
        // The match was taken out of the list, so only the submenu "Deep" is left, with its own
        // Settings item still inside.
        EXPECT_EQ(nodes.size(), 1u);
    }
    // An Appearance item inside the Appearance submenu goes with the submenu.
    {
        std::vector<Node> nodes{Node{Submenu{"App", {Node::item(with_role(item("x"), ItemRole::Appearance))}, ItemRole::Appearance}},
                                Node::item(with_role(item("loose"), ItemRole::Appearance))};
        // Taking the submenu first matters. Item x leaves with it, so the item searches afterwards
        // find "loose" and then nothing.
        auto sub = take::walk(nodes, [](const Node& n) { return take::submenu_with_role(n, ItemRole::Appearance); });
        ASSERT_TRUE(sub && sub->as_submenu());
        auto pick = [](const Node& n) { return take::item_with_role(n, ItemRole::Appearance); };
        EXPECT_EQ(take::walk(nodes, pick)->as_item()->command.id, "loose");
        EXPECT_FALSE(take::walk(nodes, pick));
    }
    // Separators and standard nodes never pass; nothing found leaves the tree unchanged.
    {
        std::vector<Node> nodes{sep(), Node::standard("Services", StandardItem::Services)};
        EXPECT_FALSE(take::walk(nodes, [](const Node& n) { return take::item_or_submenu_with_role(n, ItemRole::About); }));
        EXPECT_EQ(nodes.size(), 2u);
    }
}

TEST(MacLayout, ThreeLooseAppearanceItemsInOrder) {
    MenuBar bar;
    bar.menus.push_back(Menu{"A", {Node::item(with_role(item("ap1"), ItemRole::Appearance)), node("keep"),
                                   Node::item(with_role(item("ap2"), ItemRole::Appearance))}});
    bar.menus.push_back(Menu{"B", {Node::item(with_role(item("ap3"), ItemRole::Appearance))}});
    Layout l = mac_layout(bar, options());
    auto s = shape(l.bar.menus[0].items);
    // Loose items from both menus come first in the application menu, in bar order and not wrapped
    // in a submenu. Only these three entries are compared, as the standard ones follow.
    EXPECT_EQ(std::vector<std::string>(s.begin(), s.begin() + 3), (std::vector<std::string>{"ap1", "ap2", "ap3"}));
}

TEST(AnyEnabled, SeparatorsSystemItemsAndGate) {
    Item off = item("off");
    off.enabled = false;
    // A default gate lets commands through, so the item's own enabled flag decides. The search
    // goes down into nested submenus, and separators count for nothing.
    Gate open;
    EXPECT_FALSE(morvo_menu::bar::any_enabled(open, Node::submenu("S", {sep(), Node::item(off)})));
    EXPECT_TRUE(morvo_menu::bar::any_enabled(open, Node::submenu("S", {sep(), Node::submenu("T", {node("on")})})));
    Gate closed;
    // With modal set, the enabled item x no longer counts, while the library's quit command still
    // does.
    closed.modal = true;
    Item with_arg = item("x");
    with_arg.command.args = {{"index", 1}};
    EXPECT_FALSE(morvo_menu::bar::any_enabled(closed, Node::submenu("S", {Node::item(with_arg)})));
    EXPECT_TRUE(morvo_menu::bar::any_enabled(closed, Node::submenu("S", {node("morvo-quit.quit")})));
    // A standard node does not count as enabled even with the gate open.
    EXPECT_FALSE(morvo_menu::bar::any_enabled(open, Node::standard("Zoom", StandardItem::Zoom)));
}

}  // namespace layout_test
