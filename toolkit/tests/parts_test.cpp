// Menus, tooltips, modal areas, right-to-left layout, the key/value store, images, textures and
// the accessibility dump.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>
#include <algorithm>

#include "quorvant_core/log.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/clipboard.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/image.hpp"
#include "quorvant_toolkit/store.hpp"
#include "quorvant_toolkit/ui.hpp"

namespace parts_test {

namespace qt = quorvant_toolkit;
using qt::Role;
using ::testing::HasSubstr;

namespace {

TEST(Menu, TitleOpensMenuAndAnItemChoosesAndClosesIt) {
    int chosen = 0;
    qt::Harness h([&](qt::Ui& ui) {
        qt::menu_bar(ui, [&](qt::Ui& bar) {
            qt::menu_button(bar, "File", [&](qt::Ui& menu) {
                if (qt::menu_item(menu, "Open…", "Ctrl+O").clicked()) ++chosen;
                qt::menu_item(menu, "Save", "Ctrl+S");
            });
        });
    });
    h.step();
    ASSERT_EQ(h.tree().find_all(Role::MenuBar).size(), 1u);
    const qt::AccessNode title = h.get(Role::MenuItem, "File");
    EXPECT_TRUE(title.has_popup);
    EXPECT_EQ(title.expanded, false);
    h.click(title.bounds.center());
    h.step();
    EXPECT_EQ(h.get(Role::MenuItem, "File").expanded, true);
    const qt::AccessNode open = h.get(Role::MenuItem, "Open…");
    EXPECT_EQ(open.shortcut, "Ctrl+O");
    ASSERT_NE(h.tree().find(Role::Menu, "File"), nullptr);
    EXPECT_EQ(h.tree().find(Role::Menu, "File")->parent, title.id);
    h.click(open.bounds.center());
    h.step();
    EXPECT_EQ(chosen, 1);
    h.step();
    EXPECT_EQ(h.tree().find(Role::MenuItem, "Open…"), nullptr) << "the menu closed";
}

TEST(Menu, StateRecordsThePassItWasShownIn) {
    qt::Id menu;
    qt::Harness h([&](qt::Ui& ui) {
        qt::Response r = qt::menu_button(ui, "View", [&](qt::Ui& m) { m.label("Zoom"); });
        menu = r.id.with("menu");
    });
    h.step();
    h.click_node(Role::MenuItem, "View");
    h.run(3);
    qt::MenuState& st = qt::menu_state(h.ctx(), menu);
    // The last pass ran with the menu open: its number is the one recorded.
    EXPECT_EQ(st.shown_pass, h.ctx().pass_number());
    st.open_submenu = qt::Id::root().with("sub");  // callers write it; it stays
    h.step();
    EXPECT_EQ(qt::menu_state(h.ctx(), menu).open_submenu, qt::Id::root().with("sub"));
}

TEST(Tooltip, ShowsAfterTheDelayAlsoOverADisabledWidget) {
    qt::Harness h([&](qt::Ui& ui) {
        ui.add_enabled_ui(false, [&](qt::Ui& off) {
            qt::Response r = off.button("Print");
            qt::tooltip(off, r, "Printing isn't available");
        });
    });
    h.step();
    h.move_to(h.get(Role::Button, "Print").bounds.center());
    h.step();
    EXPECT_EQ(h.tree().find(Role::Tooltip, "Printing isn't available"), nullptr);
    EXPECT_TRUE(h.output().repaint_after.has_value()) << "a pass is asked for when the delay ends";
    h.advance(0.6);
    h.step();
    EXPECT_NE(h.tree().find(Role::Tooltip, "Printing isn't available"), nullptr);
}

// A tooltip of a widget at the window's right or bottom edge opens to the pointer's left or
// above it: all of its text lies inside the window.
TEST(Tooltip, NearTheEdgesStaysInsideTheWindow) {
    const qt::Vec2 window{400, 300};
    const struct {
        const char* name;
        qt::Vec2 at;
    } rows[] = {{"right edge", {384, 100}}, {"bottom edge", {100, 292}}, {"corner", {384, 292}},
                {"middle", {200, 150}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        qt::Harness h(
            [&](qt::Ui& ui) {
                const qt::Response r = ui.allocate_with_id(
                    qt::Id::root().with("spot"),
                    {window.x, window.y}, qt::Sense::hover());
                qt::tooltip(ui, r, "Comments and their replies, by page");
            },
            window);
        h.step();
        h.move_to(row.at);
        h.step();
        h.advance(0.6);
        h.run(3);
        const qt::AccessNode* tip = h.tree().find(Role::Tooltip, "Comments and their replies, by page");
        ASSERT_NE(tip, nullptr);
        EXPECT_GE(tip->bounds.min.x, 0.0f);
        EXPECT_GE(tip->bounds.min.y, 0.0f);
        EXPECT_LE(tip->bounds.max.x, window.x);
        EXPECT_LE(tip->bounds.max.y, window.y);
    }
}

TEST(Modal, BackdropTakesClicksOutsideAndBlocksWidgetsBelow) {
    int below = 0, inside = 0;
    bool backdrop = false;
    qt::Harness h([&](qt::Ui& ui) {
        if (ui.button("Below").clicked()) ++below;
        backdrop = qt::modal(ui.ctx(), qt::Id::root().with("dialog"), [&](qt::Ui& d) {
            if (d.button("Inside").clicked()) ++inside;
        }).backdrop_clicked;
    });
    h.run(2);
    ASSERT_EQ(h.tree().find_all(Role::Dialog).size(), 1u);
    h.click_node(Role::Button, "Below");
    h.step();
    EXPECT_EQ(below, 0);
    EXPECT_TRUE(backdrop);
    h.click_node(Role::Button, "Inside");
    h.step();
    EXPECT_EQ(inside, 1);
    EXPECT_FALSE(backdrop);
}

// Two modals and a popup inside the lower one: the one first shown stays under the later one
// even when it is drawn after it, Escape goes to the top one only (and not while a popup is
// open), and a backdrop click is the top one's.
TEST(Modal, AClickOutsideWhileItsPopupIsOpenClosesOnlyThePopup) {
    qt::ModalResponse m;
    qt::Id popup = qt::Id::root().with("list");
    qt::Harness h([&](qt::Ui& ui) {
        m = qt::modal(ui.ctx(), qt::Id::root().with("dialog"), [&](qt::Ui& d) {
            qt::Response r = d.button("Open");
            qt::popup_below(d, popup, r, qt::PopupCloseBehavior::CloseOnClickOutside,
                            [&](qt::Ui& in) { in.label("choice"); });
        });
    });
    h.run(2);
    h.ctx().open_popup(popup);
    h.run(2);
    ASSERT_TRUE(h.ctx().is_popup_open(popup));
    h.click({5, 5});
    h.step();
    EXPECT_FALSE(m.backdrop_clicked) << "the click belongs to the open popup";
    EXPECT_FALSE(h.ctx().is_popup_open(popup));
    h.run(2);
    h.click({5, 5});
    h.step();
    EXPECT_TRUE(m.backdrop_clicked);
}

TEST(Modal, StackInTheOrderFirstShownAndOnlyTheTopOneHearsEscape) {
    bool show_a = true, show_b = false, a_first = true;
    qt::ModalResponse a, b;
    qt::Id popup = qt::Id::root().with("list");
    auto draw_a = [&](qt::Ui& ui) {
        a = qt::modal(ui.ctx(), qt::Id::root().with("a"), [&](qt::Ui& d) {
            qt::Response r = d.button("In A");
            qt::popup_below(d, popup, r, qt::PopupCloseBehavior::CloseOnClickOutside,
                            [&](qt::Ui& in) { in.label("choice"); });
        });
    };
    auto draw_b = [&](qt::Ui& ui) {
        b = qt::modal(ui.ctx(), qt::Id::root().with("b"), [&](qt::Ui& d) { d.button("In B"); });
    };
    qt::Harness h([&](qt::Ui& ui) {
        a = b = {};
        if (a_first) {
            if (show_a) draw_a(ui);
            if (show_b) draw_b(ui);
        } else {
            if (show_b) draw_b(ui);
            if (show_a) draw_a(ui);
        }
    });
    h.run(2);
    EXPECT_TRUE(h.ctx().modal_was_on_top());
    // A popup open in the only modal takes Escape itself.
    h.ctx().open_popup(popup);
    h.run(2);
    h.key(qt::Key::Escape);
    h.step();
    EXPECT_FALSE(a.escape);
    EXPECT_FALSE(h.ctx().is_popup_open(popup));
    h.key(qt::Key::Escape);
    h.step();
    EXPECT_TRUE(a.escape);

    // B is first shown later but drawn first: it is still on top.
    show_b = true;
    a_first = false;
    h.run(3);
    auto top_at_centre = h.ctx().layer_at({400, 300});
    ASSERT_TRUE(top_at_centre);
    EXPECT_EQ(top_at_centre->id, qt::Id::root().with("b").value());
    h.key(qt::Key::Escape);
    h.step();
    EXPECT_TRUE(b.escape);
    EXPECT_FALSE(a.escape);
    h.click({5, 5});
    h.step();
    EXPECT_TRUE(b.backdrop_clicked);
    EXPECT_FALSE(a.backdrop_clicked);

    // Once B is gone, A is the top one again; with none shown nothing was on top.
    show_b = false;
    h.run(2);
    h.key(qt::Key::Escape);
    h.step();
    EXPECT_TRUE(a.escape);
    show_a = false;
    h.run(2);
    EXPECT_FALSE(h.ctx().modal_was_on_top());
}

// While a modal is on top, what lies under it (drawn before or after it) is out of reach of
// Tab, Enter and Space, the wheel and access actions, and shows disabled in the tree; the
// modal's own widgets keep all of them.
TEST(Modal, OwnsTheKeyboardTheWheelAndAccessActions) {
    bool open = false;
    std::map<std::string, int> clicks;
    qt::Vec2 wheel_behind, wheel_inside;
    qt::Harness h([&](qt::Ui& ui) {
        wheel_behind += ui.ctx().input().wheel_delta;
        if (ui.button("Before").clicked()) ++clicks["Before"];
        if (open) {
            qt::modal(ui.ctx(), qt::Id::root().with("dialog"), [&](qt::Ui& d) {
                wheel_inside += d.ctx().input().wheel_delta;
                if (d.button("One").clicked()) ++clicks["One"];
                if (d.button("Two").clicked()) ++clicks["Two"];
            });
        }
        wheel_behind += ui.ctx().input().wheel_delta;
        if (ui.button("After").clicked()) ++clicks["After"];
    });
    h.run(2);
    const qt::Id before = h.get(Role::Button, "Before").id;
    const qt::Id after = h.get(Role::Button, "After").id;
    h.key(qt::Key::Tab);
    h.step();
    ASSERT_EQ(h.ctx().focused(), before);

    open = true;
    h.run(2);
    EXPECT_NE(h.ctx().focused(), before) << "the focus never stays behind a modal";
    const std::set<qt::Id> inside{h.get(Role::Button, "One").id, h.get(Role::Button, "Two").id};
    for (const qt::Id behind : {before, after}) {
        const qt::AccessNode* n = h.tree().get(behind);
        ASSERT_NE(n, nullptr);
        EXPECT_TRUE(n->disabled);
        EXPECT_TRUE(n->actions.empty());
    }
    EXPECT_FALSE(h.get(Role::Button, "One").disabled);

    for (int i = 0; i < 10; ++i) {
        h.key(qt::Key::Tab, i % 3 == 2 ? qt::Modifiers::shift_only() : qt::Modifiers{});
        h.step();
        ASSERT_TRUE(h.ctx().focused()) << i;
        EXPECT_TRUE(inside.contains(*h.ctx().focused())) << i;
        h.key(qt::Key::Enter);
        h.step();
    }
    EXPECT_EQ(clicks["Before"] + clicks["After"], 0);
    EXPECT_EQ(clicks["One"] + clicks["Two"], 10) << "Enter presses the focused button inside";

    // Access actions addressed behind the modal are refused, its own are carried out.
    for (const qt::Id behind : {before, after}) {
        h.act(behind, qt::AccessAction::Focus);
        h.act(behind, qt::AccessAction::Click);
        h.step();
        EXPECT_FALSE(h.ctx().focused() == behind);
    }
    h.run(2);
    EXPECT_EQ(clicks["Before"] + clicks["After"], 0);
    const int two = clicks["Two"];
    h.act(h.get(Role::Button, "Two").id, qt::AccessAction::Click);
    h.step();
    EXPECT_EQ(clicks["Two"], two + 1);

    // The wheel goes to the modal's contents only.
    wheel_behind = wheel_inside = {};
    h.wheel({0, -3});
    h.step();
    EXPECT_EQ(wheel_behind.y, 0.0f);
    EXPECT_NE(wheel_inside.y, 0.0f);

    // Closed, everything is within reach again.
    open = false;
    h.run(2);
    EXPECT_FALSE(h.get(Role::Button, "Before").disabled);
    h.act(before, qt::AccessAction::Click);
    h.step();
    EXPECT_EQ(clicks["Before"], 1);
    wheel_behind = {};
    h.wheel({0, -3});
    h.step();
    EXPECT_NE(wheel_behind.y, 0.0f);
}

// A dialog names the button that loses nothing: it takes the focus in the pass the dialog
// opens, once; Tab moves on from it within the dialog and the focus is not taken back.
TEST(Modal, TheButtonGivenTheFirstFocusTakesItOnceWhenTheModalOpens) {
    bool open = false;
    int replaced = 0, cancelled = 0;
    qt::Harness h([&](qt::Ui& ui) {
        (void)ui.button("Behind");
        if (!open) return;
        qt::modal(ui.ctx(), qt::Id::root().with("replace?"), [&](qt::Ui& d) {
            if (d.button("Replace").clicked()) ++replaced;
            const qt::Response cancel = d.button("Cancel");
            d.ctx().give_initial_focus(cancel.id);
            if (cancel.clicked()) ++cancelled;
        });
    });
    h.run(2);
    h.key(qt::Key::Tab);
    h.step();
    ASSERT_EQ(h.ctx().focused(), h.get(Role::Button, "Behind").id);
    open = true;
    h.run(2);
    const qt::Id cancel = h.get(Role::Button, "Cancel").id;
    const qt::Id replace = h.get(Role::Button, "Replace").id;
    EXPECT_EQ(h.ctx().focused(), cancel);
    h.key(qt::Key::Enter);
    h.step();
    EXPECT_EQ(cancelled, 1) << "Enter alone answers with the cautious button";
    EXPECT_EQ(replaced, 0);
    h.key(qt::Key::Tab);
    h.step();
    h.run(2);
    EXPECT_EQ(h.ctx().focused(), replace) << "the first focus is given once";
    // Opened again, it is given again.
    open = false;
    h.run(2);
    open = true;
    h.run(2);
    EXPECT_EQ(h.ctx().focused(), cancel);
}

TEST(Layout, RightToLeftRowsStartAtTheRightEdge) {
    qt::Harness h([&](qt::Ui& ui) {
        ui.horizontal_rtl([&](qt::Ui& row) {
            row.button("First");
            row.button("Second");
        });
    });
    h.step();
    qt::Rect a = h.get(Role::Button, "First").bounds;
    qt::Rect b = h.get(Role::Button, "Second").bounds;
    EXPECT_FLOAT_EQ(a.max.x, 800);
    EXPECT_LT(b.max.x, a.min.x);
    EXPECT_FLOAT_EQ(a.height(), 20) << "the standard interaction height";
}

TEST(Layout, IdsComeFromParentAndSaltNotFromPosition) {
    qt::Id a = qt::Id::root().with("panel").with("ok");
    EXPECT_EQ(a, qt::Id::root().with("panel").with("ok"));
    EXPECT_NE(a, qt::Id::root().with("ok").with("panel"));
    EXPECT_NE(a.short_id(), 0u);
}

std::vector<std::string> files_starting(const std::string& dir, std::string_view prefix);

TEST(Store, RoundTripsAnyTextAndReplacesTheFileAtomically) {
    quorvant_testkit::TempDir dir;
    {
        qt::Store s(dir.path());
        s.set("window", "10 20 800 600 0");
        s.set("quorvant", "{\"a\":\"tab\\there\"}\nline two\\");
        ASSERT_TRUE(s.flush());
    }
    qt::Store back(dir.path());
    EXPECT_EQ(back.get("window"), "10 20 800 600 0");
    EXPECT_EQ(back.get("quorvant"), "{\"a\":\"tab\\there\"}\nline two\\");
    EXPECT_TRUE(files_starting(dir.path(), "app.kv.tmp").empty());
}

// The files of a folder whose names start with `prefix`.
std::vector<std::string> files_starting(const std::string& dir, std::string_view prefix) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.starts_with(prefix)) out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A damaged line costs that line only; the file that did not read whole is kept aside before
// the next save replaces it.
TEST(Store, ADamagedLineLosesOnlyItselfAndTheFileIsKeptAside) {
    struct Case {
        const char* what;
        std::string bytes;
        std::map<std::string, std::string> kept;
    };
    const std::vector<Case> cases = {
        {"garbage", "garbage", {}},
        {"a line without a tab", "quorvant-store 1\na\t1\nkey-without-tab\nb\t2\n", {{"a", "1"}, {"b", "2"}}},
        {"a bad escape", "quorvant-store 1\na\tx\\qy\nb\t2\n", {{"b", "2"}}},
        {"a cut-off last line", "quorvant-store 1\na\t1\nb\t2", {{"a", "1"}}},
        {"a damaged header", "quorvant-stor\na\t1\n", {{"a", "1"}}},
        {"a side file that is not there",
         "quorvant-store 1\na\t1\nbig\t\\f" + std::string(64, 'a') + "\n", {{"a", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        quorvant_testkit::TempDir dir;
        quorvant_testkit::write_file(dir.file("app.kv"), c.bytes);
        qt::Store s(dir.path());
        const std::map<std::string, std::string> read(s.entries().begin(), s.entries().end());
        EXPECT_EQ(read, c.kept);
        s.set("k", "v");
        ASSERT_TRUE(s.flush());
        qt::Store back(dir.path());
        EXPECT_EQ(back.get("k"), "v");
        for (const auto& [k, v] : c.kept) EXPECT_EQ(back.get(k), v) << k;
        const auto aside = files_starting(dir.path(), "app.kv.damaged-");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(quorvant_testkit::read_file(dir.file(aside[0])), c.bytes);
    }
    // A whole file is never kept aside.
    quorvant_testkit::TempDir dir;
    {
        qt::Store s(dir.path());
        s.set("a", "1");
        ASSERT_TRUE(s.flush());
        s.set("a", "2");
        ASSERT_TRUE(s.flush());
    }
    EXPECT_TRUE(files_starting(dir.path(), "app.kv.damaged-").empty());
    EXPECT_EQ(files_starting(dir.path(), "app.kv.tmp"), std::vector<std::string>{});
}

// Two copies of the program on one folder, each with the state it read at its start: a save
// replaces only what that copy changed, so neither undoes the other's settings, whichever
// saves last; a removal is kept as well.
TEST(Store, CopiesSharingAFolderKeepEachOthersChanges) {
    quorvant_testkit::TempDir dir;
    {
        qt::Store s(dir.path());
        s.set("theme", "light");
        s.set("pins", "a;b;c;d");
        s.set("recent", "one");
        ASSERT_TRUE(s.flush());
    }
    for (const bool first_saves_last : {false, true}) {
        SCOPED_TRACE(first_saves_last ? "the first saves last" : "the second saves last");
        quorvant_testkit::TempDir d;
        std::filesystem::copy_file(dir.file("app.kv"), d.file("app.kv"));
        qt::Store first(d.path()), second(d.path());
        first.set("theme", "dark");
        first.set("stamp", "base64-of-a-stamp");
        second.set("recent", "two;one");
        second.remove("pins");
        // What the other copy had read stays as read: set again unchanged, it is no change.
        first.set("recent", "one");
        second.set("theme", "light");
        auto& a = first_saves_last ? second : first;
        auto& b = first_saves_last ? first : second;
        ASSERT_TRUE(a.flush());
        ASSERT_TRUE(b.flush());
        qt::Store back(d.path());
        EXPECT_EQ(back.get("theme"), "dark");
        EXPECT_EQ(back.get("stamp"), "base64-of-a-stamp");
        EXPECT_EQ(back.get("recent"), "two;one");
        EXPECT_FALSE(back.get("pins"));
    }
}

// A key with a merge: when the other copy saved it since this one read it, the merge gets what
// this copy read, its own value and the file's, and its answer is written; when nobody else
// touched it, or the key has no merge, this copy's value is written as it is.
TEST(Store, AKeysMergeCombinesBothCopiesChanges) {
    quorvant_testkit::TempDir dir;
    {
        qt::Store s(dir.path());
        s.set("prefs", "theme=light;recent=one");
        s.set("plain", "a");
        ASSERT_TRUE(s.flush());
    }
    std::vector<std::string> calls;
    auto merge = [&calls](std::string_view base, std::string_view mine, std::string_view theirs) {
        calls.push_back(std::string(base) + "|" + std::string(mine) + "|" + std::string(theirs));
        return std::string("merged");
    };
    qt::Store first(dir.path()), second(dir.path());
    first.set_merge("prefs", merge);
    second.set_merge("prefs", merge);
    first.set("prefs", "theme=dark;recent=one");
    first.set("plain", "b");
    ASSERT_TRUE(first.flush());
    EXPECT_TRUE(calls.empty()) << "nobody else saved since the first copy read the store";
    second.set("prefs", "theme=light;recent=two;one");
    second.set("plain", "c");
    ASSERT_TRUE(second.flush());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "theme=light;recent=one|theme=light;recent=two;one|theme=dark;recent=one");
    qt::Store back(dir.path());
    EXPECT_EQ(back.get("prefs"), "merged");
    EXPECT_EQ(back.get("plain"), "c") << "a key without a merge: the last save wins";

    // The next save of the second copy starts from its own value, not from the merged one.
    calls.clear();
    second.set("prefs", "theme=light;recent=three;two;one");
    ASSERT_TRUE(second.flush());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "theme=light;recent=two;one|theme=light;recent=three;two;one|merged");
}

// A value the program writes in a form of its own counts as read once it is set and counted:
// unchanged, it is never written; changed, it is merged against that form, also when the file
// lacked the key when this copy read it (a fresh settings folder, where the first copy to quit
// would otherwise have its preferences overwritten by the second's whole value).
TEST(Store, AValueCountedAsReadIsMergedAgainstWhatThisCopyRead) {
    quorvant_testkit::TempDir dir;
    std::vector<std::string> calls;
    auto merge = [&calls](std::string_view base, std::string_view mine, std::string_view theirs) {
        calls.push_back(std::string(base) + "|" + std::string(mine) + "|" + std::string(theirs));
        return std::string(mine) + "+" + std::string(theirs);
    };
    qt::Store first(dir.path()), second(dir.path());
    for (qt::Store* s : {&first, &second}) {
        s->set_merge("prefs", merge);
        s->set("prefs", "defaults");
        s->count_as_read("prefs");
        EXPECT_FALSE(s->changed()) << "what was only read back is no change";
        ASSERT_TRUE(s->flush());
    }
    EXPECT_FALSE(qt::Store(dir.path()).get("prefs")) << "nothing was written for it";
    first.set("prefs", "theme=dark");
    ASSERT_TRUE(first.flush());
    EXPECT_TRUE(calls.empty()) << "the file had no value to merge with";
    second.set("prefs", "reopen=on");
    ASSERT_TRUE(second.flush());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "defaults|reopen=on|theme=dark");
    EXPECT_EQ(qt::Store(dir.path()).get("prefs"), "reopen=on+theme=dark");
    // Counting an absent key as read leaves the key absent with nothing to save.
    second.count_as_read("gone");
    EXPECT_FALSE(second.changed());
}

// Saves from two threads at once (as two processes would): the folder's lock orders them and
// every key of both ends up in the file; temporaries have names of their own and none is left.
TEST(Store, SavesAtTheSameTimeMergeUnderTheLock) {
    quorvant_testkit::TempDir dir;
    auto writer = [&](std::string prefix) {
        qt::Store s(dir.path());
        for (int i = 0; i < 25; ++i) {
            s.set(prefix + std::to_string(i), std::string(100 + i, 'x'));
            ASSERT_TRUE(s.flush());
        }
    };
    std::thread one(writer, "a"), two(writer, "b");
    one.join();
    two.join();
    qt::Store back(dir.path());
    EXPECT_EQ(back.entries().size(), 50u);
    for (int i = 0; i < 25; ++i) {
        EXPECT_TRUE(back.get("a" + std::to_string(i))) << i;
        EXPECT_TRUE(back.get("b" + std::to_string(i))) << i;
    }
    EXPECT_TRUE(files_starting(dir.path(), "app.kv.tmp").empty());
}

// Nothing changed, nothing is written; a save on the worker is written by the time the store
// is gone (or the next save waits for it).
TEST(Store, SavesOnlyChangesAndInTheBackground) {
    quorvant_testkit::TempDir dir;
    {
        qt::Store s(dir.path());
        EXPECT_FALSE(s.changed());
        ASSERT_TRUE(s.flush());
        EXPECT_FALSE(std::filesystem::exists(dir.file("app.kv"))) << "nothing to write";
        s.set("k", "v");
        EXPECT_TRUE(s.changed());
        s.flush_in_background();
        EXPECT_FALSE(s.changed());
        s.set("k", "w");
        s.flush_in_background();
    }
    EXPECT_EQ(qt::Store(dir.path()).get("k"), "w");
    const auto written = std::filesystem::last_write_time(dir.file("app.kv"));
    {
        qt::Store s(dir.path());
        s.set("k", "w");
        ASSERT_TRUE(s.flush());
    }
    EXPECT_EQ(std::filesystem::last_write_time(dir.file("app.kv")), written)
        << "setting what is there already writes nothing";
}

// Large values live in files of their own beside the store, named by their SHA-256, and the
// store names them: the store file stays small, a changed value's old file goes, and a file
// that does not match its digest is not taken.
TEST(Store, LargeValuesLiveInFilesOfTheirOwn) {
    quorvant_testkit::TempDir dir;
    std::string big(3 * qt::Store::kSideFileLimit, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
    big += "\t\n\\ end";
    {
        qt::Store s(dir.path());
        s.set("stamp", big);
        s.set("small", std::string(qt::Store::kSideFileLimit, 's'));
        ASSERT_TRUE(s.flush());
    }
    const std::string values = dir.file("app.kv.values");
    auto side = files_starting(values, "");
    ASSERT_EQ(side.size(), 1u) << "a value at the limit stays in the store";
    EXPECT_EQ(side[0].size(), 64u);
    EXPECT_LT(std::filesystem::file_size(dir.file("app.kv")), 2 * qt::Store::kSideFileLimit);
    const auto sha = quorvant_testkit::run_tool({"sha256sum", values + "/" + side[0]});
    if (sha.exit_code == 0) {
        EXPECT_EQ(sha.out.substr(0, 64), side[0]);
    }
    EXPECT_EQ(quorvant_testkit::read_file(values + "/" + side[0]), big);
    {
        qt::Store s(dir.path());
        EXPECT_EQ(s.get("stamp"), big);
        s.set("stamp", big + "!");
        ASSERT_TRUE(s.flush());
    }
    const auto now = files_starting(values, "");
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NE(now[0], side[0]) << "the old value's file went";
    quorvant_testkit::write_file(values + "/" + now[0], "tampered");
    qt::Store back(dir.path());
    EXPECT_FALSE(back.get("stamp"));
    EXPECT_EQ(back.get("small"), std::string(qt::Store::kSideFileLimit, 's'));
}

TEST(Images, PngRoundTripAndPremultiplication) {
    std::vector<std::uint8_t> straight{255, 0, 0, 128, 10, 20, 30, 255};
    auto png = qt::encode_png(2, 1, straight);
    ASSERT_TRUE(png);
    auto img = qt::decode_png(*png);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 2);
    EXPECT_THAT(*img->rgba, ::testing::ElementsAre(128, 0, 0, 128, 10, 20, 30, 255));
}

TEST(Images, SvgIsRasterisedPremultipliedInRgbaOrder) {
    std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4">)"
                      R"(<rect width="4" height="4" fill="#0000ff" fill-opacity="0.5"/></svg>)";
    auto img = qt::rasterize_svg(std::span(reinterpret_cast<const std::uint8_t*>(svg.data()), svg.size()), 8, 8);
    ASSERT_TRUE(img) << img.error().message();
    const auto& p = *img->rgba;
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 0);
    EXPECT_NEAR(p[2], 128, 1);
    EXPECT_NEAR(p[3], 128, 1);
}

TEST(Images, BrokenSourcesAreErrorsAndLoggedOnce) {
    const std::vector<std::uint8_t> junk{'<', 'n', 'o', 't'};
    EXPECT_EQ(qt::decode_png(junk).error().kind, qt::ImageError::Kind::UnknownFormat);
    std::vector<std::uint8_t> cut{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H'};
    EXPECT_EQ(qt::decode_png(cut).error().kind, qt::ImageError::Kind::Png);
    EXPECT_FALSE(qt::rasterize_svg(junk, 4, 4));

    qt::TextureManager textures;
    qt::ImageCache cache(textures);
    quorvant_core::log::Capture logs;
    qt::ImageSource bad{"icons://broken.png", std::make_shared<const std::vector<std::uint8_t>>(cut)};
    EXPECT_FALSE(cache.get(bad, 16, 16));
    EXPECT_FALSE(cache.get(bad, 16, 16));
    EXPECT_EQ(logs.lines().size(), 1u);
}

// The last upload of `id` in `d` with pixels, or none.
std::optional<qt::ImageData> uploaded(const qt::TexturesDelta& d, qt::TextureId id) {
    std::optional<qt::ImageData> last;
    for (const auto& u : d.set) {
        if (u.id == id && u.image.valid()) last = u.image;
    }
    return last;
}

qt::ImageSource svg_source(std::string uri, std::string_view text) {
    return {std::move(uri), std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end())};
}

TEST(Images, DeferredSvgsAreDrawnAtTheEndOfThePassAsGetDrawsThem) {
    // Icons as the interface draws them: strokes and fills at several sizes, more of them than
    // threads draw a pass's new ones.
    constexpr std::string_view kShapes[] = {
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#fff" )"
        R"(stroke-width="1.75" stroke-linecap="round"><path d="M4 12h16M12 4v16"/></svg>)",
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><circle cx="12" cy="12" )"
        R"(r="8" fill="#fff" fill-opacity="0.5"/></svg>)",
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#fff" )"
        R"(stroke-linejoin="round"><rect x="3" y="5" width="18" height="14" rx="2"/></svg>)",
    };
    struct Row {
        int shape;
        int side;
    };
    const Row rows[] = {{0, 13}, {0, 16}, {1, 16}, {1, 20}, {2, 14}, {2, 15}, {0, 20}, {1, 17}, {2, 48}};
    qt::TextureManager deferred_textures, direct_textures;
    qt::ImageCache deferred(deferred_textures), direct(direct_textures);
    std::vector<qt::TextureHandle> handles;
    for (const Row& r : rows) {
        const auto src = svg_source("bytes://icons/" + std::to_string(r.shape) + ".svg", kShapes[r.shape]);
        auto h = deferred.get_deferred(src, r.side, r.side);
        ASSERT_TRUE(h);
        handles.push_back(*h);
        // Asked again in the same pass: the same texture, drawn once.
        EXPECT_EQ(deferred.get_deferred(src, r.side, r.side)->id(), h->id());
    }
    EXPECT_FALSE(uploaded(deferred_textures.take_delta(), handles.front().id()))
        << "no pixels before the end of the pass";
    deferred.finish_pending();
    const qt::TexturesDelta d = deferred_textures.take_delta();
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const Row& r = rows[i];
        auto want = direct.get(svg_source("bytes://icons/" + std::to_string(r.shape) + ".svg", kShapes[r.shape]), r.side, r.side);
        ASSERT_TRUE(want);
        auto want_pixels = uploaded(direct_textures.take_delta(), want->id());
        auto got = uploaded(d, handles[i].id());
        ASSERT_TRUE(want_pixels && got);
        EXPECT_EQ(got->width, r.side);
        EXPECT_EQ(handles[i].width(), r.side);
        EXPECT_EQ(*got->rgba, *want_pixels->rgba);
    }
    EXPECT_EQ(deferred.size(), std::size(rows));
}

