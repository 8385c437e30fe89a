// Behaviour of the widget core through the headless harness: clicks, drags, focus, popups,
// scrolling, memory, shortcuts and accessibility actions.

#include <cmath>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/focus_places.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/popup.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"

namespace widgets_test {

namespace qt = quorvant_toolkit;
using qt::Key;
using qt::Modifiers;
using qt::Role;

namespace {

// Press and release are both queued before a single pass, so the button must see a whole click
// inside that pass.
TEST(Click, PressAndReleaseInOnePassClickOnce) {
    int clicks = 0;
    qt::Harness h([&](qt::Ui& ui) {
        if (ui.button("Save").clicked()) ++clicks;
    });
    // The first pass lays the button out and fills the tree. Without it there is no node for the
    // lookup by role and label to find, which is why the tests here that look up a node begin with
    // a step.
    h.step();
    h.click_node(Role::Button, "Save");
    h.step();
    EXPECT_EQ(clicks, 1);
    // Three further passes without input check that a click is reported in one pass and not
    // repeated while the pointer rests on the button.
    h.run(3);
    EXPECT_EQ(clicks, 1);
}

// The press and the release reach the button in different passes. The count is still 0 after the
// press, so it is the release that completes a click, and the press has to be remembered from one
// pass to the next.
TEST(Click, PressAndReleaseAcrossPassesClickOnce) {
    int clicks = 0;
    qt::Harness h([&](qt::Ui& ui) {
        if (ui.button("Save").clicked()) ++clicks;
    });
    h.step();
    qt::Vec2 c = h.get(Role::Button, "Save").bounds.center();
    h.press(c);
    h.step();
    EXPECT_EQ(clicks, 0);
    h.release(c);
    h.step();
    EXPECT_EQ(clicks, 1);
}

TEST(Click, ReleaseOutsideOrAfterDragIsNoClick) {
    int clicks = 0;
    qt::Harness h([&](qt::Ui& ui) {
        if (ui.button("Save").clicked()) ++clicks;
    });
    h.step();
    qt::Rect r = h.get(Role::Button, "Save").bounds;
    h.press(r.center());
    h.step();
    // The release lands 50 points to the right of and below the button's far corner, so a press
    // that began on the button ends outside it and must not count.
    h.release(r.max + qt::Vec2{50, 50});
    h.step();
    EXPECT_EQ(clicks, 0);
}

TEST(Click, DoubleAndTripleClicks) {
    std::vector<int> seen;
    qt::Harness h([&](qt::Ui& ui) {
        qt::Response r = ui.button("Word");
        // The highest count is tested first, so a pass adds at most one number even where a
        // response to a third click also answers yes to the weaker questions. Testing clicked()
        // first could record 1, 1, 1.
        if (r.triple_clicked()) seen.push_back(3);
        else if (r.double_clicked()) seen.push_back(2);
        else if (r.clicked()) seen.push_back(1);
    });
    h.step();
    qt::Vec2 c = h.get(Role::Button, "Word").bounds.center();
    for (int i = 0; i < 3; ++i) {
        // A pass runs after each click, so the three clicks are told apart by the count carried
        // between passes and give 1, then 2, then 3.
        h.click(c);
        h.step();
    }
    EXPECT_THAT(seen, ::testing::ElementsAre(1, 2, 3));
}

// The pointer goes from (10, 10) to (40, 30) in ten moves of (3, 2), one to a pass. The deltas
// must add up to the whole (30, 20), so movement made before the drag is recognised may not be
// lost, and start and stop are each reported once.
TEST(Drag, DeltasSumToTheMovement) {
    qt::Vec2 sum;
    int started = 0, stopped = 0;
    qt::Harness h([&](qt::Ui& ui) {
        qt::Response r = ui.allocate({100, 100}, qt::Sense::drags());
        ui.access_node(r, Role::Pane, "area");
        if (r.drag_started()) ++started;
        if (r.dragged()) sum += r.drag_delta();
        if (r.drag_stopped()) ++stopped;
    });
    h.step();
    h.press({10, 10});
    h.step();
    for (int i = 1; i <= 10; ++i) {
        h.move_to({10.0f + 3.0f * static_cast<float>(i), 10.0f + 2.0f * static_cast<float>(i)});
        h.step();
    }
    // The release is at the point of the last move, (10 + 3 * 10, 10 + 2 * 10), so it adds no
    // movement of its own to the sum.
    h.release({40, 30});
    h.step();
    EXPECT_EQ(started, 1);
    EXPECT_EQ(stopped, 1);
    EXPECT_FLOAT_EQ(sum.x, 30);
    EXPECT_FLOAT_EQ(sum.y, 20);
}

// Three focusable widgets followed by a handler that competes for the right arrow. The handler
// runs last in the pass, so it counts just those presses that the widgets before it left in the
// input.
struct FocusApp {
    double number = 5;
    int app_right = 0;
    void ui(qt::Ui& ui) {
        ui.button("One");
        ui.drag_value(number, 1, 0, 100);
        ui.button("Two");
        // An app-level handler that wants the arrows too.
        app_right += ui.ctx().input().consume_key(Modifiers::none(), Key::ArrowRight);
    }
};

// Gives the label of the first focused node in the tree, or an empty string when nothing has
// focus. A drag value is created without a label here, so its SpinButton role is reported as
// "drag" to make the expected orders readable.
std::string focused_label(const qt::Harness& h) {
    for (const auto& n : h.tree().nodes()) {
        if (n.focused) return n.role == Role::SpinButton ? "drag" : n.label;
    }
    return "";
}

// With nothing focused, the first Tab goes to the first widget, and the fourth wraps from "Two"
// back to "One". Shift+Tab from "One" then wraps the other way to "Two". The label is read after a
// pass per key, since focus shows in the tree that the pass builds.
TEST(Focus, TabWalksButtonsAndDragWidgetInOrderAndWraps) {
    FocusApp app;
    qt::Harness h([&](qt::Ui& ui) { app.ui(ui); });
    h.step();
    std::vector<std::string> order;
    for (int i = 0; i < 4; ++i) {
        h.key(Key::Tab);
        h.step();
        order.push_back(focused_label(h));
    }
    EXPECT_THAT(order, ::testing::ElementsAre("One", "drag", "Two", "One"));
    h.key(Key::Tab, Modifiers::shift_only());
    h.step();
    EXPECT_EQ(focused_label(h), "Two");
}

TEST(Focus, ReservedArrowsStayWithTheFocusedWidgetWhileTabLeaves) {
    FocusApp app;
    qt::Harness h([&](qt::Ui& ui) { app.ui(ui); });
    h.step();
    h.key(Key::Tab);
    // Two Tabs queued for the same pass must move focus two places, past "One" to the drag value.
    h.key(Key::Tab);
    h.step();
    ASSERT_EQ(focused_label(h), "drag");
    h.step();  // the field sets its filter while focused
    // The focused drag value takes the arrow and goes from 5 to 6. The app handler later in the
    // pass finds no press left, so its count stays 0.
    h.key(Key::ArrowRight);
    h.step();
    EXPECT_EQ(app.number, 6);
    EXPECT_EQ(app.app_right, 0);
    h.key(Key::Tab);
    h.step();
    EXPECT_EQ(focused_label(h), "Two");
    // One more pass runs with "Two" focused before the arrow is sent, so the drag value's claim on
    // the arrows no longer applies. The same key now leaves the number at 6 and raises the
    // handler's count to 1.
    h.step();
    h.key(Key::ArrowRight);
    h.step();
    EXPECT_EQ(app.number, 6);
    EXPECT_EQ(app.app_right, 1);
}

// A focused button reports Enter through the same clicked() as a pointer click, so callers need no
// separate keyboard path.
TEST(Focus, EnterActivatesTheFocusedButton) {
    int clicks = 0;
    qt::Harness h([&](qt::Ui& ui) {
        if (ui.button("Go").clicked()) ++clicks;
    });
    h.step();
    h.key(Key::Tab);
    h.step();
    h.key(Key::Enter);
    h.step();
    EXPECT_EQ(clicks, 1);
}

// A stored value remembers its type. Reading it as another type throws std::logic_error, while an
// id that holds nothing gives a null pointer, so callers can tell a misuse from a missing value
// and must check the pointer before using it.
TEST(Memory, TypeMismatchIsCaught) {
    qt::Memory m;
    qt::Id id = qt::Id::root().with("x");
    m.insert_temp<int>(id, 3);
    EXPECT_EQ(*m.get_temp<int>(id), 3);
    EXPECT_THROW((void)m.get_temp<float>(id), std::logic_error);
    EXPECT_EQ(m.get_temp<int>(qt::Id::root().with("y")), nullptr);
}

// The key holds a tab, and the value holds a newline and ends in a backslash, characters that a
// plain text format could confuse with its own separators or escapes. The second entry shows that
// the first does not spill over into its neighbour.
TEST(Memory, PersistedPartRoundTripsAnyText) {
    qt::Memory a;
    a.set_persisted("panel\tsize", "12\n34\\");
    a.set_persisted("plain", "x");
    qt::Memory b;
    b.load_persisted(a.serialize_persisted());
    EXPECT_EQ(b.persisted("panel\tsize"), "12\n34\\");
    EXPECT_EQ(b.persisted("plain"), "x");
}

// The rows fix these rules: the modifiers a binding names must be held; extra Shift or Alt does
// not stop a match; extra Ctrl does when the binding does not ask for it. So Ctrl+Shift+S matches
// ⌘S, but Ctrl+Shift+F4 does not match ⇧F4.
TEST(Shortcuts, ConsumeKeyFollowsTheLogicalRule) {
    struct Row {
        const char* name;
        Modifiers held;
        Key key;
        Modifiers binding;
        bool consumed;
        Key bound = Key::A;  // the binding's key when it differs from the pressed one
    };
    const Modifiers cmd = Modifiers::command_only();
    // This binding and ctrl_shift below hold the same five flags. They have two names because one
    // is used as a binding and the other as the keys held down.
    const Modifiers cmd_shift{false, true, true, false, true};
    const Modifiers ctrl_cmd{false, true, false, false, true};
    const Modifiers ctrl_shift{false, true, true, false, true};
    const Modifiers ctrl_alt{true, true, false, false, true};
    const Row rows[] = {
        {"Ctrl+S against ⌘S", Modifiers::ctrl_only(), Key::S, cmd, true},
        {"Ctrl+S against ⇧⌘S", Modifiers::ctrl_only(), Key::S, cmd_shift, false},
        {"Ctrl+Shift+S against ⇧⌘S", ctrl_shift, Key::S, cmd_shift, true},
        {"Ctrl+Shift+S against ⌘S (Shift not looked at)", ctrl_shift, Key::S, cmd, true},
        {"Ctrl+H against ⌃⌘H", Modifiers::ctrl_only(), Key::H, ctrl_cmd, true},
        {"H against ⌃⌘H", Modifiers::none(), Key::H, ctrl_cmd, false},
        {"S against ⌘S", Modifiers::none(), Key::S, cmd, false},
        {"Shift+F4 against ⇧F4", Modifiers::shift_only(), Key::F4, Modifiers::shift_only(), true},
        {"F4 against ⇧F4", Modifiers::none(), Key::F4, Modifiers::shift_only(), false},
        {"Ctrl+Shift+F4 against ⇧F4 (Ctrl forbidden)", ctrl_shift, Key::F4, Modifiers::shift_only(), false},
        {"Ctrl+Alt+S against ⌘S (Alt not looked at)", ctrl_alt, Key::S, cmd, true},
        {"Ctrl+T against ⌘S", Modifiers::ctrl_only(), Key::T, cmd, false, Key::S},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starting at -1 keeps a pass function that did not run apart from one that consumed
        // nothing, which gives 0.
        int got = -1;
        // Key::A marks a row whose binding uses the pressed key. The Ctrl+T row sets S instead, to
        // show that matching modifiers are not enough. A row that presses another key therefore
        // cannot bind A.
        Key bound = row.bound == Key::A ? row.key : row.bound;
        qt::Harness h([&](qt::Ui& ui) { got = ui.ctx().input().consume_key(row.binding, bound); });
        h.key_down(row.key, row.held);
        h.step();
        EXPECT_EQ(got, row.consumed ? 1 : 0);
    }
}

TEST(Shortcuts, ConsumedPressIsGoneForLaterHandlers) {
    int first = 0, second = 0;
    qt::Harness h([&](qt::Ui& ui) {
        // The binding with more modifiers has to ask first. Shift is not looked at when matching
        // the plain command binding, so with the two lines swapped that one would take
        // Ctrl+Shift+S and this one would get 0.
        first += ui.ctx().input().consume_key({false, true, true, false, true}, Key::S);
        second += ui.ctx().input().consume_key(Modifiers::command_only(), Key::S);
    });
    h.key_down(Key::S, {false, true, true, false, true});
    h.step();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

// An accessibility action is addressed to a widget id and waits in the context until the pass in
// which that widget runs. Increase moves the value by the step of 2, from 10 to 12, and the node
// built in that same pass already shows the new value.
TEST(Access, IncreaseReachesItsWidgetInTheNextPass) {
    double v = 10;
    qt::Harness h([&](qt::Ui& ui) { ui.drag_value(v, 1, 0, 20, 2); });
    h.step();
    auto spins = h.tree().find_all(Role::SpinButton);
    // This has to stop the test on failure, because the lines after it index the first element.
    ASSERT_EQ(spins.size(), 1u);
    // The id is kept rather than the node, since the value is read again from the tree of a later
    // pass.
    qt::Id id = spins[0]->id;
    EXPECT_TRUE(spins[0]->supports(qt::AccessAction::Increase));
    h.ctx().queue_access_action(id, qt::AccessAction::Increase);
    h.step();
    EXPECT_EQ(v, 12);
    EXPECT_EQ(*h.tree().get(id)->value, 12);
    // 99 lies above the range of 0 to 20, so a value set from outside passes through the same
    // limits as one reached by stepping.
    h.ctx().queue_access_action(id, qt::AccessAction::SetValue, 99);
    h.step();
    EXPECT_EQ(v, 20);  // clamped
}

// The action arrives without any pointer input, yet the button answers it through clicked(), so
// application code handles both in one place.
TEST(Access, ClickActionClicksAButton) {
    int clicks = 0;
    qt::Harness h([&](qt::Ui& ui) {
        if (ui.button("Open").clicked()) ++clicks;
    });
    h.step();
    h.act(h.get(Role::Button, "Open").id, qt::AccessAction::Click);
    h.step();
    EXPECT_EQ(clicks, 1);
}

// A disabled button keeps its node, so it can still be found and is marked as disabled, but a
// click at its place is not reported to the caller.
TEST(Access, DisabledRegionReportsDisabledAndIgnoresClicks) {
    int clicks = 0;
    qt::Harness h([&](qt::Ui& ui) {
        ui.add_enabled_ui(false, [&](qt::Ui& inner) {
            if (inner.button("Print").clicked()) ++clicks;
        });
    });
    h.step();
    EXPECT_TRUE(h.get(Role::Button, "Print").disabled);
    h.click_node(Role::Button, "Print");
    h.step();
    EXPECT_EQ(clicks, 0);
}

// Three close rules: any click, a click outside, no clicks; never the opening click.
TEST(Popup, CloseRules) {
    // The two flags hold the expected outcome of a click inside and of a click outside for the
    // behaviour in that row.
    struct Row {
        const char* name;
        qt::PopupCloseBehavior behavior;
        bool inside_closes;
        bool outside_closes;
    };
    const Row rows[] = {
        {"any click", qt::PopupCloseBehavior::CloseOnClick, true, true},
        {"click outside", qt::PopupCloseBehavior::CloseOnClickOutside, false, true},
        {"ignore clicks", qt::PopupCloseBehavior::IgnoreClicks, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        qt::Id popup = qt::Id::root().with("popup");
        qt::Harness h([&](qt::Ui& ui) {
            qt::Response b = ui.button("Choose");
            // The toggle comes before popup_below in the same pass, so the popup is handled as
            // open while the click that opened it is still in the input. This is the case in which
            // the close rules could shut it at once.
            if (b.clicked()) ui.ctx().toggle_popup(popup);
            qt::popup_below(ui, popup, b, row.behavior, [&](qt::Ui& inner) { inner.label("choice"); });
        });
        h.step();
        h.click_node(Role::Button, "Choose");
        h.step();
        ASSERT_TRUE(h.ctx().is_popup_open(popup)) << "the opening click must not close it";
        h.step();
        qt::Vec2 inside = h.get(Role::Label, "choice").bounds.center();
        h.click(inside);
        h.step();
        EXPECT_EQ(!h.ctx().is_popup_open(popup), row.inside_closes);
        // When the click inside has closed the popup, it is opened again so that the click outside
        // has something to close. Without this the "any click" row would pass its next check
        // whatever the outside click did.
        if (!h.ctx().is_popup_open(popup)) {
            h.click_node(Role::Button, "Choose");
            h.step();
            h.step();
        }
        h.click({700, 500});
        h.step();
        EXPECT_EQ(!h.ctx().is_popup_open(popup), row.outside_closes);
        // With the expected outcomes, just the "ignore clicks" row gets here with its popup still
        // open, which leaves Escape as the way to close it.
        if (h.ctx().is_popup_open(popup)) {
            h.key(Key::Escape);
            h.step();
            EXPECT_FALSE(h.ctx().is_popup_open(popup)) << "Escape always closes";
        }
    }
}

// A menu opened near the window's bottom right corner stays inside the window.
TEST(Popup, MenuNearTheEdgesStaysInTheWindow) {
    qt::Harness h(
        [&](qt::Ui& ui) {
            // The button ends 10 points above the bottom and 10 points from the right edge of an
            // 800 by 600 window, so five items cannot fit below it and the menu has to move.
            ui.put(qt::Rect{{700, 560}, {790, 590}}, [&](qt::Ui& u) {
                const qt::Response target = u.button("Corner");
                qt::context_menu(u, target, [&](qt::Ui& m) {
                    for (const char* item : {"One", "Two", "Three", "Four", "Last"}) (void)qt::menu_item(m, item);
                });
            });
        },
        {800, 600});
    h.step();
    h.click(h.get(Role::Button, "Corner").bounds.center(), qt::PointerButton::Secondary);
    h.run(3);
    const qt::Rect last = h.get(Role::MenuItem, "Last").bounds;
    // The last item is checked against the bottom and right edges and the first against the top,
    // so a menu pushed up too far fails as well.
    EXPECT_LE(last.max.y, 600.0f);
    EXPECT_LE(last.max.x, 800.0f);
    EXPECT_GE(h.get(Role::MenuItem, "One").bounds.min.y, 0.0f);
}

TEST(Popup, ASubMenuTitleKeepsItsMenuOpenAndAChoiceClosesBoth) {
    qt::Id popup = qt::Id::root().with("menu");
    bool chosen = false;
    qt::Harness h([&](qt::Ui& ui) {
        qt::Response b = ui.button("Open");
        if (b.clicked()) ui.ctx().toggle_popup(popup);
        qt::popup_below(ui, popup, b, qt::PopupCloseBehavior::CloseOnClick, [&](qt::Ui& inner) {
            // The title is an item inside a popup that closes on any click, so it needs an
            // exception: a click on it opens the sub-menu and must leave the parent open. "Deeper"
            // gets no such exception, and its click closes both levels.
            qt::menu_button(inner, "More", [&](qt::Ui& sub) {
                if (sub.button("Deeper").clicked()) chosen = true;
            });
        });
    });
    h.step();
    h.click_node(Role::Button, "Open");
    h.step();
    h.step();
    h.click_node(Role::MenuItem, "More");
    h.step();
    h.step();
    EXPECT_TRUE(h.ctx().is_popup_open(popup)) << "the click that opened the sub-menu closed its menu";
    h.click(h.get(Role::Button, "Deeper").bounds.center());
    h.step();
    EXPECT_TRUE(chosen);
    EXPECT_FALSE(h.ctx().any_popup_open()) << "a choice in the sub-menu closes the whole menu";
}

// A context menu opens on every secondary click, whatever the last primary click chose: a
// choice in it, a click outside it, and a second secondary click elsewhere, which moves it; a
// secondary click inside it chooses nothing and leaves it open.
TEST(Popup, ContextMenuOpensAgainAfterAChoiceAndMovesOnASecondClick) {
    int chosen = 0;
    qt::Id target_id;
    qt::Harness h([&](qt::Ui& ui) {
        qt::Response target = ui.allocate({600, 400}, qt::Sense::clicks());
        // The id is given out during the pass, so it is copied to the test, which can build the
        // popup's id from it only after the first step.
        target_id = target.id;
        qt::context_menu(ui, target, [&](qt::Ui& menu) {
            if (qt::menu_item(menu, "Choose").clicked()) ++chosen;
        });
    });
    h.step();
    // The same derivation as the one context_menu uses for its popup. If the two differed, the
    // open checks below would ask about an id that is not in use.
    const qt::Id popup = target_id.with("context");
    const auto right_click = [&](qt::Vec2 at) {
        // The pointer arrives in a pass of its own, so the target is already under it when the
        // click comes. The second pass after the click lets the menu be laid out before its items
        // are looked up.
        h.move_to(at);
        h.step();
        h.click(at, qt::PointerButton::Secondary);
        h.step();
        h.step();
    };
    // Three rounds of opening and choosing show that a choice made with the primary button leaves
    // nothing behind that blocks or closes the next opening.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        right_click({100, 100});
        ASSERT_TRUE(h.ctx().is_popup_open(popup)) << "the secondary click opened no menu";
        if (round == 0) {
            // The target has no node of its own, yet the menu is in the tree: each node from
            // the item up is among its parent's children, up to the root.
            const qt::AccessNode* n = &h.get(Role::MenuItem, "Choose");
            const qt::AccessNode* root = h.tree().root();
            ASSERT_TRUE(root);
            int steps = 0;
            // The limit of 20 steps ends the walk if the parent links form a loop. The comparison
            // with the root after it then fails instead of the test hanging.
            while (n != root && steps++ < 20) {
                const qt::AccessNode* up = h.tree().get(n->parent);
                ASSERT_TRUE(up) << "a node's parent is not in the tree";
                ASSERT_NE(std::find(up->children.begin(), up->children.end(), n->id), up->children.end());
                n = up;
            }
            EXPECT_EQ(n, root);
        }
        h.click_node(Role::MenuItem, "Choose");
        h.step();
        EXPECT_EQ(chosen, round + 1);
        EXPECT_FALSE(h.ctx().is_popup_open(popup)) << "a choice closes the menu";
    }
    right_click({100, 100});
    ASSERT_TRUE(h.ctx().is_popup_open(popup));
    h.click(h.get(Role::MenuItem, "Choose").bounds.center(), qt::PointerButton::Secondary);
    h.step();
    EXPECT_TRUE(h.ctx().is_popup_open(popup))
        << "a secondary click inside the menu chooses nothing";
    EXPECT_EQ(chosen, 3);
    // This point is within the 600 by 400 target but away from the menu, so a click counts as
    // outside even when it lands on the widget that owns the menu.
    h.click({500, 350});
    h.step();
    EXPECT_FALSE(h.ctx().is_popup_open(popup)) << "a click outside closes the menu";
    right_click({100, 100});
    ASSERT_TRUE(h.ctx().is_popup_open(popup)) << "the menu opens after a click outside it";
    const float first_x = h.get(Role::MenuItem, "Choose").bounds.min.x;
    // The second click comes while the menu is still open, 200 points further right. The check
    // asks for more than 150, which leaves room for small differences in placement.
    right_click({300, 200});
    ASSERT_TRUE(h.ctx().is_popup_open(popup)) << "a second secondary click keeps a menu open";
    EXPECT_GT(h.get(Role::MenuItem, "Choose").bounds.min.x, first_x + 150)
        << "the menu moved to it";
}

TEST(Scroll, ScrollToRectBringsARowIntoView) {
    // No row has index -1, so nothing asks for scrolling in the first passes and the offset stays
    // 0.
    int target = -1;
    qt::ScrollOutput last;
    qt::Harness h([&](qt::Ui& ui) {
        last = qt::scroll_area(ui, {qt::Id::root().with("list"), 100}, [&](qt::Ui& inner) {
            for (int i = 0; i < 50; ++i) {
                qt::Response r = inner.allocate({100, 20}, qt::Sense::hover());
                if (i == target) inner.scroll_to_rect(r.rect);
            }
        });
    });
    h.run(2);
    EXPECT_EQ(last.offset.y, 0);
    target = 30;  // rows are 20 high with 3 of spacing: row 30 spans 690..710
    h.run(3);
    EXPECT_FLOAT_EQ(last.offset.y, 710 - 100);
    // Row 2 now lies above the view, so the area scrolls back just far enough to put the row's top
    // at the view's top: 2 * 23 = 46. Going down, it was the row's bottom that met the view's
    // bottom.
    target = 2;
    h.run(3);
    EXPECT_FLOAT_EQ(last.offset.y, 46);
}

TEST(Scroll, WheelOverTheAreaIsTakenAndClamped) {
    qt::ScrollOutput last;
    float left = -1;
    qt::Harness h([&](qt::Ui& ui) {
        last = qt::scroll_area(ui, {qt::Id::root().with("list"), 100}, [&](qt::Ui& inner) {
            for (int i = 0; i < 10; ++i) inner.allocate({100, 20}, qt::Sense::hover());
        });
        // Read after the area in the same pass, so 0 means the area took the wheel movement and
        // nothing is left for whatever encloses it. The starting value of -1 shows that the line
        // ran.
        left = ui.ctx().input().wheel_delta.y;
    });
    h.run(2);
    h.move_to({50, 50});
    h.wheel({0, -2});  // two lines down
    h.step();
    // Two lines give 80 points, which makes 40 a line. The next turn of 100 lines would be 4000
    // points and stops at the content height less the 100 of the view.
    EXPECT_FLOAT_EQ(last.offset.y, 80);
    EXPECT_EQ(left, 0);
    h.wheel({0, -100});
    h.step();
    EXPECT_FLOAT_EQ(last.offset.y, last.content_size.y - 100);
}

}  // namespace

namespace {

TEST(Scroll, AccessScrollIntoViewMovesTheAreaToTheWidget) {
    qt::ScrollOutput last;
    qt::Harness h([&](qt::Ui& ui) {
        last = qt::scroll_area(ui, {qt::Id::root().with("list"), 100}, [&](qt::Ui& inner) {
            // One button has a label of its own, so the lookup is unambiguous among 40. It is in
            // the tree although it starts below the view, which is what lets an action reach it.
            for (int i = 0; i < 40; ++i) inner.button(i == 35 ? "Far" : "Row");
        });
    });
    h.run(2);
    qt::Id far = h.get(Role::Button, "Far").id;
    h.act(far, qt::AccessAction::ScrollIntoView);
    h.run(3);
    qt::Rect r = h.get(Role::Button, "Far").bounds;
    EXPECT_GT(last.offset.y, 0);
    EXPECT_GE(r.min.y, last.inner_rect.min.y);
    EXPECT_LE(r.max.y, last.inner_rect.max.y);
}

}  // namespace

namespace {

// The salts give the two text fields separate ids. Tab must leave a text field rather than be
// typed into it, and focus follows the order in which the widgets are called, whatever their kind.
TEST(Focus, TabWalksButtonsADragWidgetAndTextFieldsInPassOrder) {
    std::string name = "a", city = "b";
    double n = 1;
    qt::Harness h([&](qt::Ui& ui) {
        ui.button("One");
        qt::TextEdit::single_line(name).id_salt("name").label("Name").show(ui);
        ui.drag_value(n, 1, 0, 10);
        qt::TextEdit::single_line(city).id_salt("city").label("City").show(ui);
    });
    h.step();
    std::vector<std::string> order;
    for (int i = 0; i < 5; ++i) {
        h.key(Key::Tab);
        h.step();
        order.push_back(focused_label(h));
    }
    EXPECT_THAT(order, ::testing::ElementsAre("One", "Name", "drag", "City", "One"));
    // The fifth Tab has wrapped to a button, which does not claim the keyboard. One more Tab
    // reaches the "Name" field, and the answer changes.
    EXPECT_FALSE(h.ctx().wants_keyboard_input());
    h.key(Key::Tab);
    h.step();
    EXPECT_TRUE(h.ctx().wants_keyboard_input()) << "a focused text field has the keyboard";
}

}  // namespace

namespace {

TEST(Focus, LastFocusablePlaceKnowsRectAndLayerOfThePassBefore) {
    qt::Id in_area = qt::Id::root().with("float");
    qt::Harness h([&](qt::Ui& ui) {
        ui.button("Docked");
        ui.add_enabled_ui(false, [](qt::Ui& off) { off.button("Off"); });
        qt::AreaOptions o;
        o.id = in_area;
        o.pos = {300, 200};
        qt::area(ui.ctx(), o, [](qt::Ui& a) { a.button("Floating"); });
    });
    h.step();
    EXPECT_FALSE(qt::last_focusable_place(h.ctx(), qt::Id::root().with("nothing")));
    // The places are those recorded by the pass before, so a second pass runs before they are
    // compared with the tree.
    h.step();
    const auto& docked = h.get(Role::Button, "Docked");
    auto d = qt::last_focusable_place(h.ctx(), docked.id);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->rect, docked.bounds);
    // A layer is an order together with the id value of what it belongs to: the root id for docked
    // widgets, the area's own id for those in an area.
    EXPECT_EQ(d->layer, (qt::LayerId{qt::Order::Background, qt::Id::root().value()}));
    auto f = qt::last_focusable_place(h.ctx(), h.get(Role::Button, "Floating").id);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->layer, (qt::LayerId{qt::Order::Middle, in_area.value()}));
    // A disabled widget cannot take focus and is not listed.
    EXPECT_FALSE(qt::last_focusable_place(h.ctx(), h.get(Role::Button, "Off").id));
    // By layer, in focus order.
    auto on_area = qt::last_focusables_on(h.ctx(), qt::LayerId{qt::Order::Middle, in_area.value()});
    EXPECT_EQ(on_area, std::vector<qt::Id>{h.get(Role::Button, "Floating").id});
    auto on_root = qt::last_focusables_on(h.ctx(), qt::LayerId{qt::Order::Background, qt::Id::root().value()});
    // The disabled button is on this layer too, so a list with "Docked" alone shows that it is
    // left out here as well.
    EXPECT_EQ(on_root, std::vector<qt::Id>{docked.id});
}

}  // namespace

