#include <gtest/gtest.h>

#include "view_fixtures.hpp"

namespace navigation_test {

using namespace canvas_test;
using cv::Fit;
using cv::PageLayout;
using D = ins::DestView;
using quorvant_toolkit::Rect;
using quorvant_toolkit::Vec2;

TEST(Navigation, JumpsClampAndRecordHistory) {
    auto v = view(doc(20));
    v.go_to_page(500);
    EXPECT_EQ(v.page, 19u);
    EXPECT_EQ(v.scroll_to, (cv::ScrollTo{19, 0}));

    auto empty = view(doc(0));
    empty.go_to_page(3);
    EXPECT_EQ(empty.page, 0u);

    // 3 → 7 → 3 → 7, starting from 3.
    auto h = view(doc(20));
    h.go_to_page(3);
    h.back.clear();
    h.forward = {9};
    h.go_to_page(3);  // the current page: nothing recorded, forward kept
    EXPECT_TRUE(h.back.empty());
    EXPECT_EQ(h.forward, (std::vector<cv::PageIndex>{9}));
    for (cv::PageIndex p : {7, 3, 7}) h.go_to_page(p);
    EXPECT_EQ(h.back, (std::vector<cv::PageIndex>{3, 7, 3}));
    EXPECT_TRUE(h.forward.empty());

    // A push that is skipped because back already ends with the page still empties forward.
    h.view_history(false);  // back to 3, forward {7}
    h.back.push_back(3);
    h.go_to_page(5);
    EXPECT_EQ(h.back.back(), 3u);
    EXPECT_NE(h.back.size(), 0u);
    EXPECT_TRUE(h.forward.empty());

    // 250 jumps between distinct pages keep the latest 200.
    auto many = view(doc(1000));
    for (cv::PageIndex i = 1; i <= 250; ++i) many.go_to_page(i);
    ASSERT_EQ(many.back.size(), 200u);
    EXPECT_EQ(many.back.front(), 50u);
    EXPECT_EQ(many.back.back(), 249u);
}

TEST(Navigation, JumpsReleaseFindAndWheelState) {
    auto v = view(doc(5));
    v.find.emplace();
    v.find->start_page = 1;
    v.wheel_pager.total = 30;
    v.wheel_accel[0].streak = 5;
    v.go_to_page(2);
    EXPECT_TRUE(v.find->moved);
    EXPECT_FALSE(v.find->start_page);
    EXPECT_EQ(v.wheel_pager.total, 0);
    EXPECT_EQ(v.wheel_accel[0].streak, 0u);
}

TEST(Navigation, ViewHistoryPopsAndPushes) {
    auto v = view(doc(10));
    EXPECT_FALSE(v.view_history(false));
    v.back = {1, 1, 15};
    v.page = 4;
    EXPECT_TRUE(v.view_history(false));
    EXPECT_EQ(v.page, 9u);  // clamped to the last page
    EXPECT_EQ(v.forward, (std::vector<cv::PageIndex>{4}));
    EXPECT_TRUE(v.view_history(false));
    EXPECT_TRUE(v.view_history(true));
    EXPECT_EQ(v.page, 9u);
    EXPECT_EQ(v.back, (std::vector<cv::PageIndex>{1, 1}));  // no duplicate check
}

TEST(Navigation, TypedPagesAndLabels) {
    const std::vector<std::string> none(20);
    struct Row {
        const char* text;
        bool handled;
        cv::PageIndex page;
    };
    const Row rows[] = {
        {" 12 ", true, 11}, {"+5", true, 4},    {"0", false, 0},  {"-1", false, 0},
        {"", false, 0},     {"+", false, 0},    {"1e3", false, 0}, {"12345678901234567890", false, 0},
        {"21", false, 0},   {"\xE2\x80\x83" "7\xC2\xA0", true, 6},  // em space and no-break space
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        auto v = view(doc(20));
        EXPECT_EQ(v.go_to_typed(r.text, none), r.handled);
        EXPECT_EQ(v.page, r.page);
    }

    const std::vector<std::string> labels{"i", "ii", "iii", "1", "2"};
    auto v = view(doc(5));
    EXPECT_TRUE(v.go_to_typed("II", labels));
    EXPECT_EQ(v.page, 1u);
    EXPECT_TRUE(v.go_to_typed("2", labels));
    EXPECT_EQ(v.page, 4u);
    const auto back = v.back;
    EXPECT_TRUE(v.go_to_typed("2", labels));  // the current label: nothing recorded
    EXPECT_EQ(v.back, back);
    EXPECT_EQ(v.current_page_label(labels[4]), "2");
    EXPECT_EQ(v.current_page_label(""), "5");
    EXPECT_EQ(v.current_page_label(std::nullopt), "5");
}

TEST(Navigation, StepsBySpread) {
    struct Row {
        PageLayout layout;
        bool cover;
        std::uint64_t n;
        cv::PageIndex from;
        bool next;
        std::optional<cv::PageIndex> to;
    };
    const Row rows[] = {
        {PageLayout::Single, false, 3, 0, false, {}}, {PageLayout::Single, false, 3, 2, true, {}},
        {PageLayout::Single, false, 3, 1, true, 2},   {PageLayout::TwoUp, true, 6, 0, true, 1},
        {PageLayout::TwoUp, true, 6, 1, true, 3},     {PageLayout::TwoUp, true, 6, 2, true, 3},
        {PageLayout::TwoUp, true, 6, 5, true, {}},    {PageLayout::TwoUp, true, 6, 4, false, 1},
        {PageLayout::TwoUp, true, 6, 2, false, 0},    {PageLayout::TwoUp, true, 6, 0, false, {}},
        {PageLayout::TwoUp, false, 5, 3, true, 4},    {PageLayout::TwoUp, false, 5, 4, true, {}},
        {PageLayout::TwoUp, false, 5, 1, false, {}},  {PageLayout::TwoUp, false, 5, 3, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.layout) << r.cover << " " << r.from << (r.next ? "+" : "-"));
        auto v = view(doc(r.n));
        v.layout = r.layout;
        v.cover = r.cover;
        v.page = r.from;
        v.step_page(r.next);
        EXPECT_EQ(v.page, r.to.value_or(r.from));
        EXPECT_EQ(v.scroll_to.has_value(), r.to.has_value());
    }
}

