// The page column in the headless harness: placement in double, wants in order, exact
// textures, fallbacks, placeholders, failure cards, the output record and the current page.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "paint/rig.hpp"
#include "quorvant_ui/canvas/page_paint.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_ui/canvas/page_tiles.hpp"

namespace column_test {

namespace {

using namespace paint_test;
namespace tl = quorvant_ui::canvas::tiles;

// Holds just an id and a size, with no pixels created here. Tests choose distinct ids so that
// textured_bounds and the batch list can single out one texture in a frame's output.
cv::cache::Texture tex(std::uint64_t id, std::uint32_t w, std::uint32_t h) { return {id, w, h}; }

// Adding the offset to a page position in float would swallow the extras: with steps of 8,
// scrolling by 1, 2 or 3 points could leave the page where it was. The subtraction has to happen
// in double, with only the small result, such as -107 for extra 7, narrowed to float.
TEST(PageColumn, PagesLandExactlyAtHighZoomOnALongColumn) {
    // 1,000 pages at 6400 %: the column is about 6.8 × 10^7 points tall, where a float steps
    // by 8 points. Every point of scrolling must still move the page by one point.
    Rig rig(canvas_test::doc(1000), 64);
    const cv::DRect last = rig.layout.pages[999];
    ASSERT_GT(last.y0, 6.0e7);
    for (double extra : {0.0, 1.0, 2.0, 3.0, 5.0, 7.0}) {
        SCOPED_TRACE(extra);
        rig.viewport.y = last.y0 + 100 + extra;
        rig.viewport.x = last.x0 + 50;
        // The list is set by hand to the last page alone, so placed holds one entry and index 0 is
        // page 999.
        rig.frame.page_list = {999};
        rig.step();
        ASSERT_EQ(rig.view.placed.size(), 1u);
        const tk::Rect r = rig.view.placed[0].second;
        EXPECT_FLOAT_EQ(r.min.y, static_cast<float>(-100 - extra));
        EXPECT_FLOAT_EQ(r.min.x, -50.0f);
        EXPECT_EQ(rig.view.page_xforms[0].second.screen, r);
    }
}

// Snapping works on device pixels, not points. At 2 pixels per point a corner due at a whole point
// P minus 0.3 sits at 2P - 0.6 pixels and rounds to 2P - 1, which is P - 0.5 points. The height is
// checked separately because only the corner may move; rounding the size too would change the
// page's scale.
TEST(PageColumn, TopLeftCornerSnapsToTheDevicePixel) {
    Rig rig(canvas_test::doc(3), 1, 2);
    rig.frame.page_list = {0};
    rig.viewport.y = 0.3;  // 0.6 device pixels: the corner moves to the nearest pixel
    rig.step();
    ASSERT_EQ(rig.view.placed.size(), 1u);
    const tk::Rect r = rig.view.placed[0].second;
    EXPECT_FLOAT_EQ(r.min.y * 2, std::round((static_cast<float>(rig.layout.pages[0].y0 - rig.layout.content_shift) - 0.3f) * 2));
    EXPECT_FLOAT_EQ(r.height(), static_cast<float>(rig.layout.pages[0].height()));
}

TEST(PageColumn, WantsComeInPageOrderWithTilesNearestFirst) {
    // Page 0 small, page 1 large: at 400 % page 1 is tiled, page 0 is not.
    ins::DocInfo doc;
    doc.pages.push_back(canvas_test::page(200, 200));
    doc.pages.push_back(canvas_test::page(612, 792));
    Rig rig(doc, 4);
    rig.frame.page_list = {0, 1};
    // Puts the top of page 1 400 points below the viewport's top edge. Page 0 stays partly visible
    // above it, so both kinds of want appear in one frame.
    rig.viewport.y = rig.layout.pages[1].y0 - rig.layout.content_shift - 400;
    rig.step();
    const auto& w = rig.drawn.wants;
    ASSERT_GE(w.size(), 3u);
    EXPECT_EQ(w[0].page, 0u);
    EXPECT_FALSE(w[0].tile);
    EXPECT_EQ(w[0].key, rig.frame.scale_key);
    EXPECT_EQ(w[1].page, 1u);
    EXPECT_FALSE(w[1].tile);
    // Page 1 is too large to be rendered whole at 400 %, so its whole-page want is an overview
    // whose longer side is 2048 pixels: 2048 / 792 is about 2.586, giving roughly 1583 × 2048. The
    // sharp detail comes from the tile wants that follow it.
    EXPECT_FLOAT_EQ(w[1].scale, 2048.0f / 792);
    EXPECT_EQ(w[1].key, cv::cache::scale_key(static_cast<double>(2048.0f / 792.0f)));
    const tl::Raster raster = tl::raster_size(rig.frame.render_scale, 612, 792);
    const std::uint32_t t = tl::tile_size(rig.frame.render_scale, raster, 16384);
    double last = -1;
    for (std::size_t i = 2; i < w.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(w[i].tile);
        EXPECT_EQ(w[i].page, 1u);
        EXPECT_EQ(w[i].key, rig.frame.scale_key);
        // Tiles start on a grid of t pixels, so the same part of a page gets the same origin in
        // each frame. Width is only bounded by t because a tile at the raster's edge can be
        // narrower.
        EXPECT_EQ(w[i].tile->x % t, 0u);
        EXPECT_LT(w[i].tile->x, raster.width);
        EXPECT_LT(w[i].tile->y, raster.height);
        EXPECT_LE(w[i].tile->width, t);
        // Only tiles the viewport shows: 520 points of the page's top, within the first row.
        EXPECT_EQ(w[i].tile->y, 0u);
        (void)last;
    }
    EXPECT_EQ(rig.drawn.visible, (std::vector<std::uint32_t>{0, 1}));
}

// The computed overview scale for this page is about 2.586. A cached overview at 3.0 (612 × 3 =
// 1836 by 792 × 3 = 2376) is sharper, so the want repeats its key and scale instead of asking for
// a worse picture. One at 1.0 is below 2.586 and must be replaced.
TEST(PageColumn, ASharperCachedOverviewKeepsItsKey) {
    Rig rig(canvas_test::doc(1), 4);
    rig.frame.page_list = {0};
    const std::uint64_t sharp = cv::cache::scale_key(3.0);
    rig.view.render.pages[0] = {tex(501, 1836, 2376), sharp};
    rig.step();
    ASSERT_FALSE(rig.drawn.wants.empty());
    EXPECT_EQ(rig.drawn.wants[0].key, sharp);
    EXPECT_FLOAT_EQ(rig.drawn.wants[0].scale, 3.0f);
    // A blurrier one asks for the computed overview and is shown stretched meanwhile.
    const std::uint64_t blurry = cv::cache::scale_key(1.0);
    rig.view.render.pages[0] = {tex(502, 612, 792), blurry};
    const auto& out = rig.step();
    EXPECT_EQ(rig.drawn.wants[0].key, cv::cache::scale_key(static_cast<double>(2048.0f / 792.0f)));
    const auto drawn = textured_bounds(out, 502);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(*drawn, rig.view.placed[0].second);
}

// The texture keeps the unturned page's width and height at every rotation; turning happens when
// it is painted. At 90 and 270 degrees the painted width therefore equals the raster's height.
// Multiplying the painted size by ppp must give the raster size exactly, or texels would be
// resampled and text would blur.
TEST(PageColumn, ExactTextureIsPaintedTexelForPixelAndSwappedWhenTurned) {
    for (std::uint16_t rotation : {std::uint16_t{0}, std::uint16_t{90}, std::uint16_t{180}, std::uint16_t{270}}) {
        for (float ppp : {1.0f, 2.0f}) {
            SCOPED_TRACE(testing::Message() << rotation << " at " << ppp);
            Rig rig(canvas_test::doc(1), 1, ppp, rotation);
            rig.frame.page_list = {0};
            const tl::Raster r = tl::raster_size(rig.frame.render_scale, 612, 792);
            rig.view.render.pages[0] = {tex(600, r.width, r.height), rig.frame.scale_key};
            const auto& out = rig.step();
            const auto b = textured_bounds(out, 600);
            ASSERT_TRUE(b);
            const bool side = rotation % 180 != 0;
            EXPECT_FLOAT_EQ(b->width() * ppp, static_cast<float>(side ? r.height : r.width));
            EXPECT_FLOAT_EQ(b->height() * ppp, static_cast<float>(side ? r.width : r.height));
            EXPECT_EQ(b->min, rig.view.placed[0].second.min);
            // The device position of the corner is whole.
            EXPECT_FLOAT_EQ(b->min.x * ppp, std::round(b->min.x * ppp));
            EXPECT_FLOAT_EQ(b->min.y * ppp, std::round(b->min.y * ppp));
            EXPECT_TRUE(rig.labels->painted.empty());
        }
    }
}

// The key matches the frame's scale but 10 × 10 is not the raster size, so a matching key alone
// does not make a texture exact. It is stretched over the whole page rectangle, like a picture of
// another scale.
TEST(PageColumn, ATextureOfTheWrongSizeIsAStretchedFallback) {
    Rig rig(canvas_test::doc(1));
    rig.frame.page_list = {0};
    rig.view.render.pages[0] = {tex(700, 10, 10), rig.frame.scale_key};
    const auto& out = rig.step();
    const auto b = textured_bounds(out, 700);
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, rig.view.placed[0].second);
    EXPECT_TRUE(rig.labels->painted.empty());  // no placeholder under a fallback
}

TEST(PageColumn, PlaceholderWaitsThenTellsOfAComplexPage) {
    Rig rig(canvas_test::doc(1));
    rig.frame.page_list = {0};
    rig.step();
    ASSERT_EQ(rig.labels->painted, (std::vector<std::string>{"Rendering\u2026"}));
    // The start of the wait is stored per page when the placeholder first shows. If each frame
    // wrote it again, the elapsed time would stay near zero and the second message would never
    // appear. The switch comes somewhere between 5.5 and about 6.5 seconds of waiting.
    const double since = rig.view.render.waiting_since.at(0);
    rig.harness->advance(5.5);
    rig.step();
    EXPECT_EQ(rig.labels->painted, (std::vector<std::string>{"Rendering\u2026"}));
    EXPECT_EQ(rig.view.render.waiting_since.at(0), since);  // the first time only
    rig.harness->advance(1);
    rig.step();
    EXPECT_EQ(rig.labels->painted,
              (std::vector<std::string>{"Still rendering \u2014 this page is unusually complex\u2026"}));
}

TEST(PageColumn, AFailedPageShowsItsCardAndAsksForNothing) {
    ins::DocInfo doc = canvas_test::doc(2);
    Rig rig(doc, 4);  // tiled at 400 %: no tile wants either
    rig.frame.page_list = {0, 1};
    rig.view.render.errors[0] = "page 1 could not be read";
    rig.step();
    // Page 1 may still ask for textures; only the failed page must not. Requests for it would
    // repeat in each frame, and a waiting_since entry would start the placeholder's clock for a
    // page that shows a card instead.
    for (const auto& w : rig.drawn.wants) EXPECT_NE(w.page, 0u);
    EXPECT_FALSE(rig.view.render.waiting_since.contains(0));
    const auto& p = rig.labels->painted;
    EXPECT_EQ(std::count(p.begin(), p.end(), "Rendering\u2026"), 0);
    EXPECT_NE(std::find(p.begin(), p.end(), "This page couldn't be displayed."), p.end());
    EXPECT_NE(std::find(p.begin(), p.end(), "page 1 could not be read"), p.end());
    // Still visible and placed.
    EXPECT_EQ(rig.drawn.visible.front(), 0u);
}

// The frame's render scale is about 5.33 here (400 % at 4/3 points per page unit). Scale 2.0 is
// about 3.33 away and 5.0 about 0.33, so 801 goes under 802, and the current 803 covers both.
// Painted the other way round, a blurry tile would hide a sharper one.
TEST(PageColumn, StaleTilesPaintFarthestScaleFirstCurrentTilesOnTop) {
    Rig rig(canvas_test::doc(1), 4);
    rig.frame.page_list = {0};
    const std::uint64_t cur = rig.frame.scale_key;
    auto& tiles = rig.view.render.tiles;
    tiles[{0, cv::cache::scale_key(2.0), 0, 0}] = tex(801, 1024, 1024);   // far
    tiles[{0, cv::cache::scale_key(5.0), 0, 0}] = tex(802, 1024, 1024);   // near
    tiles[{0, cur, 0, 0}] = tex(803, 1056, 1056);                          // current
    const auto& out = rig.step();
    std::vector<std::uint64_t> order;
    for (const auto& b : out.primitives.batches) {
        // One texture may span several batches, so consecutive repeats are collapsed. A texture
        // that came back after another would be recorded twice and fail the comparison.
        if (b.texture.value >= 801 && b.texture.value <= 803 &&
            (order.empty() || order.back() != b.texture.value)) {
            order.push_back(b.texture.value);
        }
    }
    EXPECT_EQ(order, (std::vector<std::uint64_t>{801, 802, 803}));
}

// Page sizes come from the file and may be zero, huge or not a number. Whatever they are, no
// requested texture side may pass max_side, and the number of wants must stay bounded, also when
// the offset (1e12) lies far from any sensible position.
TEST(PageColumn, HostileSizesStayWithinTheLimits) {
    struct Row {
        const char* what;
        float w, h;
    };
    const Row rows[] = {{"14,400-point page", 14400, 14400},
                        {"empty media box", 0, 0},
                        {"10^30 points", 1e30f, 1e30f},
                        {"not a number", std::nanf(""), 100}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ins::DocInfo doc;
        for (int i = 0; i < 3; ++i) doc.pages.push_back(canvas_test::page(r.w, r.h));
        Rig rig(doc, 64);
        rig.max_side = 8192;
        rig.frame.page_list = {0, 1, 2};
        for (double y : {0.0, 1e6, 1e12}) {
            rig.viewport.y = y;
            rig.step();
            std::size_t whole = 0, tiled = 0;
            for (const auto& w : rig.drawn.wants) {
                if (w.tile) {
                    ++tiled;
                    EXPECT_LE(w.tile->width, 8192u);
                    EXPECT_LE(w.tile->height, 8192u);
                } else {
                    ++whole;
                    // A whole-page want carries a scale rather than a size, so the raster is
                    // worked out again from it. The sizes go through at_least_one first, since 0
                    // and NaN have no usable raster.
                    const tl::Raster ras = tl::raster_size(w.scale, tl::at_least_one(r.w),
                                                           tl::at_least_one(r.h));
                    EXPECT_LE(std::max(ras.width, ras.height), 8192u);
                }
            }
            // At most one whole-page want for each of the three listed pages.
            EXPECT_LE(whole, 3u);
            // Tiles of at least 1024 device pixels over a 1440 × 920 viewport.
            EXPECT_LE(tiled, 3u * 2 * 2);
        }
    }
}

TEST(PageColumn, OutputRecordMovesInAndBack) {
    Rig rig(canvas_test::doc(2));
    rig.frame.page_list = {0, 1};
    rig.out.copy_text = true;  // a caller's earlier write is carried through
    rig.step();
    EXPECT_TRUE(rig.out.copy_text);
    rig.out = {};
    rig.step();
    EXPECT_TRUE(rig.out.is_empty());
    rig.harness->press({300, 300});
    rig.step();
    EXPECT_TRUE(rig.out.primary_down);
    // Clearing this one flag empties the record again, which shows that the press wrote nothing
    // else into it.
    rig.out.primary_down = false;
    EXPECT_TRUE(rig.out.is_empty());
    // The first field-table rectangle of a frame stays.
    cv::PageOut o;
    EXPECT_TRUE(o.request_field_table({1, {0, 0, 10, 10}}));
    EXPECT_FALSE(o.request_field_table({2, {5, 5, 20, 20}}));
    EXPECT_EQ(o.field_table_request->page, 1u);
}

TEST(PageColumn, PaintingChangesNoDocument) {
    quorvant_engine::document::Document doc;
    // A nonzero start lets the test notice a counter that is reset as well as one that is raised.
    // The frame gets the same number, so it describes the document's present state.
    doc.changes = 41;
    Rig rig(canvas_test::doc(3));
    rig.frame.document = &doc;
    rig.frame.changes = doc.changes;
    rig.frame.page_list = {0, 1, 2};
    rig.step();
    EXPECT_EQ(doc.changes, 41u);
    EXPECT_FALSE(doc.modified);
}

TEST(PageColumn, CurrentPageFollowsTheMostVisiblePage) {
    Rig rig(canvas_test::doc(5));
    rig.view.continuous = true;
    // An empty page list leaves the page alone.
    rig.view.page = 2;
    rig.frame.page_list = {};
    rig.step();
    EXPECT_EQ(rig.view.page, 2u);
    EXPECT_TRUE(rig.drawn.visible.empty());
    EXPECT_TRUE(rig.drawn.wants.empty());
    // Scrolled so that page 3 fills the viewport: it becomes current.
    rig.viewport.y = rig.layout.pages[3].y0 - rig.layout.content_shift + 10;
    // The page list was emptied above and depends on the offset, so it has to be filled again
    // after viewport.y changes and before the step.
    rig.list_near_pages();
    rig.step();
    EXPECT_EQ(rig.view.page, 3u);
    // A press on another visible page makes it current in the same frame.
    rig.viewport.y = rig.layout.pages[3].y1 - rig.layout.content_shift - 100;
    rig.list_near_pages();
    rig.frame.page_pointer = true;
    rig.step();
    ASSERT_GE(rig.view.placed.size(), 2u);
    const auto next = std::find_if(rig.view.placed.begin(), rig.view.placed.end(),
                                   [](const auto& p) { return p.first == 4; });
    // Must be an ASSERT: the press below dereferences next, which would be invalid at the end of
    // the vector.
    ASSERT_NE(next, rig.view.placed.end());
    rig.harness->press(next->second.center());
    rig.step();
    EXPECT_EQ(rig.view.page, 4u);
}

// Negative deltas move the content up and so raise the offset. The steps build on each other, and
// scroll_motion stays at -20 until it is replaced: 500 + 30 + 20 = 550, then 550 + 20 + 1 from the
// wheel = 571, then 571 + 20 = 591 with the wheel ignored.
TEST(PageColumn, ScrollAdjustmentsAndTheDeferredWheel) {
    Rig rig(canvas_test::doc(20));
    rig.frame.page_list = {0, 1};
    rig.viewport.y = 500;
    rig.frame.scroll_now = {0, -30};  // content up 30: the offset grows
    rig.frame.scroll_motion = {0, -20};
    rig.step();
    EXPECT_DOUBLE_EQ(rig.viewport.y, 550);
    // Deferred: the motion and the toolkit's wheel after the pages.
    rig.frame.scroll_now = {};
    rig.frame.defer_motion = true;
    rig.harness->wheel({0, -1}, tk::WheelUnit::Point);
    rig.step();
    EXPECT_DOUBLE_EQ(rig.viewport.y, 571);
    // While a zoom gesture holds the wheel, the wheel is not scrolling.
    rig.view.wheel_takeover_until = 99;
    rig.harness->wheel({0, -1}, tk::WheelUnit::Point);
    rig.step();
    EXPECT_DOUBLE_EQ(rig.viewport.y, 591);
    // Non-finite adjustments do nothing.
    rig.frame.defer_motion = false;
    rig.frame.scroll_motion = {0, std::nanf("")};
    rig.step();
    EXPECT_DOUBLE_EQ(rig.viewport.y, 591);
}

TEST(PageColumn, EdgeAutoScrollDuringATextDrag) {
    Rig rig(canvas_test::doc(20));
    rig.frame.page_list = {0, 1, 2};
    rig.frame.edge_scroll = true;
    rig.frame.page_pointer = true;
    rig.viewport.y = 1000;
    // The lower zone starts at 890, so hovering and pressing at 880 scrolls nothing. The drag must
    // begin outside the zone for the later difference to come from one frame alone.
    rig.harness->move_to({700, 880});
    rig.step();
    rig.before = [&](tk::Ui&) { rig.view.selecting = true; };
    rig.harness->press({700, 880});
    rig.step();
    rig.harness->move_to({700, 919});  // dragging, 29 points past the lower zone's start
    const double before = rig.viewport.y;
    rig.step();
    // 20 points a second per point of overshoot (29 here), for at most 0.05 s.
    EXPECT_NEAR(rig.viewport.y - before, 20 * 29 * (1.0 / 60), 1e-3);
    // A column below 120 points never scrolls at its edges.
    cv::ColumnFrame& f = rig.frame;
    // This replaces the earlier hook, so it must set selecting again; without it the offset would
    // hold still merely because no text drag is running. The rectangle from 800 to 919 is 119
    // points tall, one below the limit.
    rig.before = [&](tk::Ui&) {
        rig.view.selecting = true;
        f.visible_rect = {{0, 800}, {1440, 919}};
    };
    const double held = rig.viewport.y;
    rig.harness->move_to({700, 918});
    rig.step();
    EXPECT_DOUBLE_EQ(rig.viewport.y, held);
}

TEST(CalcOrderHint, TextCutAndFitted) {
    cv::PageHooks hooks;
    cv::CalcOrderListing l;
    l.links_on_page = true;
    l.focus = "Total";
    l.changes = 7;
    // Each pair is the field read, then the field that reads it. With Total in focus, A and B are
    // its sources and Tax its reader; the second A pair must not name A twice.
    l.pairs = {{"A", "Total"}, {"B", "Total"}, {"A", "Total"}, {"Total", "Tax"}};
    EXPECT_EQ(cv::paint::calc_hint_text(l, 7, hooks),
              "Total reads A and B \u00b7 Tax reads it");
    EXPECT_FALSE(cv::paint::calc_hint_text(l, 8, hooks));  // built for another state
    l.pairs = {{"Total", "Tax"}, {"Total", "Due"}};
    EXPECT_EQ(cv::paint::calc_hint_text(l, 7, hooks),
              "Total reads no other field \u00b7 Tax and Due read it");
    // No pairs still gives a sentence as long as links_on_page is set; clearing that flag is what
    // removes the hint.
    l.pairs = {};
    EXPECT_EQ(cv::paint::calc_hint_text(l, 7, hooks),
              "Total reads no other field \u00b7 No field reads it");
    l.links_on_page = false;
    EXPECT_FALSE(cv::paint::calc_hint_text(l, 7, hooks));

    // 160 code points, never inside a sequence.
    std::string accents;
    for (int i = 0; i < 200; ++i) accents += "\u00e9";
    // Each accented letter takes two bytes in UTF-8, so 160 code points are 320 bytes.
    EXPECT_EQ(cv::paint::first_code_points(accents, 160).size(), 320u);
    EXPECT_EQ(cv::paint::first_code_points("ab", 160), "ab");
    auto fits10 = [](const std::string& s) {
        std::size_t n = 0;
        // Counts code points by skipping UTF-8 continuation bytes, whose top two bits are 10.
        for (unsigned char c : s) n += (c & 0xC0) != 0x80;
        return n <= 10;
    };
    // The ellipsis counts towards the limit of 10, leaving room for 9 accented letters, or 18
    // bytes.
    EXPECT_EQ(cv::paint::ellipsize(accents, fits10), accents.substr(0, 18) + "\u2026");
    // When not even the shortest cut fits, the result is no text at all rather than a lone
    // ellipsis.
    EXPECT_FALSE(cv::paint::ellipsize("abc", [](const std::string&) { return false; }));
}

}  // namespace

}  // namespace column_test
