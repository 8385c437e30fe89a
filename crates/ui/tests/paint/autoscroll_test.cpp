// Middle-button panning: the content follows the pointer's travel exactly, frame by frame.

#include <gtest/gtest.h>

#include <cmath>

#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_ui/canvas/autoscroll.hpp"

namespace autoscroll_test {

namespace {

namespace tk = quorvant_toolkit;
using quorvant_ui::canvas::autoscroll::AutoScroll;

struct Pan {
    AutoScroll pan;
    tk::Vec2 last;
    tk::Vec2 total;
    bool bar = false;         // a floating bar over the area's top left
    bool text_focus = false;  // a text field has the keyboard
    tk::Id field{tk::Id::root().with("field")};
    tk::Harness h{[this](tk::Ui& ui) {
                      if (text_focus) {
                          ui.ctx().request_focus(field);
                          ui.ctx().set_wants_text_input(field);
                      }
                      last = pan.update(ui, {{0, 0}, {800, 600}});
                      total += last;
                      pan.paint(ui, {{0, 0}, {800, 600}});
                      if (bar) {
                          tk::AreaOptions o;
                          o.id = tk::Id::root().with("bar");
                          o.order = tk::Order::Foreground;
                          o.pos = {0, 0};
                          o.size = tk::Vec2{300, 60};
                          tk::area(ui.ctx(), o, [](tk::Ui& a) { a.label("Find"); });
                      }
                  },
                  {800, 600}};
    void frame() { h.step(); }
};

TEST(AutoScroll, ContentMovesByExactlyThePointersTravel) {
    // 10 points down, however the movement is spread over frames.
    for (const std::vector<float>& steps : {std::vector<float>{10}, {3, 4, 3}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                                           {0.25f, 9.5f, 0.25f}}) {
        Pan p;
        p.h.move_to({400, 300});
        p.frame();
        p.h.press({400, 300}, tk::PointerButton::Middle);
        p.frame();
        EXPECT_TRUE(p.pan.active);
        EXPECT_TRUE(p.pan.engaged);
        float y = 300;
        for (float s : steps) {
            y += s;
            p.h.move_to({400, y});
            p.frame();
        }
        EXPECT_FLOAT_EQ(p.total.y, 10);
        EXPECT_FLOAT_EQ(p.total.x, 0);
        EXPECT_EQ(p.h.output().platform.cursor, tk::CursorIcon::Grabbing);
    }
}

TEST(AutoScroll, PressFrameAndReleaseFrameBothMove) {
    Pan p;
    p.h.move_to({400, 300});
    p.frame();
    // The press frame already moves by the travel since the press event.
    p.h.press({400, 300}, tk::PointerButton::Middle);
    p.h.move_to({400, 302});
    p.frame();
    EXPECT_FLOAT_EQ(p.last.y, 2);
    // The release frame applies its movement and ends the pan.
    p.h.move_to({405, 307});
    p.h.release({405, 307}, tk::PointerButton::Middle);
    p.frame();
    EXPECT_FLOAT_EQ(p.last.x, 5);
    EXPECT_FLOAT_EQ(p.last.y, 5);
    EXPECT_FALSE(p.pan.active);
    EXPECT_TRUE(p.pan.engaged);
    p.h.move_to({420, 330});
    p.frame();
    EXPECT_EQ(p.last, (tk::Vec2{0, 0}));
    EXPECT_FALSE(p.pan.engaged);
}

TEST(AutoScroll, NoPanOverAFloatingBarWithATextFieldFocusedOrWithoutFocus) {
    {
        Pan p;
        p.bar = true;
        p.frame();  // the bar's layer is known from here on
        p.h.move_to({100, 30});
        p.frame();
        p.h.press({100, 30}, tk::PointerButton::Middle);
        p.frame();
        EXPECT_FALSE(p.pan.active);
        EXPECT_TRUE(p.pan.engaged);  // the column still takes no input this frame
        p.h.move_to({100, 130});
        p.frame();
        EXPECT_FLOAT_EQ(p.total.y, 0);
        // Beside the bar the same press pans.
        p.h.release({100, 130}, tk::PointerButton::Middle);
        p.frame();
        p.h.press({500, 300}, tk::PointerButton::Middle);
        p.frame();
        EXPECT_TRUE(p.pan.active);
    }
    {
        Pan p;
        p.text_focus = true;
        p.frame();
        p.h.press({400, 300}, tk::PointerButton::Middle);
        p.frame();
        EXPECT_FALSE(p.pan.active);
    }
    {
        Pan p;
        p.h.press({400, 300}, tk::PointerButton::Middle);
        p.frame();
        ASSERT_TRUE(p.pan.active);
        p.h.push(tk::event::WindowFocus{false});
        p.h.move_to({400, 350});
        p.frame();
        EXPECT_FALSE(p.pan.active);
        EXPECT_EQ(p.last, (tk::Vec2{0, 0}));
        // Focus back: the pan does not resume.
        p.h.push(tk::event::WindowFocus{true});
        p.h.move_to({400, 380});
        p.frame();
        EXPECT_EQ(p.last, (tk::Vec2{0, 0}));
    }
    {
        // Outside the area: nothing.
        AutoScroll pan;
        tk::Vec2 got{1, 1};
        tk::Harness h([&](tk::Ui& ui) { got = pan.update(ui, {{0, 0}, {200, 200}}); }, {800, 600});
        h.press({400, 300}, tk::PointerButton::Middle);
        h.step();
        EXPECT_FALSE(pan.active);
        EXPECT_EQ(got, (tk::Vec2{0, 0}));
    }
}

TEST(AutoScroll, ANonFinitePointerGivesNoDelta) {
    Pan p;
    p.h.press({400, 300}, tk::PointerButton::Middle);
    p.frame();
    p.h.move_to({std::nanf(""), 310});
    p.frame();
    EXPECT_EQ(p.last, (tk::Vec2{0, 0}));
    p.pan.reset();
    EXPECT_FALSE(p.pan.active);
    EXPECT_FALSE(p.pan.engaged);
}

}  // namespace

}  // namespace autoscroll_test