namespace {

TEST(Popup, PlacedByTheCallerAndAtLeastItsMinimumWidth) {
    qt::Id popup = qt::Id::root().with("placed");
    // Assigned in each pass from what popup() returns, so it holds a rectangle while the popup is
    // shown and becomes empty again once Escape has closed it.
    std::optional<qt::Rect> shown;
    qt::Harness h([&](qt::Ui& ui) {
        qt::Response b = ui.button("Open");
        if (b.clicked()) ui.ctx().toggle_popup(popup);
        qt::PopupOptions o;
        o.pos = qt::Vec2{200, 150};
        // The label "x" is far narrower than 180, so the width checked below comes from this
        // minimum and not from the content.
        o.min_width = 180;
        shown = qt::popup(ui, popup, b, o, [&](qt::Ui& inner) { inner.label("x"); });
    });
    h.step();
    h.click_node(Role::Button, "Open");
    h.run(3);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->min, (qt::Vec2{200, 150}));
    EXPECT_EQ(shown->width(), 180);
    // Its close rules are popup_below's: Escape closes it.
    h.key(Key::Escape);
    h.run(2);
    EXPECT_FALSE(shown);
}

}  // namespace

namespace {

// Where a corner radius is half the rectangle's side, one arc ends where the next begins; the
// outline must stay a pill there, without the stroker's spike on the zero-length edge.
TEST(Painter, PillOutlinesStayInsideTheirStroke) {
    const struct {
        float height, radius, width;
        qt::StrokeKind kind;
    } cases[] = {
        {32, 16, 2, qt::StrokeKind::Outside},  // a focus ring around a 28-point pill
        {28, 14, 1, qt::StrokeKind::Inside},   // a pill's own border
        {20, 10, 1.5f, qt::StrokeKind::Middle},
        {24, 30, 2, qt::StrokeKind::Middle},   // a radius past half the side is clamped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        // At 120 wide, half the width is 60, so it is the height that limits the radius. A radius
        // of 30 on a height of 24 is cut to 12.
        const qt::Rect r = qt::Rect::from_min_size({40, 40}, {120, c.height});
        qt::Harness h([&](qt::Ui& ui) {
            ui.painter().rect_stroke(r, qt::CornerRadius::same(c.radius), {c.width, qt::Color::black()},
                                     c.kind);
        });
        h.run(1);
        const qt::Primitives& p = h.output().primitives;
        ASSERT_FALSE(p.vertices.empty());
        // The stroke, its placement and one point of anti-aliasing fringe.
        const qt::Rect bound = r.expand(c.width + 1.01f);
        for (const qt::Vertex& v : p.vertices) {
            ASSERT_TRUE(bound.contains(v.pos)) << v.pos.x << ", " << v.pos.y;
        }
    }
}

}  // namespace