TEST(Images, ADeferredSvgThatFailsDrawsNothingAndIsNoneAfterwards) {
    qt::TextureManager textures;
    qt::ImageCache cache(textures);
    quorvant_core::log::Capture logs;
    const auto bad = svg_source("bytes://icons/broken.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><path");
    auto h = cache.get_deferred(bad, 16, 16);
    ASSERT_TRUE(h) << "the pass that asks gets a handle";
    // Found by its identifier until it is drawn, asked twice as an icon of every pass is.
    for (int ask = 0; ask < 2; ++ask) {
        ASSERT_TRUE(cache.made_svg(bad.uri, 16, 16));
        EXPECT_EQ(cache.made_svg(bad.uri, 16, 16)->id(), h->id());
    }
    cache.finish_pending();
    EXPECT_FALSE(uploaded(textures.take_delta(), h->id())) << "and no pixels for it";
    EXPECT_FALSE(cache.made_svg(bad.uri, 16, 16)) << "none once it failed";
    EXPECT_FALSE(cache.get_deferred(bad, 16, 16));
    EXPECT_FALSE(cache.get(bad, 20, 20));
    EXPECT_EQ(logs.lines().size(), 1u);
    // An identifier that fails at one size is none at every size, also at one made before.
    const char* two = "bytes://icons/two-sizes.svg";
    ASSERT_TRUE(cache.get(svg_source(two, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>"), 16, 16));
    ASSERT_TRUE(cache.made_svg(two, 16, 16));
    EXPECT_FALSE(cache.get(svg_source(two, "<svg xmlns=\"http://www.w3.org/2000/svg\"><path"), 20, 20));
    EXPECT_FALSE(cache.made_svg(two, 16, 16));
    // Bitmaps and impossible sizes are answered at once, as get() answers them.
    EXPECT_FALSE(cache.get_deferred(svg_source("bytes://icons/ok.svg", "<svg/>"), 0, 16));
    const std::vector<std::uint8_t> junk{0x89, 'P', 'N', 'G'};
    EXPECT_FALSE(cache.get_deferred({"icons://junk.png", std::make_shared<const std::vector<std::uint8_t>>(junk)}, 16, 16));
}

TEST(Textures, FreedWhenTheLastHandleDrops) {
    qt::TextureManager m;
    qt::TextureId id;
    {
        qt::TextureHandle a = m.load("a", qt::ImageData::from_premultiplied(1, 1, {1, 2, 3, 4}));
        qt::TextureHandle b = a;
        id = a.id();
        qt::TexturesDelta d = m.take_delta();
        ASSERT_EQ(d.set.size(), 1u);
        EXPECT_EQ(d.set[0].id, id);
        EXPECT_TRUE(d.freed.empty());
        a = {};
        EXPECT_TRUE(m.take_delta().freed.empty()) << "b still holds it";
        EXPECT_EQ(m.live_count(), 1u);
    }
    qt::TexturesDelta d = m.take_delta();
    ASSERT_EQ(d.freed.size(), 1u);
    EXPECT_EQ(d.freed[0], id);
    EXPECT_EQ(m.live_count(), 0u);
}

// Within one pass only the last upload of a texture reaches the renderer, at its place in the
// order of last uploads; a texture freed in the same pass gets none. A part marked as changed
// stays a part only while every upload of the pass was one, and then covers them all. A load of
// the top rows keeps the rows below transparent while later parts of the pass lie above them or
// move them down, and loses that with a whole set.
TEST(Textures, ADeltaUploadsEachTextureOnceWithItsLastPixels) {
    using Part = std::optional<qt::TexelRect>;
    struct Step {
        char op;  // 'L' loads texture n, 'T' loads its top 3 rows, 'S' sets it, 'C' sets it with a
                  // changed part, 'D' drops it
        int n;
        std::uint8_t v;  // the value of every texel; odd ones ask for the nearest filter
        qt::TexelRect part{};
    };
    struct Want {
        int n;
        std::uint8_t v;
        Part part;
        std::optional<int> rows = std::nullopt;
    };
    struct Row {
        const char* name;
        std::vector<Step> steps;
        std::vector<Want> uploads;
    };
    const qt::TexelRect a{1, 1, 2, 2}, b{4, 0, 3, 5}, both{1, 0, 6, 5}, outside{6, 6, 4, 4};
    const std::vector<Row> rows = {
        {"load only", {{'L', 0, 1}}, {{0, 1, {}}}},
        {"load then set", {{'L', 0, 1}, {'S', 0, 2}}, {{0, 2, {}}}},
        {"set many times", {{'L', 0, 1}, {'S', 0, 2}, {'S', 0, 3}, {'S', 0, 4}}, {{0, 4, {}}}},
        {"interleaved", {{'L', 0, 1}, {'L', 1, 5}, {'S', 0, 2}, {'S', 1, 6}, {'S', 0, 3}},
         {{1, 6, {}}, {0, 3, {}}}},
        {"set then dropped", {{'L', 0, 1}, {'L', 1, 5}, {'S', 0, 2}, {'D', 0, 0}}, {{1, 5, {}}}},
        {"load then a part", {{'L', 0, 1}, {'C', 0, 2, a}}, {{0, 2, {}}}},
        {"a part", {{'C', 0, 2, a}}, {{0, 2, a}}},
        {"two parts", {{'C', 0, 2, a}, {'C', 0, 3, b}}, {{0, 3, both}}},
        {"a part then a whole", {{'C', 0, 2, a}, {'S', 0, 3}}, {{0, 3, {}}}},
        {"a whole then a part", {{'S', 0, 2}, {'C', 0, 3, a}}, {{0, 3, {}}}},
        {"a part outside the image", {{'C', 0, 2, outside}}, {{0, 2, {}}}},
        {"top rows", {{'T', 0, 1}}, {{0, 1, {}, 3}}},
        {"top rows then a part above them", {{'T', 0, 1}, {'C', 0, 2, a}}, {{0, 2, {}, 3}}},
        {"top rows then a part below them", {{'T', 0, 1}, {'C', 0, 2, b}}, {{0, 2, {}, 5}}},
        {"top rows then a part to the end", {{'T', 0, 1}, {'C', 0, 2, {0, 6, 8, 2}}}, {{0, 2, {}}}},
        {"top rows then a whole", {{'T', 0, 1}, {'S', 0, 2}}, {{0, 2, {}}}},
    };
    constexpr int kSide = 8;
    auto image = [](std::uint8_t v) {
        return qt::ImageData::from_premultiplied(
            kSide, kSide, std::vector<std::uint8_t>(kSide * kSide * 4, v));
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        qt::TextureManager m;
        std::vector<qt::TextureHandle> handles(2);
        std::vector<qt::TextureId> ids(2);
        // Rows that start with a set work on textures loaded in an earlier pass.
        for (std::size_t n = 0; n < 2; ++n) {
            if (row.steps.front().op == 'L' || row.steps.front().op == 'T') break;
            handles[n] = m.load("t", image(0));
            ids[n] = handles[n].id();
        }
        (void)m.take_delta();
        for (const Step& step : row.steps) {
            auto& h = handles[static_cast<std::size_t>(step.n)];
            if (step.op == 'L' || step.op == 'T') {
                const auto filter = step.v % 2 ? qt::TextureFilter::Nearest : qt::TextureFilter::Linear;
                h = step.op == 'L' ? m.load("t", image(step.v), filter)
                                   : m.load_top_rows("t", image(step.v), 3, filter);
                ids[static_cast<std::size_t>(step.n)] = h.id();
            } else if (step.op == 'S') {
                h.set(image(step.v), step.v % 2 ? qt::TextureFilter::Nearest : qt::TextureFilter::Linear);
            } else if (step.op == 'C') {
                h.set_changed(image(step.v), step.part,
                              step.v % 2 ? qt::TextureFilter::Nearest : qt::TextureFilter::Linear);
            } else {
                h = {};
            }
        }
        const qt::TexturesDelta d = m.take_delta();
        ASSERT_EQ(d.set.size(), row.uploads.size());
        for (std::size_t i = 0; i < row.uploads.size(); ++i) {
            const Want& want = row.uploads[i];
            EXPECT_EQ(d.set[i].id, ids[static_cast<std::size_t>(want.n)]) << i;
            ASSERT_TRUE(d.set[i].image.valid());
            EXPECT_EQ((*d.set[i].image.rgba)[0], want.v) << i;
            EXPECT_EQ(d.set[i].filter,
                      want.v % 2 ? qt::TextureFilter::Nearest : qt::TextureFilter::Linear) << i;
            EXPECT_EQ(d.set[i].changed, want.part) << i;
            EXPECT_EQ(d.set[i].rows_in_use, want.rows) << i;
        }
        EXPECT_TRUE(m.take_delta().set.empty()) << "a delta is handed out once";
    }
}

TEST(Access, DumpIsJsonWithTheFactsThatAreSet) {
    double v = 3;
    qt::Harness h([&](qt::Ui& ui) {
        ui.button("Say \"hi\"");
        ui.drag_value(v, 1, 0, 10);
    });
    h.step();
    std::string json = h.tree().to_json();
    EXPECT_THAT(json, HasSubstr("\"role\":\"button\",\"label\":\"Say \\\"hi\\\"\""));
    EXPECT_THAT(json, HasSubstr("\"value\":3,\"min\":0,\"max\":10,\"step\":1"));
    EXPECT_THAT(json, HasSubstr("\"actions\":[\"click\",\"focus\",\"increase\",\"decrease\",\"set value\"]"));
    EXPECT_EQ(json.front(), '[');
    EXPECT_EQ(json.back(), ']');
}

}  // namespace

namespace {

// A write the X server refuses reaches the caller in xclip's own words.
TEST(Clipboard, XclipRefusalCarriesItsOwnWords) {
    if (!quorvant_testkit::tool_exists("xclip")) GTEST_SKIP() << "xclip missing";
    const char* old = std::getenv("DISPLAY");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    // A display number no server listens on.
    ::setenv("DISPLAY", ":54321", 1);
    auto r = qt::make_xclip_clipboard()->set_text("x");
    if (saved) ::setenv("DISPLAY", saved->c_str(), 1);
    else ::unsetenv("DISPLAY");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, qt::ClipboardError::Kind::Failed);
    EXPECT_THAT(r.error().detail, HasSubstr("Can't open display"));
}

}  // namespace

namespace {

TEST(Images, CacheKeepsOneTexturePerIdentifierAndSvgSize) {
    const std::string svg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8" height="8" fill="#f00"/></svg>)";
    const auto svg_bytes = std::make_shared<const std::vector<std::uint8_t>>(svg.begin(), svg.end());
    const auto other_bytes = std::make_shared<const std::vector<std::uint8_t>>(svg.begin(), svg.end());
    qt::TextureManager textures;
    qt::ImageCache cache(textures);
    struct Ask {
        const char* uri;
        int w, h;
        bool same_as_first;  // the texture of the first ask of this identifier and size
    };
    // Identifiers that share long prefixes, sizes that differ in one side, and the size
    // swapped: each a texture of its own; the same identifier and size asked again is the
    // same texture.
    const std::vector<Ask> asks = {
        {"icons://toolbar/arrow-left.svg", 16, 16, false},
        {"icons://toolbar/arrow-left.svg", 16, 16, true},
        {"icons://toolbar/arrow-left.svg", 16, 24, false},
        {"icons://toolbar/arrow-left.svg", 24, 16, false},
        {"icons://toolbar/arrow-lefts.svg", 16, 16, false},
        {"icons://toolbar/arrow-lef.svg", 16, 16, false},
        {"icons://toolbar/arrow-left.svg", 24, 16, true},
        {"icons://toolbar/arrow-left.svg", 16, 24, true},
    };
    std::map<std::tuple<std::string, int, int>, qt::TextureId> first;
    std::set<std::uint64_t> ids;
    for (const Ask& a : asks) {
        SCOPED_TRACE(std::string(a.uri) + " " + std::to_string(a.w) + "x" + std::to_string(a.h));
        // Found by its identifier alone exactly when get would answer from the cache.
        const auto made = cache.made_svg(a.uri, a.w, a.h);
        EXPECT_EQ(made.has_value(), a.same_as_first);
        auto h = cache.get(qt::ImageSource{a.uri, svg_bytes}, a.w, a.h);
        ASSERT_TRUE(h);
        if (made) {
            EXPECT_EQ(made->id(), h->id());
        }
        ASSERT_TRUE(cache.made_svg(a.uri, a.w, a.h));
        EXPECT_EQ(cache.made_svg(a.uri, a.w, a.h)->id(), h->id());
        EXPECT_EQ(h->width(), a.w);
        EXPECT_EQ(h->height(), a.h);
        const auto key = std::make_tuple(std::string(a.uri), a.w, a.h);
        if (a.same_as_first) {
            EXPECT_EQ(h->id(), first.at(key));
        } else {
            EXPECT_FALSE(first.contains(key));
            first.emplace(key, h->id());
            EXPECT_TRUE(ids.insert(h->id().value).second) << "a new texture";
        }
    }
    EXPECT_EQ(cache.size(), first.size());
    // The identifier is the key, not the bytes: other bytes under a known name are not read.
    auto again = cache.get(qt::ImageSource{"icons://toolbar/arrow-left.svg", other_bytes}, 16, 16);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id(), first.at(std::make_tuple(std::string("icons://toolbar/arrow-left.svg"), 16, 16)));
    // Not an SVG identifier, or one that failed: left to get.
    const std::string png_uri = "icons://toolbar/arrow-left.png";
    ASSERT_TRUE(cache.get(qt::ImageSource{png_uri, svg_bytes}, 16, 16));
    EXPECT_FALSE(cache.made_svg(png_uri, 16, 16));
    const auto junk = std::make_shared<const std::vector<std::uint8_t>>(3, std::uint8_t{'<'});
    EXPECT_FALSE(cache.get(qt::ImageSource{"icons://broken.svg", junk}, 16, 16));
    EXPECT_FALSE(cache.made_svg("icons://broken.svg", 16, 16));
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_FALSE(cache.made_svg("icons://toolbar/arrow-left.svg", 16, 16)) << "cleared";
}

}  // namespace

}  // namespace parts_test
