#include <gtest/gtest.h>

#include <cmath>

#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/scroll_input.hpp"
#include "quorvant_ui/canvas/scroll_speed.hpp"
#include "view_fixtures.hpp"

namespace wheel_test {

using namespace canvas_test;
using quorvant_toolkit::Modifiers;
using quorvant_toolkit::Rect;
using quorvant_toolkit::TouchPhase;
using quorvant_toolkit::Vec2;
using quorvant_toolkit::WheelUnit;
using quorvant_ui::canvas::wheel_pager::Step;
using quorvant_ui::canvas::wheel_pager::WheelPager;
namespace ev = quorvant_toolkit::event;
namespace ss = quorvant_ui::canvas::scroll_speed;

namespace {

// Feeds a trace of (time, phase, delta) and returns the steps.
struct Feed {
    double t;
    TouchPhase phase;
    float delta;
    bool may_page = true;
};
std::vector<Step> run(WheelPager& p, std::initializer_list<Feed> trace, bool lines = false,
                      bool block = false) {
    std::vector<Step> out;
    for (const Feed& f : trace) out.push_back(p.feed_inner(lines, f.phase, f.may_page, block, f.delta, f.t));
    return out;
}

constexpr Step N = Step::None;
constexpr Step Nx = Step::Next;
constexpr Step Pv = Step::Previous;
constexpr auto S = TouchPhase::Start;
constexpr auto M = TouchPhase::Move;
constexpr auto E = TouchPhase::End;

}  // namespace

TEST(WheelPager, NotchStepsOnePage) {
    WheelPager p;
    EXPECT_EQ(run(p, {{1.0, M, -1}}, true), (std::vector{Nx}));
    EXPECT_EQ(run(p, {{2.0, M, 1}}, true), (std::vector{Pv}));
    // A non-finite time or delta does nothing.
    EXPECT_EQ(p.feed_inner(true, M, true, false, -1, NAN), N);
    EXPECT_EQ(p.feed_inner(true, M, true, false, NAN, 3.0), N);
}

TEST(WheelPager, SwipeStepsOncePerGestureAndContinuation) {
    WheelPager p;
    // 40 points accumulate, then the step; nothing more in this direction.
    EXPECT_EQ(run(p, {{1.00, S, 0}, {1.01, M, -15}, {1.02, M, -15}, {1.03, M, -15}, {1.04, M, -15},
                      {1.05, M, -15}, {1.06, E, 0}}),
              (std::vector{N, N, N, Nx, N, N, N}));
    // A start within 0.1 s of a fresh end continues the gesture: still no step.
    EXPECT_EQ(run(p, {{1.10, S, 0}, {1.11, M, -30}, {1.12, M, -30}, {1.13, E, 0}}),
              (std::vector{N, N, N, N}));
    // A later gesture steps again.
    EXPECT_EQ(run(p, {{1.50, S, 0}, {1.51, M, -30}, {1.52, M, -30}}), (std::vector{N, N, Nx}));
}

TEST(WheelPager, BlockedGestureNeverSteps) {
    WheelPager p;
    // Started above the bottom edge: not allowed to page, and block set.
    EXPECT_EQ(run(p, {{1.00, S, 0}, {1.01, M, -20, false}, {1.02, M, -20, true}, {1.03, M, -40, true}},
                  false, true),
              (std::vector{N, N, N, N}));
    EXPECT_EQ(run(p, {{1.04, E, 0}, {1.50, S, 0}, {1.51, M, -40, true}}, false, true),
              (std::vector{N, N, Nx}));
}

TEST(WheelPager, DiscreteClickThreshold) {
    // Outside a gesture, 0.15 s after the last accumulated event and 0.02 s after any event.
    WheelPager a;
    EXPECT_EQ(run(a, {{1.0, M, -8}}), (std::vector{Nx}));
    WheelPager b;
    EXPECT_EQ(run(b, {{1.0, M, -7.9f}}), (std::vector{N}));
    EXPECT_FLOAT_EQ(b.total, -7.9f);
    // Too soon after the previous event: accumulated, not a click.
    WheelPager c;
    EXPECT_EQ(run(c, {{1.0, M, -1}, {1.01, M, -8}}), (std::vector{N, N}));
}

TEST(EdgeAutoscroll, SpeedsAndDeadZone) {
    const Rect area{{0, 100}, {400, 500}};
    // 16 points above the top: 1.5² × 700 = 1575 points per second toward the top.
    const Vec2 d = cv::edge_autoscroll(area, Vec2{200, 84}, 0.05f);
    EXPECT_FLOAT_EQ(d.y / 0.05f, 1575);
    EXPECT_FLOAT_EQ(d.x, 0);
    // At the edge itself 700; toward the bottom negative.
    EXPECT_FLOAT_EQ(cv::edge_autoscroll(area, Vec2{200, 100}, 0.01f).y / 0.01f, 700);
    EXPECT_LT(cv::edge_autoscroll(area, Vec2{200, 495}, 0.01f).y, 0);
    // Frame time clamped to 0.05 s; outside the grown area and in the middle nothing.
    EXPECT_FLOAT_EQ(cv::edge_autoscroll(area, Vec2{200, 84}, 1.0f).y, d.y);
    EXPECT_EQ(cv::edge_autoscroll(area, Vec2{200, 60}, 0.05f), (Vec2{}));
    EXPECT_EQ(cv::edge_autoscroll(area, Vec2{200, 300}, 0.05f), (Vec2{}));
    // An area 63 points high never scrolls vertically.
    const Rect low{{0, 100}, {400, 163}};
    EXPECT_FLOAT_EQ(cv::edge_autoscroll(low, Vec2{200, 90}, 0.05f).y, 0);
    EXPECT_EQ(cv::edge_autoscroll(area, std::nullopt, 0.05f), (Vec2{}));
}

TEST(ScrollSpeed, NamesAndParsing) {
    EXPECT_EQ(ss::line_points(ss::ScrollSpeed::Slow), 20);
    EXPECT_EQ(ss::line_points(ss::ScrollSpeed::Fast), 80);
    EXPECT_EQ(ss::parse("normal").value(), ss::ScrollSpeed::Normal);
    const auto bad = ss::parse("Fast");
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().find("`slow`, `normal`, `fast`"), std::string::npos);
}