namespace {

// A mesh reaches the draw list as given: its vertices in order with their positions, texture
// coordinates and colours (the alpha scaled by the painter's opacity), its indices after the
// vertices already in the layer, an index past its vertices drawing vertex 0.
TEST(Painter, AMeshKeepsItsVerticesAndIndicesAtEveryOpacity) {
    qt::Mesh m;
    m.vertices = {{{10, 10}, {0.1f, 0.2f}, {255, 0, 0, 255}},
                  {{60, 10}, {0.3f, 0.4f}, {255, 0, 0, 255}},
                  {{60, 50}, {0.5f, 0.6f}, {0, 128, 255, 200}},
                  {{10, 50}, {0.7f, 0.8f}, {1, 2, 3, 0}}};
    // The mesh has four vertices, so 99 is out of range and must come out as the mesh's own first
    // vertex: 0 in the first copy and 4 in the second.
    m.indices = {0, 1, 2, 0, 2, 99};
    // Pairing these values gives 16 combinations. Opacity 0 is among them because a fully
    // transparent mesh must still keep its vertices, or the indices of the mesh after it would
    // shift.
    const float opacities[] = {1, 0.5f, 0.25f, 0};
    for (float first : opacities) {
        for (float second : opacities) {
            SCOPED_TRACE(testing::Message() << first << " then " << second);
            qt::Harness h([&](qt::Ui& ui) {
                ui.painter().with_opacity(first).mesh(m);
                ui.painter().with_opacity(second).mesh(m);
            });
            h.run(1);
            const qt::Primitives& p = h.output().primitives;
            std::vector<qt::Vertex> want_v;
            std::vector<std::uint32_t> want_i;
            for (float o : {first, second}) {
                const auto base = static_cast<std::uint32_t>(want_v.size());
                for (qt::Vertex v : m.vertices) {
                    // Rounded to the nearest whole number: alpha 255 at 0.5 is 127.5 and becomes
                    // 128, and 200 at 0.25 becomes 50. Red, green and blue are left as they are,
                    // even at opacity 0.
                    v.color.a = static_cast<std::uint8_t>(std::lround(static_cast<float>(v.color.a) * o));
                    want_v.push_back(v);
                }
                for (std::uint32_t i : m.indices) want_i.push_back(base + (i < m.vertices.size() ? i : 0));
            }
            // The sizes must agree before the loop indexes both lists. Eight vertices are
            // expected, so the pass may draw nothing besides the two meshes.
            ASSERT_EQ(p.vertices.size(), want_v.size());
            for (std::size_t k = 0; k < want_v.size(); ++k) {
                SCOPED_TRACE(k);
                EXPECT_EQ(p.vertices[k].pos.x, want_v[k].pos.x);
                EXPECT_EQ(p.vertices[k].pos.y, want_v[k].pos.y);
                EXPECT_EQ(p.vertices[k].uv.x, want_v[k].uv.x);
                EXPECT_EQ(p.vertices[k].uv.y, want_v[k].uv.y);
                EXPECT_EQ(p.vertices[k].color.r, want_v[k].color.r);
                EXPECT_EQ(p.vertices[k].color.g, want_v[k].color.g);
                EXPECT_EQ(p.vertices[k].color.b, want_v[k].color.b);
                EXPECT_EQ(p.vertices[k].color.a, want_v[k].color.a);
            }
            EXPECT_EQ(p.indices, want_i);
        }
    }
}

}  // namespace

