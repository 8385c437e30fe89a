/*
 * Feeds synthetic key presses to the navigation shortcut handler and checks what they change in a
 * document view. A test sets fields of the rig's view, queues keys with press, then calls frame to
 * let the handler see them, and reads the view afterwards. Keys queued before the same frame
 * arrive together, so where the frame calls stand is part of what is tested.
 */
#include <gtest/gtest.h>

#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/navigation.hpp"
#include "view_fixtures.hpp"

namespace shortcuts_test {

using namespace canvas_test;
using quorvant_toolkit::Key;
using quorvant_toolkit::Modifiers;
namespace ev = quorvant_toolkit::event;
using quorvant_ui::canvas::scroll_speed::ScrollSpeed;

namespace {

constexpr Modifiers kNone{};
constexpr Modifiers kCmd = Modifiers::command_only();
constexpr Modifiers kShift = Modifiers::shift_only();
constexpr Modifiers kCmdShift = kCmd.plus(kShift);

// Runs the handler once per pass over a view, with optional focus and popup.
struct Rig {
    // Ten pages, so valid page indices run from 0 to 9.
    cv::DocView v = view(doc(10));
    ScrollSpeed speed = ScrollSpeed::Fast;
    std::optional<quorvant_toolkit::Id> focus;
    bool popup = false;
    int remaining_events = 0;  // unconsumed events after the handler in the last pass
    // The lambda captures this, so a Rig has to stay where it was built. The harness is declared
    // last so that the members the lambda uses are initialised before it and destroyed after it.
    quorvant_toolkit::Harness h{[this](quorvant_toolkit::Ui& ui) {
        auto& ctx = ui.ctx();
        // Focus and popup state are applied again on each pass, ahead of the handler, so a test
        // can change either between two frames.
        if (focus) ctx.request_focus(*focus);
        if (popup)
            ctx.open_popup(quorvant_toolkit::Id::root().with("menu"));
        else
            ctx.close_all_popups();
        cv::navigation::shortcuts(v, ctx, speed);
        // Read after the handler has run: 0 means it consumed the key, 1 that a single key was
        // left for others.
        remaining_events = static_cast<int>(ctx.input().events().size());
    }};

