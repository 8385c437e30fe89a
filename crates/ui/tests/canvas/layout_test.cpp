#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string_view>

#include "view_fixtures.hpp"

namespace layout_test {

using namespace canvas_test;
using cv::Fit;
using cv::PageLayout;
using quorvant_toolkit::Rect;
using quorvant_toolkit::Vec2;

namespace {

std::vector<ins::PageInfo> pages_of(std::initializer_list<std::pair<float, float>> sizes) {
    std::vector<ins::PageInfo> out;
    for (auto [w, h] : sizes) out.push_back(page(w, h));
    return out;
}

}  // namespace

TEST(ViewDefaults, WithZoom) {
    const cv::ViewDefaults base;
    struct Row {
        const char* text;
        std::optional<Fit> fit;  // none: refused
        float zoom;
    };
    const Row rows[] = {
        {"fit-page", Fit::Page, 1},  {" FIT-Width\t", Fit::Width, 1}, {"fitpage", {}, 0},
        {"150", Fit::None, 1.5f},    {" 150 % ", Fit::None, 1.5f},   {"150%%", {}, 0},
        {"7", {}, 0},                {"6500", {}, 0},                 {"8", Fit::None, 0.08f},
        {"6400%", Fit::None, 64},    {"", {}, 0},                     {"abc", {}, 0},
        {"1e2", Fit::None, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        const auto got = base.with_zoom(r.text);
        ASSERT_EQ(got.has_value(), r.fit.has_value());
        if (!got) continue;
        EXPECT_EQ(got->fit, *r.fit);
        EXPECT_FLOAT_EQ(got->zoom, r.zoom);
    }
    cv::ViewDefaults d;
    d.fit = Fit::None;
    d.zoom = 1.333f;
    EXPECT_EQ(d.zoom_name(), "133%");
    d.zoom = 1.5f;
    EXPECT_EQ(d.zoom_name(), "150%");
    d.fit = Fit::Height;
    EXPECT_EQ(d.zoom_name(), "fit-width");
    d.fit = Fit::Page;
    EXPECT_EQ(d.zoom_name(), "fit-page");
}

TEST(ShownRow, Table) {
    struct Row {
        PageLayout layout;
        bool cover;
        cv::PageIndex page;
        std::uint64_t n;
        std::vector<cv::PageIndex> want;
    };
    const Row rows[] = {
        {PageLayout::Single, false, 3, 0, {}},      {PageLayout::Single, false, 9, 5, {4}},
        {PageLayout::TwoUp, true, 0, 6, {0}},       {PageLayout::TwoUp, true, 2, 6, {1, 2}},
        {PageLayout::TwoUp, true, 5, 6, {5}},       {PageLayout::TwoUp, false, 3, 6, {2, 3}},
        {PageLayout::TwoUp, false, 4, 5, {4}},      {PageLayout::TwoUp, false, 99, 5, {4}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.layout) << r.cover << " " << r.page << "/" << r.n);
        auto v = view(doc(0));
        v.layout = r.layout;
        v.cover = r.cover;
        v.page = r.page;
        EXPECT_EQ(cv::shown_row(v, r.n), r.want);
    }
}

TEST(DisplayToken, Table) {
    using P = std::optional<std::pair<bool, bool>>;
    EXPECT_EQ(cv::parse_display_token("single"), (P{{false, false}}));
    EXPECT_EQ(cv::parse_display_token(" Continuous "), (P{{false, true}}));
    EXPECT_EQ(cv::parse_display_token("TWO-UP"), (P{{true, true}}));
    EXPECT_EQ(cv::parse_display_token("two-page"), (P{{true, false}}));
    EXPECT_EQ(cv::parse_display_token("two-up-single"), (P{{true, false}}));
    EXPECT_EQ(cv::parse_display_token("two up"), P{});
    EXPECT_EQ(cv::parse_display_token(""), P{});
}

TEST(Layout, ModesScalesAndGaps) {
    // Mixed sizes so that centring and row heights matter; an odd count.
    const auto pages = pages_of({{612, 792}, {595, 842}, {300, 400}, {792, 612}, {612, 792}});
    for (PageLayout layout : {PageLayout::Single, PageLayout::TwoUp}) {
        for (bool cover : {false, true}) {
            for (bool continuous : {false, true}) {
                for (bool gaps : {false, true}) {
                    for (float ppp : {1.0f, 1.25f, 2.0f}) {
                        SCOPED_TRACE(testing::Message() << "layout " << int(layout) << " cover " << cover
                                                        << " cont " << continuous << " gaps " << gaps
                                                        << " ppp " << ppp);
                        auto v = view(doc(0));
                        v.layout = layout;
                        v.cover = cover;
                        v.continuous = continuous;
                        v.page_gaps = gaps;
                        v.zoom = 0.7f;
                        v.page = 2;
                        const auto l = cv::layout_column(v, pages, {1000, 700}, ppp);
                        ASSERT_EQ(l.pages.size(), pages.size());
                        const double s = double{v.zoom} * 4.0 / 3.0;
                        for (std::size_t i = 0; i < pages.size(); ++i) {
                            const auto& r = l.pages[i];
                            EXPECT_GE(r.x0, 70.0);
                            if (gaps) {
                                EXPECT_NEAR(r.width(), double{pages[i].size.first} * s, 1e-6);
                            } else {
                                // Every side a whole number of device pixels, close to the exact size.
                                for (double side : {r.width(), r.height()}) {
                                    const double px = side * double{ppp};
                                    EXPECT_NEAR(px, std::round(px), 1e-9);
                                    EXPECT_GE(px, 1.0);
                                }
                                EXPECT_NEAR(r.width(), double{pages[i].size.first} * s, 1.0 / double{ppp});
                            }
                        }
                        // Pages never overlap and follow each other down the column.
                        for (std::size_t i = 1; i < pages.size(); ++i)
                            EXPECT_TRUE(l.pages[i].y0 >= l.pages[i - 1].y1 ||
                                        l.pages[i].x0 >= l.pages[i - 1].x1);
                        EXPECT_DOUBLE_EQ(l.pages[0].y0 > 28 ? 28 : l.pages[0].y0, 28);
                        if (continuous) {
                            double bottom = 0;
                            for (const auto& r : l.pages) bottom = std::max(bottom, r.y1);
                            EXPECT_DOUBLE_EQ(l.content_height, bottom + 28);
                            EXPECT_EQ(l.content_shift, 0);
                        } else {
                            EXPECT_GT(l.content_shift, -1e-9);
                            EXPECT_LT(l.content_height, 700 * 2.0);
                        }
                    }
                }
            }
        }
    }
}

TEST(Layout, TwoUpRowsAndCover) {
    const auto pages = pages_of({{600, 800}, {600, 800}, {600, 400}});
    auto v = view(doc(0));
    v.layout = PageLayout::TwoUp;
    v.zoom = 0.75f;  // pages 600 × 800 screen points
    const auto l = cv::layout_column(v, pages, {1500, 700}, 1);
    const double cw = 1500;
    EXPECT_DOUBLE_EQ(l.content_width, cw);
    EXPECT_DOUBLE_EQ(l.pages[0].x0, (cw - (1200 + 14)) / 2);
    EXPECT_DOUBLE_EQ(l.pages[1].x0, l.pages[0].x1 + 14);
    // The odd last page is centred on its own width and in its row.
    EXPECT_DOUBLE_EQ(l.pages[2].x0, (cw - 600) / 2);
    EXPECT_DOUBLE_EQ(l.pages[2].y0, 28 + 800 + 14);

    v.cover = true;
    const auto c = cv::layout_column(v, pages, {1500, 700}, 1);
    EXPECT_DOUBLE_EQ(c.pages[0].x0, (cw + 14) / 2);  // where a right-hand page stands
    // The shorter page is centred vertically in its row.
    EXPECT_DOUBLE_EQ(c.pages[2].y0, c.pages[1].y0 + 200);

    // One page with a cover and no gaps.
    v.page_gaps = false;
    const auto one = cv::layout_column(v, pages_of({{600, 800}}), {1500, 700}, 1);
    EXPECT_DOUBLE_EQ(one.pages[0].x0, cw / 2);

    // A narrow window keeps the side margin, also for the cover page.
    const auto narrow = cv::layout_column(v, pages_of({{600, 800}, {600, 800}}), {300, 700}, 1);
    EXPECT_DOUBLE_EQ(narrow.content_width, 1340);
    EXPECT_DOUBLE_EQ(narrow.pages[0].x0, 670);
    EXPECT_DOUBLE_EQ(narrow.pages[1].x0, (1340 - 600) / 2.0);  // alone in its row
}

TEST(Layout, EdgeCases) {
    auto v = view(doc(0));
    // Zero pages.
    const auto none = cv::layout_column(v, {}, {800, 600}, 1);
    EXPECT_TRUE(none.pages.empty());
    EXPECT_EQ(none.content_height, 0);
    EXPECT_EQ(none.content_shift, 0);

    // A narrow window: a 70-point margin and a content wider than the window.
    v.zoom = 1;
    const auto narrow = cv::layout_column(v, pages_of({{612, 792}}), {300, 600}, 1);
    EXPECT_DOUBLE_EQ(narrow.pages[0].x0, 70);
    EXPECT_DOUBLE_EQ(narrow.content_width, 612 * 4.0 / 3.0 + 140);

    // A view rotation of 90 or 270 swaps width and height.
    for (int rot : {90, 270}) {
        v.rotation = static_cast<std::uint16_t>(rot);
        const auto turned = cv::layout_column(v, pages_of({{600, 900}}), {2000, 600}, 1);
        EXPECT_DOUBLE_EQ(turned.pages[0].width(), 900 * 4.0 / 3.0);
        EXPECT_DOUBLE_EQ(turned.pages[0].height(), 600 * 4.0 / 3.0);
    }

    // One row at a time: the current page beyond the last uses the last page.
    v.rotation = 0;
    v.continuous = false;
    v.page = 42;
    const auto pages = pages_of({{612, 792}, {300, 300}});
    const auto row = cv::layout_column(v, pages, {1000, 600}, 1);
    EXPECT_DOUBLE_EQ(row.content_shift, row.pages[1].y0 - 28);
    EXPECT_DOUBLE_EQ(row.content_height, 400 + 56);
    EXPECT_TRUE(row.row_fits);
    EXPECT_DOUBLE_EQ(row.content_width, std::max(1000.0, 300 * 4.0 / 3.0 + 140));
}

TEST(Layout, ContentStaysExactAtHighZoom) {
    // 1,000 Letter pages at 6400 %: tens of millions of points; every page keeps its exact
    // height and the gaps stay 14 points.
    std::vector<ins::PageInfo> pages(1000, page(612, 792));
    auto v = view(doc(0));
    v.zoom = 64;
    const auto l = cv::layout_column(v, pages, {1200, 800}, 1);
    const double h = 792 * 64 * 4.0 / 3.0;
    EXPECT_GT(l.content_height, 6.7e7);
    EXPECT_DOUBLE_EQ(l.pages[999].y0, 28 + 999 * (h + 14));
    EXPECT_DOUBLE_EQ(l.pages[999].y0 - l.pages[998].y1, 14);
}

TEST(Fit, ZoomFromTheAvailableArea) {
    const auto pages = pages_of({{612, 792}, {500, 1000}});
    auto v = view(doc(0));
    v.fit = Fit::Width;
    cv::fit_zoom(v, pages, {1000, 800});
    EXPECT_FLOAT_EQ(v.zoom, static_cast<float>((1000.0 - 140) / (612 * 4.0 / 3.0)));
    v.layout = PageLayout::TwoUp;
    cv::fit_zoom(v, pages, {1000, 800});
    EXPECT_FLOAT_EQ(v.zoom, static_cast<float>((860.0 - 14) / (612 * 4.0 / 3.0 * 2)));
    v.layout = PageLayout::Single;
    v.fit = Fit::Height;
    cv::fit_zoom(v, pages, {1000, 800});
    EXPECT_FLOAT_EQ(v.zoom, static_cast<float>((800.0 - 56) / (1000 * 4.0 / 3.0)));
    v.fit = Fit::Page;
    cv::fit_zoom(v, pages, {3000, 800});
    EXPECT_FLOAT_EQ(v.zoom, static_cast<float>((800.0 - 56) / (1000 * 4.0 / 3.0)));
    // No pages: W = H = 1, clamped to 64; a tiny window clamps to 0.08 at worst.
    v.fit = Fit::Width;
    cv::fit_zoom(v, {}, {1000, 800});
    EXPECT_FLOAT_EQ(v.zoom, 64);
    v.fit = Fit::None;
    v.zoom = 500;
    cv::fit_zoom(v, pages, {1000, 800});
    EXPECT_FLOAT_EQ(v.zoom, 64);
}

TEST(Fit, FitWidthNeverLeavesTheColumnWiderThanTheArea) {
    // The scroll area shows a horizontal bar as soon as the column is wider than the area by
    // any amount, so the fitted zoom's rounding must not make it so.
    struct Row {
        const char* name;
        float w, h;
        bool two_up;
    };
    const Row rows[] = {{"letter", 612, 792, false},
                        {"A4", 595.276f, 841.89f, false},
                        {"landscape spread", 841.89f, 595.276f, true},
                        {"odd size", 431.1f, 640.3f, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto info = doc(4, r.w, r.h);
        int wider = 0;
        for (int width = 400; width <= 2600; ++width) {
            auto v = view(info);
            v.fit = cv::Fit::Width;
            if (r.two_up) v.layout = cv::PageLayout::TwoUp;
            const cv::Vec2 area{static_cast<float>(width), 700};
            cv::fit_zoom(v, info.pages, area);
            const auto col = cv::layout_column(v, info.pages, area, 1.0f);
            wider += col.content_width > static_cast<double>(width);
        }
        EXPECT_EQ(wider, 0);
    }
}

TEST(Fit, KeepsTheTopPageSteady) {
    const auto pages = pages_of({{612, 792}, {612, 792}});
    struct Row {
        float top;            // viewport top this frame
        cv::PageIndex page;   // anchored page
        Vec2 fraction, offset;
    };
    const Rect p0{{100, 28}, {700, 828}}, p1{{100, 842}, {700, 1642}};
    const Row rows[] = {
        {428, 0, {0.5f, 0.5f}, {500, 0}},   // inside page 0, halfway down
        {835, 1, {0.5f, 0}, {500, 7}},      // in the gap: the next page's top
        {2000, 1, {0.5f, 1}, {500, 0}},     // below everything: the last page's bottom
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.top);
        auto v = view(doc(2));
        v.fit = Fit::Width;
        v.laid_out = true;
        v.placed = {{0, p0}, {1, p1}};
        v.viewport = {{0, r.top}, {1000, r.top + 800}};
        cv::fit_zoom(v, pages, {1000, 800});
        ASSERT_TRUE(v.zoom_anchor);
        EXPECT_EQ(v.zoom_anchor->page, r.page);
        EXPECT_FLOAT_EQ(v.zoom_anchor->fraction.x, r.fraction.x);
        EXPECT_FLOAT_EQ(v.zoom_anchor->fraction.y, r.fraction.y);
        EXPECT_FLOAT_EQ(v.zoom_anchor->offset.x, r.offset.x);
        EXPECT_FLOAT_EQ(v.zoom_anchor->offset.y, r.offset.y);
    }
    // Nothing placed: the current page, 28 points down.
    auto v = view(doc(2));
    v.laid_out = true;
    v.page = 1;
    cv::fit_zoom(v, pages, {1000, 800});
    ASSERT_TRUE(v.zoom_anchor);
    EXPECT_EQ(v.zoom_anchor->page, 1u);
    EXPECT_FLOAT_EQ(v.zoom_anchor->offset.y, 28);
    // A pending request, the first layout or an unchanged zoom anchors nothing.
    auto w = view(doc(2));
    w.laid_out = true;
    w.scroll_to = cv::ScrollTo{0, 0};
    cv::fit_zoom(w, pages, {1000, 800});
    EXPECT_FALSE(w.zoom_anchor);
    w.scroll_to.reset();
    cv::fit_zoom(w, pages, {1000, 800});  // the zoom is already this frame's
    EXPECT_FALSE(w.zoom_anchor);
}

TEST(ViewSwitches, SetDisplayAndGaps) {
    auto v = view(doc(5));
    v.page = 3;
    v.wheel_pager.total = 12;
    v.set_display(false, true);  // unchanged
    EXPECT_FALSE(v.scroll_to);
    EXPECT_EQ(v.wheel_pager.total, 12);
    v.whole_document = true;
    v.set_display(false, false);
    EXPECT_EQ(v.scroll_to, (cv::ScrollTo{3, 0}));
    EXPECT_FALSE(v.whole_document);
    EXPECT_EQ(v.wheel_pager.total, 0);

    auto g = view(doc(3));
    g.viewport = {{0, 0}, {1000, 800}};
    g.placed = {{0, {{100, -500}, {700, 300}}}, {1, {{100, 314}, {700, 1114}}}, {2, {{0, 0}, {0, 0}}}};
    g.set_page_gaps(true);  // unchanged
    EXPECT_FALSE(g.zoom_anchor);
    g.set_page_gaps(false);
    EXPECT_FALSE(g.page_gaps);
    ASSERT_TRUE(g.zoom_anchor);
    EXPECT_EQ(g.zoom_anchor->page, 1u);  // 14 points below the centre, page 0 is 100 above
    EXPECT_FLOAT_EQ(g.zoom_anchor->fraction.y, (400.0f - 314) / 800);
    EXPECT_FLOAT_EQ(g.zoom_anchor->offset.x, 500);
}

TEST(DocViewLife, ChangedAndReplaced) {
    auto v = view(doc(10));
    v.page = 9;
    v.selected_pages = {2, 7, 8, 9};
    v.scroll_to = cv::ScrollTo{9, 0};
    v.wheel_accel[1].streak = 4;
    v.document_changed(doc(7));
    EXPECT_EQ(v.page, 6u);
    EXPECT_EQ(v.page_count, 7u);
    EXPECT_EQ(v.page_heights.size(), 7u);
    EXPECT_EQ(v.selected_pages, (std::set<cv::PageIndex>{2}));
    EXPECT_EQ(v.scroll_to, (cv::ScrollTo{6, 0})) << "a page asked for is still shown, within the pages";
    EXPECT_EQ(v.wheel_accel[1].streak, 0u);
    EXPECT_TRUE(v.layout_dirty);

    v.document_changed(doc(0));
    EXPECT_EQ(v.page, 0u);
    EXPECT_EQ(v.page_count, 0u);

    auto r = view(doc(5));
    r.zoom = 2.5f;
    r.fit = Fit::None;
    r.go_to_page(3);
    r.find.emplace();
    r.find->query = "x";
    auto info = doc(5);
    info.pages[3].label = "iv";
    r.document_replaced(info);
    EXPECT_FLOAT_EQ(r.zoom, 2.5f);
    EXPECT_EQ(r.page, 3u);
    EXPECT_EQ(r.back, (std::vector<cv::PageIndex>{0}));
    ASSERT_TRUE(r.find);
    EXPECT_EQ(r.find->query, "x");
    EXPECT_EQ(r.page_input, "iv");
}

TEST(DocViewLife, PageSelectionAndOrganizer) {
    // select_pages drops indices past the end, sorts, and makes the lowest page current; an
    // all-invalid list empties the selection and leaves the current page and the anchor alone.
    auto v = view(doc(6));
    v.page = 5;
    v.selection_anchor = 3;
    const cv::PageIndex picked[] = {4, 1, 4, 99, 2};
    v.select_pages(picked);
    EXPECT_EQ(v.selected_pages, (std::set<cv::PageIndex>{1, 2, 4}));
    EXPECT_EQ(v.page, 1u);
    EXPECT_EQ(v.selection_anchor, 3u);
    const cv::PageIndex stale[] = {7, 99};
    v.select_pages(stale);
    EXPECT_TRUE(v.selected_pages.empty());
    EXPECT_EQ(v.page, 1u);

    // open_organize: a selection holding the current page or an empty one stays; one that
    // leaves the current page out gives way to it as anchor; the grid centres the current page.
    struct Case {
        std::set<cv::PageIndex> before;
        cv::PageIndex current;
        std::set<cv::PageIndex> after;
        std::optional<cv::PageIndex> anchor;
    };
    const Case cases[] = {
        {{}, 2, {}, 0},
        {{1, 2}, 2, {1, 2}, 0},
        {{1, 4}, 2, {}, 2},
        {{1}, 9, {}, std::nullopt},  // a stale current page leaves no anchor
    };
    for (const auto& c : cases) {
        auto w = view(doc(6));
        w.selected_pages = c.before;
        w.selection_anchor = 0;
        w.page = c.current;
        w.open_organize();
        EXPECT_TRUE(w.organize);
        EXPECT_EQ(w.selected_pages, c.after) << c.current;
        EXPECT_EQ(w.selection_anchor, c.anchor) << c.current;
        EXPECT_EQ(w.grid_scroll_to, c.current);
    }

    // click_page as the grid passes it: ranges from the anchor, toggles, a page past the end.
    auto g = view(doc(6));
    g.page = 3;
    g.click_page(1, false, false, false);
    g.click_page(4, true, false, false);
    EXPECT_EQ(g.selected_pages, (std::set<cv::PageIndex>{1, 2, 3, 4}));
    g.click_page(2, false, true, false);
    EXPECT_EQ(g.selected_pages, (std::set<cv::PageIndex>{1, 3, 4}));
    EXPECT_EQ(g.selection_anchor, 2u);
    g.click_page(6, false, false, false);
    EXPECT_EQ(g.selected_pages, (std::set<cv::PageIndex>{1, 3, 4}));
    EXPECT_EQ(g.page, 3u);
}

TEST(ColumnMemo, KeptLayoutEqualsAFreshOneAfterEveryChange) {
    // One memo taken through a run of changes, each of one input the layout reads, then the
    // same pass again: after each step what it hands back equals a fresh layout_column of
    // the same inputs, so no change is ever answered with the layout from before it.
    auto info = doc(7, 612, 792);
    info.pages[3] = page(842, 595);
    cv::DocView v = view(info);
    std::vector<ins::PageInfo> pages = info.pages;
    Vec2 available{1000, 700};
    float ppp = 1;
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    // Each step is one that moves some page or size, in a mode where its input counts.
    const std::vector<Step> steps = {
        {"first", [] {}},
        {"zoom", [&] { v.zoom = 1.25f; }},
        {"negative zero zoom", [&] { v.zoom = -0.0f; }},
        {"zoom back", [&] { v.zoom = 1.25f; }},
        {"width", [&] { available.x = 2000; }},
        {"gaps", [&] { v.page_gaps = false; }},
        {"pixels per point", [&] { ppp = 1.5f; }},
        {"one row", [&] { v.continuous = false; }},
        {"height", [&] { available.y = 3000; }},
        {"page", [&] { v.page = 4; }},
        {"two-up", [&] { v.layout = PageLayout::TwoUp; }},
        {"cover", [&] { v.cover = true; }},
        {"rotation", [&] { v.rotation = 90; }},
        {"a page's size", [&] { pages[5].size = {500, 500}; }},
        {"a page fewer", [&] { pages.pop_back(); }},
        {"a page more", [&] { pages.push_back(page(300, 400)); }},
        {"continuous again", [&] { v.continuous = true; }},
    };
    auto same = [](const cv::ColumnLayout& a, const cv::ColumnLayout& b) {
        if (a.pages.size() != b.pages.size()) return false;
        for (std::size_t i = 0; i < a.pages.size(); ++i) {
            const auto& x = a.pages[i];
            const auto& y = b.pages[i];
            if (x.x0 != y.x0 || x.y0 != y.y0 || x.x1 != y.x1 || x.y1 != y.y1) return false;
        }
        return a.content_width == b.content_width && a.content_height == b.content_height &&
               a.content_shift == b.content_shift && a.row_fits == b.row_fits;
    };
    cv::ColumnMemo memo;
    cv::ColumnLayout before;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.change();
        const cv::ColumnLayout fresh = cv::layout_column(v, pages, available, ppp);
        EXPECT_TRUE(same(memo.layout(v, pages, available, ppp), fresh));
        EXPECT_TRUE(same(memo.layout(v, pages, available, ppp), fresh)) << "kept";
        if (std::string_view(s.name) != "first") {
            EXPECT_FALSE(same(fresh, before)) << "a step that changes nothing tests nothing";
        }
        before = fresh;
    }
}

}  // namespace layout_test
