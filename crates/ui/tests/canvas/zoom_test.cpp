#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "view_fixtures.hpp"

namespace zoom_test {

using namespace canvas_test;
using cv::Fit;
using quorvant_toolkit::Rect;
using quorvant_toolkit::Vec2;

namespace {

// A view after one frame: two pages placed in a 1000 × 800 viewport at (0, 100).
cv::DocView framed() {
    auto v = view(doc(2));
    v.fit = Fit::None;
    v.viewport = {{0, 100}, {1000, 900}};
    v.placed = {{0, {{100, 128}, {900, 1128}}}, {1, {{100, 1142}, {900, 2142}}}};
    return v;
}

}  // namespace

TEST(Zoom, LadderSteps) {
    struct Row {
        float from;
        bool in;
        std::optional<float> to;  // none: nothing changes
    };
    const Row rows[] = {
        {1.0f, true, 1.25f},  {0.98f, true, 1.0f},  {0.995f, true, 1.25f}, {32.0f, true, {}},
        {30.0f, true, 32.0f}, {1.0f, false, 0.75f}, {0.10f, false, {}},    {0.11f, false, 0.10f},
        {64.0f, false, 32.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.from << (r.in ? " in" : " out"));
        auto v = framed();
        v.zoom = r.from;
        v.zoom_step(r.in);
        EXPECT_FLOAT_EQ(v.zoom, r.to.value_or(r.from));
        EXPECT_EQ(v.zoom_anchor.has_value(), r.to.has_value());
    }
}

TEST(Zoom, ZoomAtAnchorsTheNearestPage) {
    auto v = framed();
    v.zoom_at(2.0f, {500, 1135});  // in the gap, 7 points from both pages: the first wins
    ASSERT_TRUE(v.zoom_anchor);
    EXPECT_EQ(v.zoom_anchor->page, 0u);
    EXPECT_FLOAT_EQ(v.zoom_anchor->fraction.x, 0.5f);
    EXPECT_FLOAT_EQ(v.zoom_anchor->fraction.y, 1.007f);  // beside the page: not clamped
    EXPECT_FLOAT_EQ(v.zoom_anchor->offset.y, 1035);
    EXPECT_FLOAT_EQ(v.zoom, 2.0f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (auto [z, a] : {std::pair{nan, Vec2{1, 1}}, std::pair{2.0f, Vec2{nan, 1}},
                        std::pair{std::numeric_limits<float>::infinity(), Vec2{1, 1}}}) {
        auto w = framed();
        w.zoom_at(z, a);
        EXPECT_FLOAT_EQ(w.zoom, 1.0f);
        EXPECT_FALSE(w.zoom_anchor);
    }
    auto big = framed();
    big.zoom_at(200, {500, 500});
    EXPECT_FLOAT_EQ(big.zoom, 64);
    big.zoom_at(0.01f, {500, 500});
    EXPECT_FLOAT_EQ(big.zoom, 0.08f);

    // The current zoom under a fit mode still switches to an explicit zoom, with an anchor.
    auto fit = framed();
    fit.fit = Fit::Width;
    fit.zoom_at(1.0f, {500, 500});
    EXPECT_EQ(fit.fit, Fit::None);
    EXPECT_TRUE(fit.zoom_anchor);

    // Before the first frame only a scroll to the current page's top is recorded.
    auto first = view(doc(3));
    first.page = 2;
    first.zoom_at(1.5f, {10, 10});
    EXPECT_FALSE(first.zoom_anchor);
    EXPECT_EQ(first.scroll_to, (cv::ScrollTo{2, 0}));
    EXPECT_EQ(first.fit, Fit::None);
}

TEST(Zoom, ZoomToRect) {
    auto v = framed();
    v.zoom_to_rect({{300, 328}, {500, 428}});  // 200 × 100 on page 0
    EXPECT_EQ(v.fit, Fit::None);
    EXPECT_FLOAT_EQ(v.zoom, 5.0f);  // min(1000 / 200, 800 / 100)
    ASSERT_TRUE(v.zoom_anchor);
    EXPECT_FLOAT_EQ(v.zoom_anchor->fraction.x, 0.375f);
    EXPECT_FLOAT_EQ(v.zoom_anchor->offset.x, 500);
    EXPECT_FLOAT_EQ(v.zoom_anchor->offset.y, 400);

    auto gap = framed();
    gap.zoom_to_rect({{400, 1130}, {600, 1140}});  // centre between the pages
    EXPECT_FALSE(gap.zoom_anchor);
    EXPECT_FLOAT_EQ(gap.zoom, 1.0f);

    auto click = framed();
    click.zoom_to_rect({{500, 500}, {500, 500}});  // a click: at most the viewport size
    EXPECT_FLOAT_EQ(click.zoom, 64.0f);
}

TEST(Zoom, ParsePercent) {
    struct Row {
        const char* text;
        std::optional<float> want;
    };
    for (const Row& r : {Row{"150", 1.5f}, Row{"150%", 1.5f}, Row{" 150 %%% ", 1.5f}, Row{"0", {}},
                         Row{"-20", {}}, Row{"10000", 100.0f}, Row{"", {}}, Row{"%", {}},
                         Row{"inf", {}}, Row{"nan", {}}, Row{"1,5", {}}}) {
        SCOPED_TRACE(r.text);
        const auto got = cv::DocView::parse_zoom_percent(r.text);
        ASSERT_EQ(got.has_value(), r.want.has_value());
        if (got) {
            EXPECT_FLOAT_EQ(*got, *r.want);
        }
    }
}

TEST(Zoom, FitInk) {
    // A 100 × 50 render with ink from column 20 to 59 and row 10 to 19.
    const std::uint32_t w = 100, h = 50;
    std::vector<std::uint8_t> px(w * h * 4, 255);
    for (std::uint32_t y = 10; y < 20; ++y)
        for (std::uint32_t x = 20; x < 60; ++x) px[(y * w + x) * 4] = 0;
    // Pale pixels and see-through ones are not ink.
    px[(40 * w + 90) * 4 + 1] = 241;
    px[(45 * w + 5) * 4] = 0;
    px[(45 * w + 5) * 4 + 3] = 16;

    auto v = framed();
    v.fit_ink(px, w, h);
    EXPECT_EQ(v.fit, Fit::None);
    // The ink is 0.4 of an 800-point-wide page; the view is 1000 wide less 32.
    EXPECT_FLOAT_EQ(v.zoom, 968.0f / (800 * 0.4f));
    ASSERT_TRUE(v.zoom_anchor);
    EXPECT_FLOAT_EQ(v.zoom_anchor->fraction.x, 0.2f);
    EXPECT_FLOAT_EQ(v.zoom_anchor->fraction.y, 0.2f);
    EXPECT_EQ(v.zoom_anchor->offset, (Vec2{16, 28}));

    // Turned by 90: the ink's top-left as shown is its bottom-left corner unturned.
    auto t = framed();
    t.rotation = 90;
    t.fit_ink(px, w, h);
    ASSERT_TRUE(t.zoom_anchor);
    EXPECT_FLOAT_EQ(t.zoom_anchor->fraction.x, 1 - 0.4f);
    EXPECT_FLOAT_EQ(t.zoom_anchor->fraction.y, 0.2f);
    EXPECT_FLOAT_EQ(t.zoom, 968.0f / (800 * 0.2f));

    // Nothing to fit: a blank page, a short buffer, a page not laid out.
    std::vector<std::uint8_t> blank(w * h * 4, 255);
    for (auto [buf, placed] : {std::pair{&blank, true}, std::pair{&px, false}}) {
        auto b = framed();
        if (!placed) b.placed.clear();
        b.fit_ink(*buf, w, h);
        EXPECT_EQ(b.fit, Fit::Width);
        EXPECT_FALSE(b.zoom_anchor);
    }
    auto s = framed();
    s.fit_ink(std::span(px).first(100), w, h);
    EXPECT_EQ(s.fit, Fit::Width);
}

}  // namespace zoom_test