namespace {

// A view whose last frame drew page 0 (612 × 792 at zoom 1) in a 1000 × 800 viewport.
cv::DocView drawn(const ins::DocInfo& info, float page_top = 28) {
    auto v = view(info);
    v.fit = Fit::None;
    v.viewport = {{0, 0}, {1000, 800}};
    v.viewport_size = {1000, 800};
    cv::xform::PageXform x;
    x.screen = Rect::from_min_size({194, page_top}, {816, 1056});
    x.view_size = {612, 792};
    v.page_xforms = {{0, x}};
    v.placed = {{0, x.screen}};
    return v;
}

}  // namespace

TEST(Navigation, Destinations) {
    const auto info = doc(5);
    {
        auto v = drawn(info);
        v.go_to_dest(3, D(D::Fit{}), info);
        EXPECT_EQ(v.page, 3u);
        EXPECT_EQ(v.fit, Fit::Page);
        EXPECT_FALSE(v.dest_anchor);
    }
    {
        // XYZ: zoom 0 keeps the zoom; 200 sets 64; left and top give the anchor.
        auto v = drawn(info);
        v.go_to_dest(1, D(D::Xyz{61.2f, 396, 0.0f}), info);
        EXPECT_FLOAT_EQ(v.zoom, 1);
        ASSERT_TRUE(v.dest_anchor);
        EXPECT_FLOAT_EQ(*v.dest_anchor->x, 0.1f);
        EXPECT_FLOAT_EQ(*v.dest_anchor->y, 0.5f);
        EXPECT_EQ(v.dest_anchor->offset, (Vec2{70, 0}));
        v.go_to_dest(1, D(D::Xyz{{}, {}, 200.0f}), info);
        EXPECT_FLOAT_EQ(v.zoom, 64);
        EXPECT_EQ(v.fit, Fit::None);
    }
    {
        // XYZ without left and top on a page that fits the viewport: only the jump.
        auto v = drawn(info);
        v.page_xforms[0].second.screen = Rect::from_min_size({194, 28}, {612, 700});
        v.go_to_dest(2, D(D::Xyz{}), info);
        EXPECT_EQ(v.page, 2u);
        EXPECT_FALSE(v.dest_anchor);
    }
    {
        // XYZ without top on a page taller than the viewport: the current top is kept. The
        // viewport top lies 400 screen points (300 page points) into page 0.
        auto v = drawn(info, -400);
        v.go_to_dest(2, D(D::Xyz{100.0f, {}, {}}), info);
        ASSERT_TRUE(v.dest_anchor);
        ASSERT_TRUE(v.dest_anchor->y);
        EXPECT_NEAR(*v.dest_anchor->y, 300.0f / 792, 1e-5);
        EXPECT_NEAR(*v.dest_anchor->x, 100.0f / 612, 1e-5);
    }
    {
        // FitH on a page with /Rotate 90 positions the horizontal axis only.
        auto rotated = doc(2);
        rotated.pages[1] = page(612, 792, 90);
        auto v = drawn(rotated);
        v.go_to_dest(1, D(D::FitH{594.0f}), rotated);
        EXPECT_EQ(v.fit, Fit::Width);
        ASSERT_TRUE(v.dest_anchor);
        EXPECT_FLOAT_EQ(*v.dest_anchor->x, 0.75f);
        EXPECT_FALSE(v.dest_anchor->y);
    }
    {
        // FitR: zoom so the rectangle fits, centred; under one point it is only centred.
        auto v = drawn(info);
        v.go_to_dest(0, D(D::FitR{0, 392, 306, 792}), info);
        EXPECT_FLOAT_EQ(v.zoom, std::min(1000 / (306 * 4.0f / 3), 800 / (400 * 4.0f / 3)));
        ASSERT_TRUE(v.dest_anchor);
        EXPECT_FLOAT_EQ(*v.dest_anchor->x, 0.25f);
        EXPECT_FLOAT_EQ(*v.dest_anchor->y, 400.0f / 792 / 2);
        EXPECT_EQ(v.dest_anchor->offset, (Vec2{500, 400}));
        auto thin = drawn(info);
        thin.go_to_dest(0, D(D::FitR{100, 100, 100.5f, 300}), info);
        EXPECT_FLOAT_EQ(thin.zoom, 1);
        EXPECT_TRUE(thin.dest_anchor);
    }
    {
        // Past the end: the last page, with the view applied to it.
        auto v = drawn(info);
        v.go_to_dest(99, D(D::FitV{306.0f}), info);
        EXPECT_EQ(v.page, 4u);
        EXPECT_EQ(v.fit, Fit::Height);
        ASSERT_TRUE(v.dest_anchor);
        EXPECT_EQ(v.dest_anchor->page, 4u);
        // A page that inspection does not know: only the jump.
        auto w = drawn(info);
        w.page_count = 9;
        w.go_to_dest(7, D(D::FitV{306.0f}), info);
        EXPECT_EQ(w.page, 7u);
        EXPECT_EQ(w.fit, Fit::None);
    }
}

