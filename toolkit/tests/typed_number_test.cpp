// The number field takes typed numbers as well as drags: what a typed text commits to, when it
// commits, Escape, clamping, and that the field's keys stay with it while it is typed into.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_toolkit/value_widgets.hpp"

namespace typed_number_test {

namespace qt = quorvant_toolkit;
using qt::Key;
using qt::Role;

namespace {

struct Field {
    double value = 5;
    double min = 0, max = 100;
    bool shown = true;
    int changes = 0;      // passes whose response was marked changed
    int app_escapes = 0;  // Escape presses left to the application
    int app_enters = 0;
    std::unique_ptr<qt::Harness> h;

    Field() {
        h = std::make_unique<qt::Harness>([this](qt::Ui& ui) {
            ui.button("Other");
            if (shown && ui.drag_value(value, 1, min, max).changed()) ++changes;
            app_escapes += ui.ctx().input().consume_key(qt::Modifiers::none(), Key::Escape);
            app_enters += ui.ctx().input().consume_key(qt::Modifiers::none(), Key::Enter);
        });
        h->step();
    }
    const qt::AccessNode& node() { return *h->tree().find_all(Role::SpinButton).at(0); }
    qt::Vec2 centre() { return node().bounds.center(); }
    void focus() {
        h->click(centre());
        h->step();
    }
};

TEST(TypedNumber, WhatATypedTextCommitsTo) {
    struct Row {
        const char* typed;
        double expected;
    } rows[] = {
        {"42", 42},   {"2.5", 2.5},  {"2,5", 2.5},  // the decimal comma reads as the point
        {"150", 100}, {"-3", 0},                    // out of range: clamped on commit
        {"7a", 7},                                  // letters are not typed
        {"-", 5},     {"1.2.3", 5},  {"", 5},       // no number: the value stays
        {"+8", 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        Field f;
        f.focus();
        f.h->type(row.typed);
        f.h->step();
        EXPECT_EQ(f.value, 5) << "nothing changes before the commit";
        f.h->key(Key::Enter);
        f.h->step();
        EXPECT_EQ(f.value, row.expected);
        EXPECT_EQ(f.changes, row.expected != 5 ? 1 : 0);
        // The clamped value is what the field shows afterwards.
        f.h->step();
        EXPECT_EQ(*f.node().value, row.expected);
        EXPECT_EQ(f.app_enters, 0) << "Enter belongs to the field";
    }
}

TEST(TypedNumber, TypingShowsTheTextAndBackspaceTakesCharactersBack) {
    Field f;
    f.focus();
    f.h->type("123");
    f.h->step();
    EXPECT_EQ(f.node().value_text, "123");
    f.h->key(Key::Backspace);
    f.h->step();
    EXPECT_EQ(f.node().value_text, "12");
    f.h->key(Key::Enter);
    f.h->step();
    EXPECT_EQ(f.value, 12);

    // Backspace without typing first edits the shown number.
    f.h->key(Key::Backspace);
    f.h->step();
    EXPECT_EQ(f.node().value_text, "1");
    f.h->key(Key::Enter);
    f.h->step();
    EXPECT_EQ(f.value, 1);
}

// Ctrl+A selects the field's whole text, shown or typed: the next digit or Backspace replaces
// it, and the key never reaches the application behind the field.
TEST(TypedNumber, SelectAllTakesTheWholeTextAndStaysWithTheField) {
    Field f;
    int app_select_alls = 0;
    f.h = std::make_unique<qt::Harness>([&](qt::Ui& ui) {
        ui.button("Other");
        if (ui.drag_value(f.value, 1, f.min, f.max).changed()) ++f.changes;
        app_select_alls += ui.ctx().input().consume_key(qt::Modifiers::command_only(), Key::A);
    });
    f.h->step();
    f.focus();
    f.h->type("12");
    f.h->key(Key::A, qt::Modifiers::command_only());
    f.h->type("7");
    f.h->step();
    EXPECT_EQ(f.node().value_text, "7") << "the typed text was replaced";
    f.h->key(Key::Enter);
    f.h->step();
    EXPECT_EQ(f.value, 7);
    // Without typing first: the shown number is selected, Backspace empties the field and
    // digits typed then make the new value.
    f.h->key(Key::A, qt::Modifiers::command_only());
    f.h->step();
    EXPECT_EQ(f.node().value_text, "7");
    f.h->key(Key::Backspace);
    f.h->step();
    EXPECT_EQ(f.node().value_text, "");
    f.h->type("64");
    f.h->key(Key::Enter);
    f.h->step();
    EXPECT_EQ(f.value, 64);
    EXPECT_EQ(app_select_alls, 0);
}

TEST(TypedNumber, EscapeTakesTheTypedTextBackAndIsNotPassedOn) {
    Field f;
    f.focus();
    f.h->type("77");
    f.h->step();
    f.h->key(Key::Escape);
    f.h->step();
    EXPECT_EQ(f.value, 5);
    EXPECT_EQ(f.changes, 0);
    EXPECT_EQ(f.node().value_text, "5");
    EXPECT_EQ(f.app_escapes, 0);
    // Without typed text Escape is the application's (a dialog closes).
    f.h->key(Key::Escape);
    f.h->step();
    EXPECT_EQ(f.app_escapes, 1);
}

TEST(TypedNumber, LeavingTheFieldCommits) {
    const std::vector<std::pair<const char*, std::function<void(Field&)>>> ways = {
        {"Tab", [](Field& f) { f.h->key(Key::Tab); }},
        {"a click elsewhere", [](Field& f) { f.h->click_node(Role::Button, "Other"); }},
    };
    for (const auto& [name, leave] : ways) {
        SCOPED_TRACE(name);
        Field f;
        f.focus();
        f.h->type("33");
        f.h->step();
        leave(f);
        f.h->step();
        EXPECT_EQ(f.value, 33);
        EXPECT_EQ(f.changes, 1);
    }
}

TEST(TypedNumber, AFieldThatStopsBeingDrawnDropsItsTypedText) {
    Field f;
    f.focus();
    f.h->type("9");
    f.h->step();
    f.shown = false;
    f.h->run(3);
    f.shown = true;
    f.h->step();
    f.h->step();
    EXPECT_EQ(f.value, 5);
    EXPECT_EQ(f.changes, 0);
}

TEST(TypedNumber, TheSuffixIsShownAfterTheNumberAndNeverTyped) {
    double v = 150;
    qt::Harness h([&](qt::Ui& ui) { ui.drag_value(v, 1, 8, 6400, 1, " %"); });
    h.step();
    const auto node = [&] { return *h.tree().find_all(Role::SpinButton).at(0); };
    EXPECT_EQ(node().value_text, "150 %");
    h.click(node().bounds.center());
    h.step();
    h.type("75%");
    h.step();
    EXPECT_EQ(node().value_text, "75 %");
    h.key(Key::Enter);
    h.step();
    EXPECT_EQ(v, 75);
}

TEST(TypedNumber, DraggingAndArrowsKeepWorking) {
    Field f;
    f.focus();
    f.h->key(Key::ArrowUp);
    f.h->step();
    EXPECT_EQ(f.value, 6);
    // A drag ends typing with a commit, then moves the value.
    f.h->type("20");
    f.h->step();
    const qt::Vec2 c = f.centre();
    f.h->press(c);
    f.h->step();
    f.h->move_to({c.x + 10, c.y});
    f.h->step();
    f.h->move_to({c.x + 20, c.y});
    f.h->step();
    f.h->release({c.x + 20, c.y});
    f.h->step();
    EXPECT_EQ(f.value, 40);
}


// A value outside the range (read from a document) is shown and kept while the field is only
// drawn, focused or given letters; a drag, a typed number or a step is what clamps it.
TEST(TypedNumber, AValueOutsideTheRangeIsKeptUntilTheUserChangesIt) {
    Field f;
    f.value = 500;
    f.h->run(3);
    EXPECT_EQ(f.value, 500);
    EXPECT_EQ(f.changes, 0);
    EXPECT_EQ(f.node().value_text, "500");
    f.focus();
    f.h->type("abc");
    f.h->key(Key::Enter);
    f.h->step();
    EXPECT_EQ(f.value, 500) << "a text that is no number leaves the value";
    EXPECT_EQ(f.changes, 0);
    f.h->key(Key::ArrowDown);
    f.h->step();
    EXPECT_EQ(f.value, 100) << "a step clamps";
    EXPECT_EQ(f.changes, 1);

    // A value that is no number is kept too, and never counts as a change by itself.
    Field n;
    n.value = std::numeric_limits<double>::quiet_NaN();
    n.h->run(3);
    EXPECT_TRUE(std::isnan(n.value));
    EXPECT_EQ(n.changes, 0);
    // Disabled fields keep theirs as well.
    double v = -40;
    qt::Harness h([&](qt::Ui& ui) { ui.add_enabled_ui(false, [&](qt::Ui& u) { u.drag_value(v, 1, 0, 10); }); });
    h.run(2);
    EXPECT_EQ(v, -40);
}

TEST(TypedNumber, TheUnicodeMinusReadsAsAMinusSign) {
    Field f;
    f.min = -10;
    f.focus();
    f.h->type("\xE2\x88\x92" "2");
    f.h->step();
    EXPECT_EQ(f.node().value_text, "-2");
    f.h->key(Key::Enter);
    f.h->step();
    EXPECT_EQ(f.value, -2);
}

// The field that steps its decimals: one decimal for 0.1 a point, none for 1; a drag adds up
// and lands on the rounded value; at most two more decimals show a value between the steps.
TEST(DragNumber, DecimalsFollowTheDragSpeed) {
    EXPECT_EQ(qt::drag_decimals(0.1, 1), 1);
    EXPECT_EQ(qt::drag_decimals(1, 1), 0);
    EXPECT_EQ(qt::drag_decimals(1, 2), 0);
    EXPECT_EQ(qt::drag_decimals(0.01, 1), 2);
    EXPECT_EQ(qt::drag_decimals(0, 1), 0);
    EXPECT_EQ(qt::drag_decimals(1e-30, 1), 15);
    struct Row {
        double value;
        int decimals;
        const char* text;
    } rows[] = {{0.7, 1, "0.7"}, {2, 1, "2.0"}, {1.25, 1, "1.25"}, {1.2346, 1, "1.235"},
                {100, 0, "100"}, {-0.0, 1, "0.0"}, {-2, 1, "-2.0"}, {12.5, 0, "12.5"}};
    for (const Row& r : rows) EXPECT_EQ(qt::drag_text(r.value, r.decimals), r.text) << r.value;

    double v = 0;
    qt::DragNumber spec;
    spec.speed = 0.1;
    spec.step = 0.1;
    spec.min = -5;
    spec.max = 50;
    spec.suffix = " pt";
    spec.step_decimals = true;
    qt::Harness h([&](qt::Ui& ui) { qt::drag_number(ui, v, spec); });
    h.step();
    const qt::Vec2 c = h.tree().find_all(Role::SpinButton).at(0)->bounds.center();
    h.press(c);
    h.step();
    for (int i = 1; i <= 7; ++i) {
        h.move_to({c.x + static_cast<float>(i), c.y});
        h.step();
    }
    h.release({c.x + 7, c.y});
    h.step();
    EXPECT_EQ(v, 0.7);
    EXPECT_EQ(h.tree().find_all(Role::SpinButton).at(0)->value_text, "0.7 pt");
}

}  // namespace

}  // namespace typed_number_test
