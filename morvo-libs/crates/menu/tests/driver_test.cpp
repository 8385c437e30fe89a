/*
 * Checks the native menu driver against a scripted back end, with no real system menu. Layouts go
 * in through sync, which pushes a bar to the back end when something has changed. Events the test
 * queues there are drained by raw_input: key presses join the frame's input, while clicks wait for
 * take_clicks inside a frame. The gate set on the driver decides which items are greyed and which
 * clicks get through. The last test calls Dispatch::chosen directly with a table of cases.
 */
#include "morvo_menu/driver.hpp"

#include "menu_fixtures.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/event.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"

#include <gtest/gtest.h>

namespace driver_test {

using namespace menu_test;
using namespace morvo_menu::driver;
using morvo_menu::layout::Clash;
using morvo_menu::layout::Layout;
namespace tk = quorvant_toolkit;

namespace {

// A scripted native menu: records pushes, hands out queued events, reports tracking.
struct Scripted final : Backend {
    std::vector<MenuBar> pushed;
    std::vector<Event> queued;
    bool open = false;
    int cancels = 0;
    std::shared_ptr<Shared> shared;
    void sync(const MenuBar& bar) override { pushed.push_back(bar); }
    // Hands out each queued event once and leaves the queue empty, so a second drain cannot repeat
    // a click.
    std::vector<Event> drain() override { return std::exchange(queued, {}); }
    bool tracking() const override { return open; }
    // Tracking ends at once, so a test can read the effect from open right after raw_input.
    void cancel_tracking() override {
        ++cancels;
        open = false;
    }
    void attach(std::shared_ptr<Shared> s) override { shared = std::move(s); }
};

Layout layout_of(std::vector<Node> file, std::vector<Clash> clashes = {}) {
    Layout l;
    l.bar.menus.push_back(Menu{"File", std::move(file), MenuRole::File});
    l.clashes = std::move(clashes);
    return l;
}

// The menu owns the back end, and be is a plain pointer to it, valid as long as the menu lives. be
// has to be declared before menu, because menu's initialiser reads it.
struct Fixture {
    Scripted* be;
    NativeMenu menu;
    Fixture() : be(new Scripted), menu(std::unique_ptr<Backend>(be)) {}
};

}  // namespace

TEST(NativeMenu, PushesOnFirstSyncAndOnlyOnChange) {
    Fixture f;
    // The shared state is attached on construction, before any sync.
    ASSERT_TRUE(f.be->shared);
    f.menu.sync(Layout{});
    EXPECT_EQ(f.be->pushed.size(), 1u);  // even an empty model
    f.menu.sync(layout_of({node("file.open")}));
    EXPECT_EQ(f.be->pushed.size(), 2u);
    f.menu.sync(layout_of({node("file.open")}));
    EXPECT_EQ(f.be->pushed.size(), 2u);
    // A label change is a change too (the back end updates in place).
    f.menu.sync(layout_of({node("file.open", "Öffnen")}));
    EXPECT_EQ(f.be->pushed.size(), 3u);
    // Any native event makes the next sync push once.
    f.be->queued.push_back(event::Click{cmd("file.open")});
    tk::RawInput in;
    // Draining happens here, so the click has to be queued before this call for the next sync to
    // know of it.
    f.menu.raw_input(in);
    f.menu.sync(layout_of({node("file.open", "Öffnen")}));
    f.menu.sync(layout_of({node("file.open", "Öffnen")}));
    // Two syncs with an unchanged layout add one push, from 3 to 4: the event forces the first,
    // and the second finds nothing new.
    EXPECT_EQ(f.be->pushed.size(), 4u);
}

TEST(NativeMenu, GateChangePushesAGreyedCopy) {
    Fixture f;
    Item copy = item("edit.copy", "Copy", cmd_key(Key::C));
    f.menu.sync(layout_of({node("file.open"), Node::item(copy), node("morvo-quit.quit")}));
    Gate g;
    g.modal = true;
    f.menu.set_gate(g);
    f.menu.sync(layout_of({node("file.open"), Node::item(copy), node("morvo-quit.quit")}));
    ASSERT_EQ(f.be->pushed.size(), 2u);
    auto items = f.be->pushed[1].items();
    // The layout is the same as before, so the push comes from the gate alone. Open is greyed,
    // while Copy and Quit stay enabled.
    EXPECT_FALSE(items[0]->enabled);
    EXPECT_TRUE(items[1]->enabled);  // a text-editing chord keeps reaching the text field
    EXPECT_TRUE(items[2]->enabled);
    f.menu.set_gate(Gate{});
    f.menu.sync(layout_of({node("file.open"), Node::item(copy), node("morvo-quit.quit")}));
    ASSERT_EQ(f.be->pushed.size(), 3u);
    EXPECT_TRUE(f.be->pushed[2].items()[0]->enabled);
    // The gate also reaches the state shared with the back end, not just the pushed copy.
    EXPECT_EQ(f.be->shared->gate, Gate{});
}

TEST(NativeMenu, ClashReportedOnceAndCheckItemsStayCheck) {
    Fixture f;
    Clash c{cmd("own.h"), "Hide", "Hide moves to ⌃⌘H", cmd_key(Key::H)};
    Item check = item("view.full_screen");
    check.kind = ItemKind::Check;
    EXPECT_EQ(f.menu.sync(layout_of({Node::item(check)}, {c})).size(), 1u);
    // The same clash comes back five times and is not reported again. The item now arrives as a
    // plain one, yet below it must still be pushed as an unchecked check item, the kind it had
    // first.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(f.menu.sync(layout_of({node("view.full_screen")}, {c})).empty());
    const Item* last = f.be->pushed.back().items()[0];
    EXPECT_EQ(last->kind, ItemKind::Check);
    EXPECT_FALSE(last->checked);
}

TEST(NativeMenu, KeysPasteAndDismissingPress) {
    Fixture f;
    tk::RawInput in;
    // A release of S with no press before it, so the test can see where the injected press is
    // placed.
    in.events.push_back(tk::event::KeyChanged{tk::Key::S, tk::Key::S, false, false, {}});
    f.be->queued.push_back(event::KeyPress{cmd_key(Key::S)});
    f.be->queued.push_back(event::KeyPress{cmd_key(Key::V)});
    f.be->queued.push_back(event::KeyTap{cmd_key(Key::Z)});
    f.menu.raw_input(in);
    // The injected S press lands before the queued S release; V becomes a paste request; Z is
    // a press and a release.
    ASSERT_EQ(in.events.size(), 4u);
    auto k0 = std::get<tk::event::KeyChanged>(in.events[0]);
    EXPECT_TRUE(k0.pressed);
    EXPECT_EQ(k0.key, tk::Key::S);
    EXPECT_TRUE(k0.modifiers.command);
    EXPECT_FALSE(std::get<tk::event::KeyChanged>(in.events[1]).pressed);
    EXPECT_EQ(std::get<tk::event::KeyChanged>(in.events[2]).key, tk::Key::Z);
    EXPECT_FALSE(std::get<tk::event::KeyChanged>(in.events[3]).pressed);
    EXPECT_TRUE(f.menu.paste_requested());

    // The paste request leaves as a window command when take_clicks runs in a frame, and the flag
    // is then cleared so that it is sent once.
    tk::Harness h([&](tk::Ui& ui) { EXPECT_TRUE(f.menu.take_clicks(ui.ctx()).empty()); });
    const auto& out = h.step();
    bool paste = false;
    for (const auto& c : out.platform.commands) paste |= c.kind == tk::WindowCommand::Kind::RequestPaste;
    EXPECT_TRUE(paste);
    EXPECT_FALSE(f.menu.paste_requested());

    // A click in the window while a native menu is open closes the menu and is absorbed.
    f.be->open = true;
    tk::RawInput click;
    click.events.push_back(tk::event::PointerButtonChanged{{5, 5}, tk::PointerButton::Primary, true, {}});
    click.events.push_back(tk::event::PointerMoved{{6, 6}});
    f.menu.raw_input(click);
    // Only the press is taken out; the pointer move still reaches the window.
    EXPECT_EQ(click.events.size(), 1u);
    EXPECT_FALSE(f.be->open);
}

TEST(NativeMenu, TakeClicksUnderAModalGate) {
    Fixture f;
    Gate g;
    g.modal = true;
    f.menu.set_gate(g);
    f.be->queued = {event::Click{cmd("file.save")}, event::Click{cmd("morvo-menu.hide-others")},
                    event::Click{cmd("window.document", {{"index", 0}})}, event::Click{cmd("morvo-quit.quit")}};
    tk::RawInput in;
    f.menu.raw_input(in);
    std::vector<CommandRef> got;
    tk::Harness h([&](tk::Ui& ui) { got = f.menu.take_clicks(ui.ctx()); });
    const auto& out = h.step();
    // Of four clicks one comes back. Save and the window entry are held back by the modal gate,
    // and Quit turns into a Close command instead of being returned.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, "morvo-menu.hide-others");
    bool close = false;
    for (const auto& c : out.platform.commands) close |= c.kind == tk::WindowCommand::Kind::Close;
    EXPECT_TRUE(close);  // Quit still starts the quit flow
}

TEST(Dispatch, ChosenTable) {
    struct Case {
        const char* name;
        Gate gate;
        std::string id;
        std::optional<Chord> key;
        // Whether the key counts as an assigned shortcut; with the default gate, such a key acts
        // as a click instead of coming back as a key.
        bool assigned;
        // Empty when the item was clicked, otherwise the modifiers held with the shortcut.
        std::optional<Mods> pressed;
        int kind;  // 0 click, 1 key press, 2 key tap
    };
    const Mods cmd_mods{true, false, false, false};
    // The gate of the text field cases. Under it the copy shortcut still comes back as a key, but
    // the save shortcut acts as a click.
    const Gate text{false, false, true};
    std::vector<Case> cases = {
        {"menu click", {}, "file.save", cmd_key(Key::S), false, std::nullopt, 0},
        {"shortcut comes back as a key", {}, "file.save", cmd_key(Key::S), false, cmd_mods, 1},
        {"assigned shortcut acts as click", {}, "morvo-menu.hide", cmd_key(Key::H), true, cmd_mods, 0},
        {"quit acts as click", {}, "morvo-quit.quit", cmd_key(Key::Q), false, cmd_mods, 0},
        {"text field: copy item clicked taps the key", text, "edit.copy", cmd_key(Key::C), false, std::nullopt, 2},
        {"text field: copy shortcut goes to the field", text, "edit.copy", cmd_key(Key::C), false, cmd_mods, 1},
        {"text field: save shortcut acts as click", text, "file.save", cmd_key(Key::S), false, cmd_mods, 0},
        {"no key", {}, "file.save", std::nullopt, false, cmd_mods, 0},
        {"key without command modifier", {}, "view.side_panel", Chord{Mods{}, Key::F4}, false, Mods{}, 0},
        {"exclusive, assigned key", {false, true, false}, "morvo-menu.hide", cmd_key(Key::H), true, cmd_mods, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shared s;
        s.gate = c.gate;
        Event e = Dispatch::chosen(s, cmd(c.id), c.key, c.assigned, c.pressed);
        // kind is compared with the variant's index, so the numbers in the table depend on the
        // order of the alternatives in Event.
        EXPECT_EQ(static_cast<int>(e.index()), c.kind);
    }
}

}  // namespace driver_test