TEST(Navigation, BookmarkPosition) {
    const auto info = doc(3);
    auto none = view(info);
    EXPECT_FALSE(none.bookmark_position(info.pages));

    // The viewport top 400 screen points into page 0: 300 points down the page.
    auto v = drawn(info, -400);
    auto pos = v.bookmark_position(info.pages);
    ASSERT_TRUE(pos);
    EXPECT_EQ(pos->page, 0u);
    EXPECT_FALSE(pos->left);
    EXPECT_NEAR(*pos->top, 792 - 300, 1e-3);

    // A selection wins: its top-left corner as shown.
    namespace rt = quorvant_render::text;
    v.render.text_layers[0] = std::make_shared<const rt::PageText>(
        std::vector<rt::TextGlyph>{rt::TextGlyph{"a", {100, 50, 200, 60}, {}, {1, 0}},
                                   rt::TextGlyph{"b", {80, 70, 150, 80}, {}, {1, 0}}},
        std::vector<std::uint32_t>{0, 1}, std::vector<bool>{false, false});
    v.selection = cv::selection::Selection{cv::selection::Selection::Text{0, 1, 0}};
    pos = v.bookmark_position(info.pages);
    ASSERT_TRUE(pos);
    EXPECT_FLOAT_EQ(*pos->left, 80);
    EXPECT_FLOAT_EQ(*pos->top, 792 - 50);
}

}  // namespace navigation_test