namespace {

// One document area over a harness: zoom input and scroll input per pass.
struct Area {
    cv::DocView v = view(doc(10));
    cv::ScrollFrameInput in;
    cv::ScrollFrame out;
    Vec2 toolkit_wheel;
    quorvant_toolkit::Harness h{[this](quorvant_toolkit::Ui& ui) {
        auto& ctx = ui.ctx();
        ss::set_line_speed(ss::ScrollSpeed::Fast, ctx);
        cv::zoom_input(v, ctx, in.area, in.ui_free);
        out = cv::scroll_frame(v, ctx, in);
        toolkit_wheel = ctx.input().wheel_delta;
    }};
    Area() {
        in.area = {{0, 0}, {800, 600}};
        h.set_step_seconds(0.05);
        h.move_to({400, 300});
        h.step();
    }
    void wheel(Vec2 d, WheelUnit unit, Modifiers m = {}, TouchPhase phase = TouchPhase::Move) {
        h.push(ev::Wheel{unit, d, m, phase});
    }
};

}  // namespace

TEST(WheelInput, LineAccelerationOverABurstOfClicks) {
    Area a;
    for (int click = 1; click <= 16; ++click) {
        SCOPED_TRACE(click);
        a.wheel({0, -1}, WheelUnit::Line);
        a.h.step();
        // The toolkit scrolls the line itself (80 points); the view adds the extra distance.
        EXPECT_FLOAT_EQ(a.toolkit_wheel.y, -80);
        const float factor =
            click == 1 ? 1.0f : std::min(1 + 0.4f * static_cast<float>(std::min(click - 1, 13)), 6.0f);
        EXPECT_NEAR(a.out.line_wheel.y, -(factor - 1) * 80, 1e-3);
        if (click == 2) {
            EXPECT_NEAR(factor, 1.4f, 1e-6);
        }
        if (click >= 14) {
            EXPECT_FLOAT_EQ(factor, 6.0f);
        }
    }
    // After a pause the streak restarts.
    a.h.advance(0.5);
    a.wheel({0, -1}, WheelUnit::Line);
    a.h.step();
    EXPECT_FLOAT_EQ(a.out.line_wheel.y, 0);
}

TEST(WheelInput, PointInputTakesTheWheelOver) {
    Area a;
    a.wheel({3, -12}, WheelUnit::Point, {}, TouchPhase::Start);
    a.h.step();
    EXPECT_EQ(a.out.point_wheel, (Vec2{3, -12}));
    EXPECT_EQ(a.toolkit_wheel, (Vec2{}));
    EXPECT_DOUBLE_EQ(a.v.wheel_takeover_until, a.h.time() + 0.25);
    // A frame without wheel input after the window: the toolkit scrolls again.
    a.h.advance(1.0);
    a.h.step();
    EXPECT_EQ(a.v.wheel_takeover_until, 0);
}

TEST(WheelInput, CtrlWheelZoomsAndNeverScrolls) {
    Area a;
    a.v.fit = cv::Fit::None;
    a.wheel({0, 1}, WheelUnit::Line, Modifiers::ctrl_only());
    a.h.step();
    EXPECT_GT(a.v.zoom, 1.0f);
    EXPECT_EQ(a.out.line_wheel, (Vec2{}));
    EXPECT_EQ(a.out.point_wheel, (Vec2{}));
    EXPECT_EQ(a.toolkit_wheel, (Vec2{}));

    // A pinch while a dialog is open does not zoom.
    Area d;
    d.in.ui_free = false;
    d.v.fit = cv::Fit::None;
    d.h.push(ev::Zoom{1.5f});
    d.h.step();
    EXPECT_FLOAT_EQ(d.v.zoom, 1.0f);
}

