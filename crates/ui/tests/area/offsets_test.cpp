// The page column's offsets: request precedence and clamps, a new tab's start, the scroll
// area's pointer states and the switches handed to page drawing.

#include <gtest/gtest.h>

#include <cmath>

#include "area_fixtures.hpp"
#include "quorvant_ui/canvas/column_requests.hpp"

namespace offsets_test {

using namespace area_test;
using cv::ColumnLayout;
using cv::DRect;
using cv::ExplicitOffsets;

namespace {

// Three pages of 600 × 800 at x 100 in a column 800 wide and 2,600 high, 14-point gaps.
ColumnLayout column() {
    // The first page starts 28 below the top and the content ends 28 below the last page: 2456 +
    // 28 = 2484. A view 600 high can therefore scroll down to 1884 at most.
    ColumnLayout c;
    c.pages = {{100, 28, 700, 828}, {100, 842, 700, 1642}, {100, 1656, 700, 2456}};
    c.content_width = 800;
    c.content_height = 2484;
    return c;
}

// The id belongs to no session. The request functions work on the view and the layout alone, so
// these tests need no host and no frames.
cv::DocView fresh() {
    auto d = plain_doc(3);
    return cv::DocView::make(cv::DocId{1}, d.info, {});
}

}  // namespace

TEST(Requests, ScrollToTable) {
    struct Row {
        const char* name;
        cv::PageIndex page;
        // How far down the page to go, as a part of its height: 0.5 of an 800-point page adds 400.
        float fraction;
        bool gaps;
        double last_x;
        float view_w;
        // Empty means that x must stay unset, so the column keeps its horizontal place; it doesn't
        // stand for 0.
        std::optional<double> want_x;
        double want_y;
    };
    // With gaps the target lies 14 above the page, so half of page 1 gives 842 - 14 + 400 = 1228.
    // The last row aims at 1656 - 14 + 800 = 2442 and is held to 1884.
    const Row rows[] = {
        // The page with its 70-point margins is inside the view: x stays as it is.
        {"visible keeps x", 1, 0, true, 0, 800, std::nullopt, 842 - 14},
        // Without gaps the page's top is the target.
        {"no gaps", 1, 0, false, 0, 800, std::nullopt, 842},
        {"fraction", 1, 0.5f, true, 0, 800, std::nullopt, 842 - 14 + 400},
        // A view narrower than the widened page: the current x clamped into its span
        // (lo = 30, hi - vw = 770 - 500 = 270); then to the maximum offset 300.
        {"narrow keeps clamped x", 0, 0, true, 250, 500, std::nullopt, 14},
        {"narrow clamps x", 0, 0, true, 0, 500, 30, 14},
        // A page beyond the last goes to the last; the bottom is clamped to the maximum.
        {"beyond last", 9, 1, true, 0, 800, std::nullopt, 2484 - 600},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        cv::DocView v = fresh();
        v.page_gaps = r.gaps;
        // The x the view last had, from which the clamp starts: in the narrow view 250 already
        // lies between 30 and 270 and sets nothing, while 0 is raised to 30.
        v.last_offset_x = r.last_x;
        v.scroll_to = cv::ScrollTo{r.page, r.fraction};
        ExplicitOffsets off;
        cv::apply_scroll_requests(v, column(), {r.view_w, 600}, off);
        // The request is used up, so the next frame doesn't scroll again.
        EXPECT_FALSE(v.scroll_to);
        ASSERT_TRUE(off.y);
        EXPECT_DOUBLE_EQ(*off.y, r.want_y);
        EXPECT_EQ(off.x.has_value(), r.want_x.has_value());
        if (off.x && r.want_x) {
            EXPECT_DOUBLE_EQ(*off.x, *r.want_x);
        }
    }
}

TEST(Requests, PrecedenceAndClamps) {
    const ColumnLayout col = column();
    {
        SCOPED_TRACE("zoom anchor wins over scroll-to, which waits");
        cv::DocView v = fresh();
        // A page, a point on it as parts of its size, and where that point must appear in the
        // view. Page 1's point is x 100 + 300 = 400 and y 842 + 200 = 1042; taking off (400, 300)
        // leaves the offsets 0 and 742.
        v.zoom_anchor = cv::ZoomAnchor{1, {0.5f, 0.25f}, {400, 300}};
        v.scroll_to = cv::ScrollTo{2, 0};
        ExplicitOffsets off;
        cv::apply_scroll_requests(v, col, {600, 600}, off);
        EXPECT_DOUBLE_EQ(*off.x, 0);  // 400 - 400
        EXPECT_DOUBLE_EQ(*off.y, 842 + 200 - 300);
        EXPECT_FALSE(v.zoom_anchor);
        // Only the anchor is consumed. The scroll-to stays on the view for a later call.
        EXPECT_TRUE(v.scroll_to);
    }
    {
        SCOPED_TRACE("an anchor above and left of the content start gives 0, never less");
        cv::DocView v = fresh();
        // The corner of page 0 is at (100, 28), so the plain result would be (-400, -472), and
        // both axes are raised to 0.
        v.zoom_anchor = cv::ZoomAnchor{0, {0, 0}, {500, 500}};
        ExplicitOffsets off;
        cv::apply_scroll_requests(v, col, {600, 600}, off);
        EXPECT_EQ(*off.x, 0.0);
        EXPECT_EQ(*off.y, 0.0);
    }
    {
        SCOPED_TRACE("a requested offset is taken and clamped later by the area");
        cv::DocView v = fresh();
        // Far beyond any column: base_offsets knows no layout, so it passes the value on as it is.
        v.requested_offset = std::pair{50.0, 9e9};
        const ExplicitOffsets off = cv::base_offsets(v, false);
        EXPECT_EQ(*off.x, 50.0);
        EXPECT_EQ(*off.y, 9e9);
        EXPECT_FALSE(v.requested_offset);
        // The first call took the request, so this one sets neither axis. With true, as for a
        // tab's first frame, it sets both to 0 instead of leaving them open.
        const ExplicitOffsets none = cv::base_offsets(v, false);
        EXPECT_FALSE(none.x || none.y);
        const ExplicitOffsets first = cv::base_offsets(v, true);
        EXPECT_EQ(*first.x, 0.0);
        EXPECT_EQ(*first.y, 0.0);
    }
    {
        SCOPED_TRACE("a destination anchor replaces only the axes it names");
        cv::DocView v = fresh();
        v.dest_anchor = cv::DestAnchor{std::nullopt, 0.5f, 1, {0, 10}};
        // Both axes start out set, to tell an axis left alone from one overwritten: x keeps 123,
        // and y goes from 5 to 842 + 400 - 10 = 1232.
        ExplicitOffsets off{123.0, 5.0};
        cv::apply_dest_anchor(v, col, {600, 600}, off);
        EXPECT_EQ(*off.x, 123.0);
        EXPECT_DOUBLE_EQ(*off.y, 842 + 400 - 10);
    }
    {
        SCOPED_TRACE("with no pages laid out a request is dropped");
        cv::DocView v = fresh();
        v.scroll_to = cv::ScrollTo{0, 0};
        ExplicitOffsets off;
        cv::apply_scroll_requests(v, ColumnLayout{}, {600, 600}, off);
        EXPECT_FALSE(off.x || off.y);
        // Dropped, not kept: the request won't fire by surprise once pages are laid out.
        EXPECT_FALSE(v.scroll_to);
    }
}

// Offsets beyond a float's precision: a column 67 million points tall keeps a 0.25-point step.
TEST(Requests, OffsetsStayExactOnHugeColumns) {
    ColumnLayout c;
    // 792 × 4 / 3 × 64 = 67,584 points for each page. With 14-point gaps, page 999 starts at
    // 67,530,430.
    const double h = 792.0 * 4 / 3 * 64;
    for (int i = 0; i < 1000; ++i) c.pages.push_back({14, 28 + i * (h + 14), 14 + 612.0 * 4 / 3 * 64, 28 + i * (h + 14) + h});
    c.content_width = c.pages[0].x1 + 14;
    c.content_height = c.pages.back().y1 + 28;
    cv::DocView v = fresh();
    // Without gaps the target is the page's own top plus the fraction, which keeps the expected
    // value below free of the 14-point step back.
    v.page_gaps = false;
    v.scroll_to = cv::ScrollTo{999, 0.25f};
    ExplicitOffsets off;
    cv::apply_scroll_requests(v, c, {1440, 920}, off);
    EXPECT_EQ(*off.y, c.pages[999].y0 + 0.25 * h);
    // The offset is 67,547,326, and floats of this size are 8 apart, so it has no exact float.
    // This line proves that the equality above would fail if the value went through a float on its
    // way.
    EXPECT_NE(static_cast<double>(static_cast<float>(*off.y)), *off.y);
}

TEST(Requests, RenderScaleAndSettle) {
    cv::DocView v = fresh();
    v.zoom = 1.5f;
    // The first call sees a new scale: it stores the key and sets the settle time 0.35 after the
    // given time, 10.0. The second call finds the scale unchanged, returns 0 and must not push
    // that time back.
    EXPECT_EQ(cv::note_render_scale(v, 1, 10.0), 380);
    EXPECT_EQ(v.scale_key, 131072u);
    EXPECT_DOUBLE_EQ(v.zoom_settle_until, 10.35);
    EXPECT_EQ(cv::note_render_scale(v, 1, 11.0), 0);
    EXPECT_DOUBLE_EQ(v.zoom_settle_until, 10.35);
}

TEST(Switches, ToolsAndPermissions) {
    struct ToolRow {
        std::uint8_t tool, sub;
        bool preparing, on;
    };
    // The tool alone doesn't decide: tool 0 loses text selection while `preparing`, and tool 2 has
    // it with sub 2 and 16 but not with 6.
    const ToolRow tools[] = {{0, 0, false, true}, {0, 0, true, false}, {1, 0, false, false},
                             {2, 2, false, true}, {2, 16, false, true}, {2, 6, false, false},
                             {8, 0, false, true}, {17, 0, false, true}, {13, 0, false, false}};
    for (const auto& t : tools) {
        // The casts matter because a std::uint8_t would be printed as a character.
        SCOPED_TRACE(testing::Message() << int(t.tool) << "/" << int(t.sub));
        EXPECT_EQ(cv::text_selection_for(t.tool, t.sub, t.preparing), t.on);
    }
    struct PermRow {
        cv::Access a;
        bool annotate, copy, fill, assemble, modify;
    };
    // The bits restrict only when the first two flags are set and the owner flag isn't. Then 32
    // allows annotating and filling, 16 copying, 256 filling, 1024 assembling, and 8 modifying and
    // assembling; 0 allows nothing.
    const PermRow perms[] = {
        {{false, false, false, 0}, true, true, true, true, true},
        {{true, false, false, 0}, true, true, true, true, true},  // no handler: all allowed
        {{true, true, true, 0}, true, true, true, true, true},    // owner
        {{true, true, false, 0}, false, false, false, false, false},
        {{true, true, false, 32}, true, false, true, false, false},
        {{true, true, false, 16}, false, true, false, false, false},
        {{true, true, false, 256}, false, false, true, false, false},
        {{true, true, false, 1024}, false, false, false, true, false},
        {{true, true, false, 8}, false, false, false, true, true},
    };
    for (const auto& p : perms) {
        SCOPED_TRACE(testing::Message() << p.a.p << (p.a.owner ? " owner" : ""));
        const cv::Switches s = cv::permission_switches(p.a);
        EXPECT_EQ(s.may_annotate, p.annotate);
        EXPECT_EQ(s.may_copy, p.copy);
        EXPECT_EQ(s.may_fill_forms, p.fill);
        EXPECT_EQ(s.may_assemble, p.assemble);
        EXPECT_EQ(s.may_modify, p.modify);
    }
}

TEST(Area, NewTabStartsAtOriginWhateverTheToolkitRemembers) {
    Host host;
    host.add(plain_doc(20));
    auto h = harness(host);
    h->step();
    host.views[0].scroll_to = cv::ScrollTo{10, 0};
    h->step();
    h->step();
    // Without a real offset first, the zeros checked below would prove nothing.
    ASSERT_GT(host.views[0].last_offset_y, 1000);
    // The same document shown in a new tab: the toolkit still holds the old offset for the id.
    const cv::DocId id = host.views[0].doc;
    // A fresh view under the same document id, so whatever the toolkit keeps by that id is still
    // there. The new view has to win in its very first frame, hence the single step that follows.
    host.views[0] = cv::DocView::make(id, host.s.documents[0].info, {});
    h->step();
    EXPECT_EQ(host.views[0].last_offset_x, 0.0);
    EXPECT_EQ(host.views[0].last_offset_y, 0.0);
    ASSERT_TRUE(host.painted_at);
    EXPECT_EQ(host.painted_at->y, 0.0);
}

TEST(Area, RequestsLandInTheFrameThatLaysOutTheColumn) {
    Host host;
    host.add(plain_doc(20));
    auto h = harness(host);
    h->step();
    host.views[0].scroll_to = cv::ScrollTo{5, 0};
    // One step only: a request applied a frame late would still show the old place here.
    h->step();
    // Page drawing of this very frame already saw the new offset, and page 5 is drawn.
    ASSERT_TRUE(host.painted_at);
    EXPECT_EQ(host.painted_at->y, host.views[0].last_offset_y);
    ASSERT_FALSE(host.views[0].placed.empty());
    bool five = false;
    // `placed` pairs each drawn page with its rectangle; the page number is enough to show that
    // the target was drawn.
    for (const auto& [p, r] : host.views[0].placed) five |= p == 5;
    EXPECT_TRUE(five);
}

// Each row presses, drags and releases once, then asks whether the column moved. Auto-scroll
// blocks both ways of dragging, while without it the tool matters for the content but not for the
// bar.
TEST(Area, PointerScrollingStates) {
    struct Row {
        const char* name;
        std::uint8_t tool;
        bool autoscroll;
        bool on_bar;  // drag the vertical bar's thumb; else the page content
        bool moves;
    };
    const Row rows[] = {
        {"hand drags the content", cv::tool::kHand, false, false, true},
        {"select does not drag the content", cv::tool::kSelect, false, false, false},
        {"select drags the bar", cv::tool::kSelect, false, true, true},
        {"auto-scroll: the bar does not move", cv::tool::kSelect, true, true, false},
        {"auto-scroll: hand does not drag", cv::tool::kHand, true, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Host host;
        host.add(plain_doc(20));
        host.active.code = r.tool;
        host.autoscroll = r.autoscroll;
        auto h = harness(host);
        h->step();
        h->step();
        const qt::AccessNode* bar = h->tree().find(qt::Role::ScrollBar, "Vertical scroll bar");
        ASSERT_NE(bar, nullptr);
        // Start on the thumb (at the top of the track) or in the middle of the pages.
        const qt::Vec2 start = r.on_bar ? qt::Vec2{bar->bounds.center().x, bar->bounds.min.y + 5}
                                        : qt::Vec2{720, 600};
        // The two drags go opposite ways for the same effect: the thumb is pulled down, whereas
        // the pages are pushed up to bring later ones into view.
        const qt::Vec2 delta = r.on_bar ? qt::Vec2{0, 100} : qt::Vec2{0, -100};
        h->press(start);
        h->step();
        // Five moves of 20 points with a frame after each, so the drag is seen in progress instead
        // of as one jump.
        for (int i = 1; i <= 5; ++i) {
            h->move_to(start + delta * (static_cast<float>(i) / 5));
            h->step();
        }
        h->release(start + delta);
        h->step();
        // The host is new for each row and its tab starts at 0, so an offset above 0 can only come
        // from this drag.
        EXPECT_EQ(host.views[0].last_offset_y > 0, r.moves) << host.views[0].last_offset_y;
        if (r.moves && !r.on_bar) {
            // Dragging the content moves it point for point. The thumb's 100 points stand for a
            // longer way through the column, so that row checks only that it moved.
            EXPECT_NEAR(host.views[0].last_offset_y, 100, 0.01);
        }
    }
}

// The page column's painting puts the pages where the column's layout and offset say, as the
// plainest drawing does.
TEST(Area, ColumnPaintingPlacesPagesAtTheLayout) {
    for (bool continuous : {true, false}) {
        SCOPED_TRACE(continuous ? "continuous" : "one page at a time");
        std::vector<std::vector<std::pair<cv::PageIndex, qt::Rect>>> placed;
        for (bool real : {false, true}) {
            Host host;
            // The first round keeps the Host's own painting as the reference, the second puts in
            // the real painter; the rest of the setup is the same.
            if (real) host.paint = cv::column_painter();
            host.add(plain_doc(30, 600, 400));
            host.views[0].continuous = continuous;
            auto h = harness(host);
            h->step();
            // The fraction puts the target inside a page, so the places compared are not just
            // those of a column at its start.
            host.views[0].scroll_to = cv::ScrollTo{continuous ? 7u : 3u, 0.3f};
            h->step();
            h->step();
            // Copied out, because the host and its views end with this round of the loop.
            placed.push_back(host.views[0].placed);
        }
        // Two empty lists would pass the comparisons below without checking a single page.
        ASSERT_FALSE(placed[0].empty());
        ASSERT_EQ(placed[0].size(), placed[1].size());
        for (std::size_t i = 0; i < placed[0].size(); ++i) {
            EXPECT_EQ(placed[0][i].first, placed[1][i].first);
            // Positions may differ by up to one point; the page numbers and their order must match
            // exactly.
            EXPECT_NEAR(placed[0][i].second.min.y, placed[1][i].second.min.y, 1);
            EXPECT_NEAR(placed[0][i].second.min.x, placed[1][i].second.min.x, 1);
        }
    }
}

}  // namespace offsets_test
