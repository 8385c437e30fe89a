/*
 * Checks the menu model: tidying of node lists, the structure and window keys, command identity,
 * tagging, state updates and node equality. The key tests take both keys of a sample bar, change
 * one aspect of a fresh copy and compare again, which pins down what each key covers. Changes are
 * made in place through the pointers that as_item returns.
 */
#include "morvo_menu/model.hpp"

#include "menu_fixtures.hpp"

#include <gtest/gtest.h>

namespace model_test {

using namespace menu_test;
using morvo_menu::keymap::apply_state;
using morvo_menu::keymap::ItemState;

namespace {

// Tests address this tree by index: menus[0].items[2] is Save, menus[1].items[0] the plain Window
// command and menus[1].items[2] the document row. The document stands both in documents and in the
// Window menu, so a test that opens or closes one changes both places.
MenuBar sample() {
    MenuBar bar;
    bar.menus.push_back(Menu{"File", {node("file.open", "Open…", cmd_key(Key::O)), sep(), node("file.save", "Save")}, MenuRole::File});
    bar.menus.push_back(Menu{"Window", {node("view.next_tab", "Next tab"), sep(),
                                        Node::item(Item{cmd("window.document", {{"index", 0}}), "a.pdf", ItemKind::Radio, true})},
                             MenuRole::Window});
    bar.documents.push_back(Document{cmd("window.document", {{"index", 0}}), "a.pdf", true, false});
    return bar;
}

// Uses the command id and not the label, so the expected lists do not depend on labels.
std::vector<std::string> shape(const std::vector<Node>& nodes) {
    std::vector<std::string> out;
    for (const Node& n : nodes) {
        if (const Item* i = n.as_item()) out.push_back(i->command.id);
        else if (n.is_separator()) out.push_back("-");
        else if (const Submenu* s = n.as_submenu()) out.push_back("[" + s->title + "]");
        else out.push_back("std");
    }
    return out;
}

}  // namespace

TEST(Tidy, DropsLeadingTrailingDoubledSeparatorsAndEmptySubmenus) {
    // The empty submenu goes, which leaves only separators after "a". They are then trailing, and
    // "a" remains alone.
    std::vector<Node> in{sep(), node("a"), sep(), sep(), Node::submenu("Empty", {}), sep()};
    EXPECT_EQ(shape(tidy(in)), (std::vector<std::string>{"a"}));
    // A submenu that holds nothing but separators counts as empty once its own list is tidied, so
    // it disappears as well.
    std::vector<Node> only_seps{node("a"), Node::submenu("S", {sep(), sep()}), node("b")};
    EXPECT_EQ(shape(tidy(only_seps)), (std::vector<std::string>{"a", "b"}));
    // Inside a submenu the same rules apply: the outer separators go and the doubled one between x
    // and y becomes one.
    std::vector<Node> nested{Node::submenu("S", {sep(), node("x"), sep(), sep(), node("y"), sep()})};
    auto t = tidy(nested);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(shape(t[0].as_submenu()->children), (std::vector<std::string>{"x", "-", "y"}));
}

TEST(Keys, LabelEnabledAndCheckedNeverChangeEitherKey) {
    MenuBar a = sample();
    std::uint64_t s = structure_key(a), w = window_key(a);
    MenuBar b = sample();
    // Label, enabled, kind, checked and shown_on are all changed before the keys are taken again,
    // so if one of them entered a key, the comparison would show it.
    b.menus[0].items[0].as_item()->label = "Öffnen…";
    b.menus[0].items[2].as_item()->enabled = false;
    b.menus[1].items[0].as_item()->kind = ItemKind::Plain;
    b.menus[1].items[0].as_item()->checked = true;
    b.menus[0].items[0].as_item()->shown_on = 1;
    EXPECT_EQ(structure_key(b), s);
    EXPECT_EQ(window_key(b), w);
    // A shortcut is part of the structure.
    b.menus[0].items[2].as_item()->key = cmd_key(Key::S);
    EXPECT_NE(structure_key(b), s);
}

TEST(Keys, DocumentsChangeOnlyTheWindowKey) {
    MenuBar a = sample();
    std::uint64_t s = structure_key(a), w = window_key(a);

    MenuBar opened = sample();
    opened.documents.push_back(Document{cmd("window.document", {{"index", 1}}), "b.pdf", false, false});
    opened.menus[1].items.push_back(Node::item(Item{cmd("window.document", {{"index", 1}}), "b.pdf", ItemKind::Radio}));
    // The structure key ignores document rows even though they are nodes of the Window menu; only
    // the window key sees the new one.
    EXPECT_EQ(structure_key(opened), s);
    EXPECT_NE(window_key(opened), w);

    MenuBar closed = sample();
    closed.documents.clear();
    closed.menus[1].items.resize(1);  // the separator before the documents goes too
    EXPECT_EQ(structure_key(closed), s);
    EXPECT_NE(window_key(closed), w);

    MenuBar switched = sample();
    // Making another document current alters only flags, so neither key moves.
    switched.documents[0].current = false;
    switched.menus[1].items[2].as_item()->checked = false;
    EXPECT_EQ(structure_key(switched), s);
    EXPECT_EQ(window_key(switched), w);

    MenuBar rebound = sample();
    // A shortcut on a fixed Window command belongs to both keys, unlike a change to the documents.
    rebound.menus[1].items[0].as_item()->key = Chord{Mods{false, true, false, false}, Key::Tab};
    EXPECT_NE(structure_key(rebound), s);
    EXPECT_NE(window_key(rebound), w);
}

TEST(Keys, NoWindowMenuHasTheEmptyStreamKey) {
    MenuBar bar;
    bar.menus.push_back(Menu{"File", {node("a")}, MenuRole::File});
    MenuBar none;
    // A bar with no Window menu, a bar with no menus and an empty Window menu all share one key,
    // so the window key cannot tell a missing menu from an empty one.
    EXPECT_EQ(window_key(bar), window_key(none));
    MenuBar empty_window;
    empty_window.menus.push_back(Menu{"Window", {}, MenuRole::Window});
    EXPECT_EQ(window_key(empty_window), window_key(none));
}

TEST(CommandRefKey, NullAndEmptyObjectShareAKeyButDiffer) {
    CommandRef a = cmd("x"), b = cmd("x", nlohmann::json::object());
    // Anything looked up by key() treats null and {} arguments as the same command, while == keeps
    // them apart.
    EXPECT_EQ(a.key(), b.key());
    EXPECT_FALSE(a == b);
}

TEST(MenuBar, TagItemTagsEveryEqualCommandAndWalksDepthFirst) {
    MenuBar bar;
    bar.menus.push_back(Menu{"A", {node("a1"), Node::submenu("S", {node("s1"), node("help.about")}), node("a2")}});
    bar.menus.push_back(Menu{"B", {node("help.about"), sep(), node("b1")}});
    // Both copies of the command are tagged, the one inside the submenu included. In the walk, a
    // submenu's items come between its neighbours, and submenus and separators are not listed
    // themselves.
    bar.tag_item(cmd("help.about"), ItemRole::About);
    std::vector<std::string> order;
    int tagged = 0;
    for (const Item* i : bar.items()) {
        order.push_back(i->command.id);
        tagged += i->role == ItemRole::About;
    }
    EXPECT_EQ(order, (std::vector<std::string>{"a1", "s1", "help.about", "a2", "help.about", "b1"}));
    EXPECT_EQ(tagged, 2);
}

TEST(ApplyState, WritesStatesLeavesLibraryAndSkippedItems) {
    MenuBar bar;
    Item radio = item("view.theme.dark");
    radio.kind = ItemKind::Radio;
    bar.menus.push_back(Menu{"M", {node("plain"), Node::item(radio), node("morvo-quit.quit"), node("skipped"), node("nocheck")}});
    bar.menus[0].items[4].as_item()->kind = ItemKind::Check;
    // The callback gives the enabled flag and an optional checked value. The list before it names
    // commands that are to be left untouched.
    apply_state(bar, {cmd("skipped")}, [](const Item& i) {
        if (i.command.id == "nocheck") return ItemState{false, std::nullopt};
        return ItemState{false, true};
    });
    auto items = bar.items();
    // A plain item that receives a checked value turns into a Check item, while a Radio item stays
    // Radio.
    EXPECT_EQ(items[0]->kind, ItemKind::Check);
    EXPECT_TRUE(items[0]->checked);
    EXPECT_FALSE(items[0]->enabled);
    EXPECT_EQ(items[1]->kind, ItemKind::Radio);
    EXPECT_TRUE(items[1]->checked);
    EXPECT_TRUE(items[2]->enabled);  // the library's quit
    EXPECT_TRUE(items[3]->enabled);  // skipped
    EXPECT_EQ(items[4]->kind, ItemKind::Check);  // kind stays as built without a checked value
    EXPECT_FALSE(items[4]->enabled);
}

TEST(NodeEquality, CheckedCountsOnlyForCheckableKinds) {
    Item a = item("x"), b = item("x");
    // Both items are still plain here, so the differing flag is ignored. Once both are Check, the
    // same difference makes them unequal.
    b.checked = true;
    EXPECT_TRUE(Node::item(a) == Node::item(b));
    a.kind = b.kind = ItemKind::Check;
    EXPECT_FALSE(Node::item(a) == Node::item(b));
    EXPECT_TRUE(Node::separator() == Node::separator());
    EXPECT_FALSE(Node::separator() == Node::item(a));
}

}  // namespace model_test