TEST(WheelInput, PageAtATimePaging) {
    Area a;
    a.v.continuous = false;
    a.in.row_fits = true;
    a.wheel({0, -1}, WheelUnit::Line);
    a.h.step();
    EXPECT_EQ(a.v.page, 1u);  // one notch, one page
    EXPECT_TRUE(a.out.pager_owns_wheel);
    EXPECT_EQ(a.toolkit_wheel.y, 0);

    // A page taller than the view: at its top edge an upward wheel steps back, shown from its end.
    a.in.row_fits = false;
    a.v.scroll_to.reset();
    a.v.page_edges = cv::PageEdges{1, true, false};
    a.h.advance(1.0);
    a.wheel({0, 1}, WheelUnit::Line);
    a.h.step();
    EXPECT_EQ(a.v.page, 0u);
    EXPECT_EQ(a.v.scroll_to, (cv::ScrollTo{0, 1.0f}));
    EXPECT_FALSE(a.v.page_edges);

    // Not at the edge: scrolling, no step.
    a.v.scroll_to.reset();
    a.v.page_edges = cv::PageEdges{0, false, false};
    a.h.advance(1.0);
    a.wheel({0, -1}, WheelUnit::Line);
    a.h.step();
    EXPECT_EQ(a.v.page, 0u);
}

TEST(Fling, LaunchAndStepRules) {
    cv::fling::Fling f;
    f.push(1.00, 0, -100);
    f.push(1.00, 0, -100);  // same time: merged
    ASSERT_EQ(f.samples.size(), 1u);
    EXPECT_FLOAT_EQ(f.samples[0].dy, -200);
    f.push(1.02, 0, -100);
    f.push(1.04, 0, -100);
    f.push(1.05, NAN, 0);  // ignored
    f.launch(1.05);
    // The oldest sample's delta is left out: 200 points over 0.04 s.
    EXPECT_FLOAT_EQ(f.velocity.y, -5000);
    EXPECT_TRUE(f.active());

    const Vec2 d = f.step(1.066);
    const double k = std::exp(-0.016 / 0.35);
    EXPECT_NEAR(d.y, -5000 * 0.35 * (1 - k), 1e-2);
    EXPECT_NEAR(f.velocity.y, -5000 * k, 1e-1);
    // A gap over 0.1 s stops it.
    EXPECT_EQ(f.step(1.2), (Vec2{}));
    EXPECT_FALSE(f.active());

    // Too slow, too few samples or too old: no fling; too fast: capped at 8000.
    cv::fling::Fling slow;
    slow.push(1.0, 0, -1);
    slow.push(1.05, 0, -1);
    slow.launch(1.05);
    EXPECT_FALSE(slow.active());
    cv::fling::Fling fast;
    fast.push(1.0, -3000, 0);
    fast.push(1.01, 0, -1000);
    fast.launch(1.01);
    EXPECT_FLOAT_EQ(fast.velocity.length(), 8000);
    cv::fling::Fling old;
    old.push(1.0, 0, -100);
    old.push(1.01, 0, -100);
    old.launch(1.07);
    EXPECT_FALSE(old.active());

    // A view that does not move for two frames stops it.
    cv::fling::Fling stuck;
    stuck.velocity = {0, 1000};
    stuck.moved(0.005f);
    EXPECT_TRUE(stuck.active());
    stuck.moved(0.0f);
    EXPECT_FALSE(stuck.active());
}

TEST(Fling, NeverLaunchesUnarmedButRecordsSamples) {
    Area a;
    a.wheel({0, -40}, WheelUnit::Point, {}, TouchPhase::Start);
    a.h.step();
    a.wheel({0, -40}, WheelUnit::Point);
    a.h.step();
    EXPECT_EQ(a.v.fling.samples.size(), 2u);
    a.wheel({0, 0}, WheelUnit::Point, {}, TouchPhase::End);
    a.h.step();
    EXPECT_TRUE(a.v.fling.samples.empty());
    EXPECT_FALSE(a.v.fling.active());
    EXPECT_EQ(a.out.fling, (Vec2{}));

    // Armed, the same gesture glides on.
    Area b;
    b.v.fling.armed = true;
    b.wheel({0, -40}, WheelUnit::Point, {}, TouchPhase::Start);
    b.h.step();
    b.wheel({0, -40}, WheelUnit::Point);
    b.h.step();
    b.h.set_step_seconds(0.01);
    b.wheel({0, 0}, WheelUnit::Point, {}, TouchPhase::End);
    b.h.step();
    b.h.step();
    EXPECT_TRUE(b.v.fling.active() || b.out.fling.y != 0);
    EXPECT_LT(b.out.fling.y, 0);

    // A key scroll stops it.
    b.v.key_scroll = 20;
    b.h.step();
    EXPECT_FALSE(b.v.fling.active());
}

}  // namespace wheel_test