    void press(Key k, Modifiers m = kNone, bool repeat = false) {
        h.push(ev::KeyChanged{k, k, true, repeat, m});
    }
    void frame() { h.step(); }
};

}  // namespace

TEST(Shortcuts, FindChordsPreferTheShiftedOne) {
    Rig r;
    r.press(Key::F, kCmd);
    r.frame();
    ASSERT_TRUE(r.v.find);
    EXPECT_TRUE(r.v.find->focus);
    EXPECT_EQ(r.remaining_events, 0);  // consumed

    // The first number of a match is its page, so each step between matches also shows in v.page.
    r.v.find->matches = {{2, 0, 1}, {7, 0, 1}};
    r.v.find->current = 0;
    r.press(Key::G, kCmdShift);
    r.frame();
    EXPECT_EQ(r.v.find->current, 1u);  // previous from the first wraps to the last
    EXPECT_EQ(r.v.page, 7u);
    // Next wraps as well: from index 1, the last of two, it returns to 0.
    r.press(Key::G, kCmd);
    r.frame();
    EXPECT_EQ(r.v.find->current, 0u);
    EXPECT_EQ(r.v.page, 2u);
}

TEST(Shortcuts, RotationAndZoomChords) {
    Rig r;
    r.v.fit = cv::Fit::None;
    r.press(Key::Minus, kCmdShift);
    r.frame();
    // A quarter turn back from 0 gives 270, not -90. The turn also asks to scroll to the current
    // page but records no history.
    EXPECT_EQ(r.v.rotation, 270);
    EXPECT_FLOAT_EQ(r.v.zoom, 1.0f);  // ⌘⇧− turns and does not zoom out
    EXPECT_EQ(r.v.scroll_to, (cv::ScrollTo{0, 0}));
    EXPECT_TRUE(r.v.back.empty());
    // "+" typed as Shift and "=", or as a key of its own, with or without Shift: zoom in, and
    // the view is not turned.
    const struct {
        Key key;
        Modifiers mods;
        float zoom;
    } steps[] = {{Key::Equals, kCmdShift, 1.25f}, {Key::Plus, kCmdShift, 1.5f}, {Key::Equals, kCmd, 2.0f},
                 {Key::Plus, kCmd, 3.0f}};
    // The zoom carries over from row to row, so the order of the rows matters: 1 to 1.25, 1.5, 2
    // and then 3.
    for (const auto& step : steps) {
        r.press(step.key, step.mods);
        r.frame();
        EXPECT_FLOAT_EQ(r.v.zoom, step.zoom);
        EXPECT_EQ(r.v.rotation, 270);
    }
    // Setting the zoom by hand gives a known start: one step down is 0.75, and one step up returns
    // to 1.
    r.v.zoom = 1.0f;
    r.press(Key::Minus, kCmd);
    r.frame();
    EXPECT_FLOAT_EQ(r.v.zoom, 0.75f);
    r.press(Key::Equals, kCmd);
    r.frame();
    EXPECT_FLOAT_EQ(r.v.zoom, 1.0f);
    r.press(Key::Num0, kCmd);
    r.frame();
    EXPECT_EQ(r.v.fit, cv::Fit::Page);
    r.press(Key::Num2, kCmd);
    r.frame();
    EXPECT_EQ(r.v.fit, cv::Fit::Width);
    r.press(Key::Num1, kCmd);
    r.frame();
    EXPECT_EQ(r.v.fit, cv::Fit::None);
    EXPECT_FLOAT_EQ(r.v.zoom, 1.0f);
}

TEST(Shortcuts, OrganizerZoomLeavesTheViewZoom) {
    Rig r;
    r.v.organize = true;
    // The chords only write a request, and nothing in this rig applies it, so organize_zoom stays
    // 2. Both steps therefore start from 2: 2 × 1.25 = 2.5 and 2 / 1.25 = 1.6.
    r.v.organize_zoom = 2;
    r.press(Key::Plus, kCmd);
    r.frame();
    EXPECT_FLOAT_EQ(*r.v.organize_zoom_request, 2.5f);
    r.press(Key::Minus, kCmd);
    r.frame();
    EXPECT_FLOAT_EQ(*r.v.organize_zoom_request, 1.6f);
    r.press(Key::Num0, kCmd);
    r.frame();
    EXPECT_FLOAT_EQ(*r.v.organize_zoom_request, 1.0f);
    EXPECT_FLOAT_EQ(r.v.zoom, 1.0f);
}

TEST(Shortcuts, FocusGate) {
    Rig r;
    r.v.find.emplace();
    // Both matches lie on page 5, so stepping between them leaves the page alone. Had the other
    // keys got through, Home or the right arrow would have moved it.
    r.v.find->matches = {{5, 0, 1}, {5, 4, 5}};
    r.focus = quorvant_toolkit::Id::root().with("find-field");
    r.press(Key::G, kCmd);
    r.press(Key::Home);
    r.press(Key::ArrowRight);
    r.press(Key::Plus, kCmd);
    r.v.page = 5;
    r.frame();
    EXPECT_EQ(r.v.find->current, 1u);  // typing in the find field, ⌘G still steps
    EXPECT_EQ(r.v.page, 5u);
    EXPECT_FLOAT_EQ(r.v.zoom, 1.0f);

    // The in-page check box keeps the arrows; Home and End still work.
    Rig c;
    const auto box = quorvant_toolkit::Id::root().with("check-box");
    // The focused id equals toggle_id, which presents the focus as an in-page check box and not as
    // a text field.
    c.v.forms.toggle_id = box;
    c.v.forms.toggle_is_radio = false;
    c.focus = box;
    c.v.page = 5;
    c.press(Key::ArrowRight);
    c.press(Key::ArrowDown);
    c.frame();
    EXPECT_EQ(c.v.page, 5u);
    EXPECT_EQ(c.v.key_scroll, 0);
    c.press(Key::End);
    c.frame();
    EXPECT_EQ(c.v.page, 9u);
}

// One Escape undoes one thing: the selection goes first and the find bar on the next press. With
// camera_enhancing set, Escape goes to page_action instead and find stays open.
TEST(Shortcuts, EscapeOrder) {
    Rig r;
    r.v.find.emplace();
    r.v.selection = cv::selection::Selection{cv::selection::Selection::Text{0, 0, 0}};
    r.popup = true;
    r.press(Key::Escape);
    r.frame();
    EXPECT_TRUE(r.v.selection);  // a popup is open: nothing here
    r.popup = false;
    r.press(Key::Escape);
    r.frame();
    EXPECT_FALSE(r.v.selection);
    EXPECT_TRUE(r.v.find);
    EXPECT_EQ(r.remaining_events, 1);  // counted, not consumed
    r.press(Key::Escape);
    r.frame();
    EXPECT_FALSE(r.v.find);
    r.v.camera_enhancing = true;
    r.v.find.emplace();
    r.press(Key::Escape);
    r.frame();
    EXPECT_EQ(r.v.page_action, 10);
    EXPECT_TRUE(r.v.find);
}

TEST(Shortcuts, PageAndScrollKeys) {
    struct Row {
        const char* name;
        bool continuous;
        Key key;
        Modifiers mods;
        float viewport_height;
        cv::PageIndex page;  // expected, from page 4
        float key_scroll;
    };
    // Page Down and Page Up scroll by the viewport height less 40, but by no less than 40: a
    // height of 600 gives 560, and a height of 30 gives 40. Negative values scroll up.
    const Row rows[] = {
        {"continuous page down", true, Key::PageDown, kNone, 30, 4, 40},
        {"continuous page up", true, Key::PageUp, kNone, 600, 4, -560},
        {"continuous cmd page down", true, Key::PageDown, kCmd, 600, 5, 0},
        {"one-page page down", false, Key::PageDown, kNone, 600, 5, 0},
        {"arrow right", true, Key::ArrowRight, kNone, 600, 5, 0},
        {"arrow left", false, Key::ArrowLeft, kNone, 600, 3, 0},
        {"arrow down", true, Key::ArrowDown, kNone, 600, 4, 80},
        {"arrow up with cmd", true, Key::ArrowUp, kCmd, 600, 4, 0},
        {"home", true, Key::Home, kNone, 600, 0, 0},
        {"end", true, Key::End, kNone, 600, 9, 0},
        {"space outside full screen", true, Key::Space, kNone, 600, 4, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new rig for each row starts key_scroll at zero, so no row sees the result of another.
        Rig r;
        r.v.continuous = row.continuous;
        r.v.viewport_size.y = row.viewport_height;
        r.v.page = 4;
        r.press(row.key, row.mods);
        r.frame();
        EXPECT_EQ(r.v.page, row.page);
        EXPECT_FLOAT_EQ(r.v.key_scroll, row.key_scroll);
    }
}

// Three presses in one frame scroll 80, not 240.
TEST(Shortcuts, OneActionPerFrame) {
    Rig r;
    r.press(Key::ArrowDown);
    r.press(Key::ArrowDown, kNone, true);
    r.press(Key::ArrowDown, kNone, true);
    r.frame();
    EXPECT_FLOAT_EQ(r.v.key_scroll, 80);
    // Cleared by hand so that the second 80 can come only from the new press.
    r.v.key_scroll = 0;
    r.press(Key::ArrowDown, kNone, true);  // a held key acts on every frame with a repeat
    r.frame();
    EXPECT_FLOAT_EQ(r.v.key_scroll, 80);

    // Full screen: Space and Enter together step one page.
    Rig f;
    // A saved view is what puts the handler in full screen; without one, Space leaves the page
    // unchanged, as the table above shows.
    f.v.saved_view = cv::SavedView{};
    f.press(Key::Space);
    f.press(Key::Enter);
    f.frame();
    EXPECT_EQ(f.v.page, 1u);
    f.press(Key::Backspace);
    f.frame();
    EXPECT_EQ(f.v.page, 0u);

    // Two-up: Page Down steps a spread in one-page mode.
    Rig s;
    s.v.continuous = false;
    // Pages 0 and 1 form the first spread, so the next one starts at page 2.
    s.v.layout = cv::PageLayout::TwoUp;
    s.press(Key::PageDown);
    s.frame();
    EXPECT_EQ(s.v.page, 2u);
}

TEST(Shortcuts, OnePageModeArrowsStepAtTheEdges) {
    Rig r;
    r.v.continuous = false;
    r.v.page = 4;
    // The fields are the page the edges belong to, whether its top is in view, and whether its
    // bottom is. At the bottom, the down arrow moves on to page 5 and the edges are cleared, since
    // they described page 4.
    r.v.page_edges = cv::PageEdges{4, false, true};
    r.press(Key::ArrowDown);
    r.frame();
    EXPECT_EQ(r.v.page, 5u);
    EXPECT_FALSE(r.v.page_edges);
    EXPECT_EQ(r.v.key_scroll, 0);

    // The step above left a scroll pending, which would make the next arrow scroll instead of
    // changing the page.
    r.v.scroll_to.reset();
    r.v.page_edges = cv::PageEdges{5, true, false};
    r.press(Key::ArrowUp);
    r.frame();
    EXPECT_EQ(r.v.page, 4u);
    EXPECT_EQ(r.v.scroll_to, (cv::ScrollTo{4, 1.0f}));  // shown from its end

    // Edges of another page, or a pending scroll: the arrow scrolls.
    r.v.page_edges = cv::PageEdges{4, true, true};
    // The edges match page 4 here, but the scroll to its end is still pending, so the arrow
    // scrolls by -80.
    r.press(Key::ArrowUp);
    r.frame();
    EXPECT_EQ(r.v.page, 4u);
    EXPECT_FLOAT_EQ(r.v.key_scroll, -80);
}

TEST(Shortcuts, BackAndForwardChords) {
    Rig r;
    // The jump from page 0 puts 0 in the back list. Going back then makes page 6 the forward entry
    // that the next chord returns to.
    r.v.go_to_page(6);
    r.press(Key::OpenBracket, kCmd);
    r.frame();
    EXPECT_EQ(r.v.page, 0u);
    r.press(Key::CloseBracket, kCmd);
    r.frame();
    EXPECT_EQ(r.v.page, 6u);
    // With nowhere to go the page stays, yet the chord is still consumed.
    r.press(Key::CloseBracket, kCmd);  // forward is empty
    r.frame();
    EXPECT_EQ(r.v.page, 6u);
    EXPECT_EQ(r.remaining_events, 0);
}

}  // namespace shortcuts_test