namespace {

// A sub-menu taller than the window: drawn window-high at the window's top, every row still in
// the tree; the wheel over it scrolls it so the last row can be clicked, the keyboard's focus
// brings a row into view, and a menu opened again starts at its top.
struct LongMenu {
    int chosen = -1;
    qt::Id popup;
    void ui(qt::Ui& ui) {
        qt::Response b = ui.button("Open");
        // Taken from the button's id in each pass, before the toggle and popup_below use it, so
        // both refer to the same popup.
        popup = b.id.with("menu");
        if (b.clicked()) ui.ctx().toggle_popup(popup);
        qt::popup_below(ui, popup, b, qt::PopupCloseBehavior::CloseOnClick, [&](qt::Ui& inner) {
            (void)qt::menu_item(inner, "Short");
            qt::menu_button(inner, "Fonts", [&](qt::Ui& sub) {
                for (int i = 0; i < 120; ++i)
                    if (qt::menu_item(sub, "Font " + std::to_string(i)).clicked()) chosen = i;
            });
        });
    }
};

// Looks at the vertical direction alone and asks for the whole rectangle to be inside, edges
// included, so a row cut off by the window's edge counts as not visible.
bool in_screen(qt::Harness& h, const qt::Rect& r) {
    const qt::Rect screen = h.ctx().input().screen_rect;
    return r.min.y >= screen.min.y && r.max.y <= screen.max.y;
}

TEST(Popup, AMenuTallerThanTheWindowScrollsByWheelAndKeyboard) {
    LongMenu app;
    qt::Harness h([&](qt::Ui& ui) { app.ui(ui); });
    h.step();
    h.click_node(Role::Button, "Open");
    h.run(2);
    h.click_node(Role::MenuItem, "Fonts");
    h.run(3);
    // Every row is in the tree; the first shows, the last lies below the window.
    for (int i = 0; i < 120; ++i) ASSERT_NE(h.tree().find(Role::MenuItem, "Font " + std::to_string(i)), nullptr) << i;
    EXPECT_TRUE(in_screen(h, h.get(Role::MenuItem, "Font 0").bounds));
    EXPECT_FALSE(in_screen(h, h.get(Role::MenuItem, "Font 119").bounds));
    // A click where the last row would be unscrolled is outside the window; scroll instead.
    h.move_to(h.get(Role::MenuItem, "Font 0").bounds.center());
    h.step();
    // Scrolls five lines a pass until the last row is visible. The limit of 40 turns makes a menu
    // that does not scroll fail at the check below instead of looping without end.
    for (int i = 0; i < 40 && !in_screen(h, h.get(Role::MenuItem, "Font 119").bounds); ++i) {
        h.wheel({0, -5});
        h.step();
    }
    // The bounds are read again because scrolling has moved the row, and the click must go to
    // where it is now.
    const qt::Rect last = h.get(Role::MenuItem, "Font 119").bounds;
    ASSERT_TRUE(in_screen(h, last)) << "the wheel reaches the last row";
    EXPECT_FALSE(in_screen(h, h.get(Role::MenuItem, "Font 0").bounds));
    h.click(last.center());
    h.step();
    EXPECT_EQ(app.chosen, 119);
    EXPECT_FALSE(h.ctx().any_popup_open());

    // Opened again it starts at its top; Shift+Tab goes to the last row and brings it into
    // view, Tab then wraps to the first rows and brings them back.
    h.run(3);
    h.click_node(Role::Button, "Open");
    h.run(2);
    h.click_node(Role::MenuItem, "Fonts");
    h.run(3);
    EXPECT_TRUE(in_screen(h, h.get(Role::MenuItem, "Font 0").bounds));
    h.key(Key::Tab, Modifiers::shift_only());
    h.run(3);
    EXPECT_TRUE(in_screen(h, h.get(Role::MenuItem, "Font 119").bounds)) << "the focused row comes into view";
    // In pass order "Open", "Short" and "Fonts" come before "Font 0", so four presses from the
    // last row wrap round and reach it.
    for (int i = 0; i < 4; ++i) h.key(Key::Tab);
    h.run(3);
    EXPECT_TRUE(in_screen(h, h.get(Role::MenuItem, "Font 0").bounds));
    EXPECT_TRUE(h.ctx().any_popup_open());
}

// A menu that fits keeps its natural height and is not moved.
TEST(Popup, AMenuThatFitsDoesNotScroll) {
    LongMenu app;
    // The window is 4000 points high so that all 120 rows fit and the sub-menu has no need to
    // scroll.
    qt::Harness h([&](qt::Ui& ui) { app.ui(ui); }, {800, 4000});
    h.step();
    h.click_node(Role::Button, "Open");
    h.run(2);
    h.click_node(Role::MenuItem, "Fonts");
    h.run(3);
    const qt::Rect first = h.get(Role::MenuItem, "Font 0").bounds;
    const qt::Rect fonts = h.get(Role::MenuItem, "Fonts").bounds;
    EXPECT_GE(first.min.y, fonts.max.y) << "opens below its button";
    h.move_to(first.center());
    h.step();
    h.wheel({0, -5});
    h.step();
    // The wheel is turned over the menu just as in the test before, but with nothing hidden the
    // first row must stay at exactly the same height.
    EXPECT_EQ(h.get(Role::MenuItem, "Font 0").bounds.min.y, first.min.y);
}

}  // namespace

}  // namespace widgets_test
