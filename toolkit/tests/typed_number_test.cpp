// The number field takes typed numbers as well as drags: what a typed text commits to, when it
// commits, Escape, clamping, and that the field's keys stay with it while it is typed into.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"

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

}  // namespace
