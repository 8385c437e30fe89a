// The floating find bar, headless: its place, the field's focus and keys, the buttons and the
// options menu, found through the accessibility tree.

#include <gtest/gtest.h>

#include "find_fixtures.hpp"
#include "quorvant_engine/commands.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/find.hpp"
#include "quorvant_ui/commands.hpp"

namespace find_bar_test {

using namespace find_test;
namespace tk = quorvant_toolkit;

namespace {

// `v` and `column` are declared before `h` because the harness's frame function uses both: members
// are built in this order and destroyed in reverse. Each frame writes `column` anew, so the tests
// compare the bar with the area it was last laid out in.
struct Rig {
    cv::DocView v = view_of(6);
    tk::Rect column;
    tk::Harness h{[this](tk::Ui& ui) {
        column = ui.max_rect();
        cv::find::bar_step(ui, v, column, false);
    }};

    // All six pages get a layer. Ignoring case, "cat" occurs three times: twice on page 1 and once
    // on page 3, counted from 0. The other pages hold text that does not match.
    Rig() {
        v.render.text_layers[1] = layer("cat dog cat");
        v.render.text_layers[3] = layer("Cat");
        for (std::uint32_t p : {0u, 2u, 4u, 5u}) v.render.text_layers[p] = layer("bird");
        // Asks for the focus as opening the bar would; the frame run next uses up the request, so
        // a test can type straight away.
        v.find->focus = true;
        h.step();
    }
    bool field_focused() {
        const auto& n = h.get(tk::Role::TextField, "Find text");
        return h.ctx().has_focus(n.id);
    }
    // Returns the first label directly under the bar, or an empty string when it shows none.
    std::string status() {
        const tk::Id bar = h.get(tk::Role::Group, "find-bar").id;
        for (const auto& n : h.tree().nodes())
            if (n.role == tk::Role::Label && n.parent == bar) return n.label;
        return {};
    }
    // The buttons are found by their full label, shortcut included. The application's own
    // `shortcut_label` writes that part, so the expected text follows it.
    static std::string tip(std::string_view what, bool shift) {
        const quorvant_engine::commands::Shortcut chord{"G", true, shift, false};
        return std::string(what) + " (" + quorvant_ui::commands::shortcut_label(chord) + ")";
    }
};

}  // namespace

TEST(FindBar, FloatsAtTheTopRightAndTakesFocus) {
    Rig r;
    const auto& bar = r.h.get(tk::Role::Group, "find-bar");
    EXPECT_FLOAT_EQ(bar.bounds.max.x, r.column.max.x - 18);
    EXPECT_FLOAT_EQ(bar.bounds.min.y, r.column.min.y + 12);
    EXPECT_FLOAT_EQ(bar.bounds.height(), 26 + 12);
    // The request is cleared once served; if it stayed set, the field would be asked to take the
    // focus again in later frames.
    EXPECT_FALSE(r.v.find->focus);
    EXPECT_TRUE(r.field_focused());
    const auto& field = r.h.get(tk::Role::TextField, "Find text");
    EXPECT_FLOAT_EQ(field.bounds.width(), 220);
    for (const std::string& label : {Rig::tip("Previous", true), Rig::tip("Next", false),
                                     std::string("Find options"), std::string("Close (Esc)")})
        EXPECT_FLOAT_EQ(r.h.get(tk::Role::Button, label).bounds.width(), 26) << label;
    EXPECT_EQ(r.status(), "");  // nothing typed yet
}

TEST(FindBar, TypingSearchesInTheSameFrameAndEnterSteps) {
    Rig r;
    r.h.type("cat");
    r.h.step();
    EXPECT_EQ(r.v.find->searched, "cat");
    // Case is ignored by default, so "Cat" on page 3 counts along with the two on page 1.
    EXPECT_EQ(r.v.find->matches.size(), 3u);
    r.h.step();  // the status shows what the frame's search found from the next frame on
    EXPECT_EQ(r.status(), "1 of 3");

    r.h.key(tk::Key::Enter);
    r.h.step();
    EXPECT_EQ(r.v.find->current, 1u);
    // The field has to keep the focus after Enter, or the next Enter would not reach it.
    EXPECT_TRUE(r.field_focused());
    r.h.key(tk::Key::Enter);
    r.h.step();
    EXPECT_EQ(r.v.find->current, 2u);
    // Matches 0 and 1 both lie on page 1, so this second step is the one that moves the view to
    // page 3.
    EXPECT_EQ(r.v.page, 3u);
    r.h.key(tk::Key::Enter, tk::Modifiers::shift_only());
    r.h.step();
    EXPECT_EQ(r.v.find->current, 1u);
    EXPECT_TRUE(r.field_focused());
    r.h.step();
    EXPECT_EQ(r.status(), "2 of 3");
}

TEST(FindBar, ButtonsStepAndClose) {
    Rig r;
    r.h.type("cat");
    r.h.step();
    r.h.step();  // the bar's width follows its status
    // Stepping back from match 0 wraps to the last one, 2; Next then wraps from 2 to 0.
    r.h.click_node(tk::Role::Button, Rig::tip("Previous", true));
    r.h.step();
    EXPECT_EQ(r.v.find->current, 2u);
    r.h.click_node(tk::Role::Button, Rig::tip("Next", false));
    r.h.step();
    EXPECT_EQ(r.v.find->current, 0u);
    r.h.click_node(tk::Role::Button, "Close (Esc)");
    r.h.step();
    // Closing empties the optional itself, so the query and matches go with it.
    EXPECT_FALSE(r.v.find);
}

TEST(FindBar, EscapeInTheFieldCloses) {
    Rig r;
    r.h.type("dog");
    r.h.step();
    r.h.key(tk::Key::Escape);
    r.h.step();
    EXPECT_FALSE(r.v.find);
}

TEST(FindBar, CaseToggleReruns) {
    Rig r;
    r.h.type("Cat");
    r.h.step();
    // The capital in the query makes no difference while the option is off: all three are found.
    ASSERT_EQ(r.v.find->matches.size(), 3u);
    r.h.step();
    // The check box is in the menu, so the menu has to be opened and a frame run before it can be
    // clicked.
    r.h.click_node(tk::Role::Button, "Find options");
    r.h.step();
    r.h.click_node(tk::Role::CheckBox, "Case-sensitive");
    r.h.step();
    EXPECT_TRUE(r.v.find->case_sensitive);
    // Only the capitalised word on page 3 is left, without the query being typed again.
    EXPECT_EQ(r.v.find->matches, (std::vector<cv::find::Match>{{3, 0, 3}}));
    r.h.step();
    EXPECT_TRUE(r.h.get(tk::Role::Button, "Find options").selected);
}

TEST(FindBar, AQueryEqualToTheSearchedOneDoesNotRerun) {
    Rig r;
    r.h.type("cat");
    r.h.step();
    // Edited back to the searched text: the matches stay as they are.
    r.v.find->matches.pop_back();
    // Both edits fall into one frame, so the bar sees "cat" again at its end. The match removed by
    // hand is the marker: a rerun would bring the count back to 3.
    r.h.key(tk::Key::Backspace);
    r.h.type("t");
    r.h.step();
    EXPECT_EQ(r.v.find->matches.size(), 2u);
}

TEST(FindBar, NotDrawnWhileTheSearchPaneShowsTheFind) {
    Rig r;
    // The rig has already drawn the bar once, so this checks that it goes away in the next frame
    // while the find itself stays open.
    r.v.find->in_panel = true;
    r.h.step();
    for (const auto& n : r.h.tree().nodes()) EXPECT_NE(n.label, "find-bar");
}

}  // namespace find_bar_test
