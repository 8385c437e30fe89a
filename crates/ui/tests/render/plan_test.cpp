/*
 * Checks how plan_renders turns the state of a view into an ordered list of render requests, and
 * which cached tiles it frees on the way. Each planning test fills a RenderCache and a PlanInput,
 * plans against a FakeSink and reads the outcome from the cache and the return value. Cache and
 * input must agree on page count and scale, so both builders are given the same values. Several
 * tests plan the same cache again after changing one input, which relies on each call replacing
 * the previous plan. The settle timer is tested by itself at the end.
 */
#include "fakes.hpp"

#include <gtest/gtest.h>
#include <quorvant_ui/canvas/render_plan.hpp>

namespace plan_test {

namespace {

using namespace qv_render_test;
using quorvant_render::raster::RequestKind;

RenderCache cache_of(std::uint32_t pages, std::uint32_t current, float s) {
    RenderCache c;
    c.page_count = pages;
    c.page = current;
    c.scale_key = scale_key(s);
    return c;
}

PlanInput input_of(std::uint32_t pages, float s) {
    PlanInput in;
    in.scale = s;
    // All pages are 612 × 792, so the longer side that the reduced-scale expectations divide by is
    // 792.
    in.page_sizes.assign(pages, {612.0f, 792.0f});
    in.hand_tool = true; // no text requests unless a case asks for them
    return in;
}

// One entry per request, not per page: a page wanted whole and as two tiles is listed three times.
std::vector<std::uint32_t> planned_pages(const RenderCache& c) {
    std::vector<std::uint32_t> v;
    for (const auto& q : c.planned)
        v.push_back(q.page_index);
    return v;
}

TEST(Plan, PrefetchesNeighboursInOrder) {
    struct Case {
        const char* what;
        bool continuous, two_up;
        std::vector<std::uint32_t> row;
        std::vector<std::uint32_t> errors;
        std::vector<std::uint32_t> expect; // prefetched pages, in planned order after the row
    } cases[] = {
        {"single", false, false, {4}, {}, {5, 3}},
        {"two-up", false, true, {4, 5}, {}, {6, 7, 2, 3}},
        {"continuous", true, false, {4}, {}, {}},
        {"first page", false, true, {0, 1}, {}, {2, 3}},
        {"last page", false, false, {9}, {}, {8}},
        {"error skipped", false, false, {4}, {5}, {3}},
    };
    for (const auto& k : cases) {
        FakeSink sink;
        // The first page of the row is the current page, from which the neighbour distances are
        // measured.
        auto c = cache_of(10, k.row.front(), 1.0f);
        for (auto e : k.errors)
            c.errors[e] = "x";
        auto in = input_of(10, 1.0f);
        in.continuous = k.continuous;
        in.two_up = k.two_up;
        in.shown_row = k.row;
        in.visible = k.row;
        // Only the row itself is asked for here; whatever else turns up in the plan was added by
        // the prefetch.
        for (auto p : k.row)
            in.wanted.push_back(Wanted{p, 1.0f, c.scale_key, std::nullopt});
        plan_renders(c, in, sink);
        auto got = planned_pages(c);
        std::vector<std::uint32_t> want = k.row;
        want.insert(want.end(), k.expect.begin(), k.expect.end());
        // Neighbours sort by distance to the current page; same distance keeps candidate order.
        std::vector<std::uint32_t> sorted_expect = want;
        // The row keeps its place at the front and only the pages after it are sorted. For
        // "two-up" the current page is 4, so the candidates 6, 7, 2, 3 lie at distances 2, 3, 2, 1
        // and the plan reads 4, 5, 3, 6, 2, 7.
        std::stable_sort(sorted_expect.begin() + std::ptrdiff_t(k.row.size()), sorted_expect.end(),
                         [&](auto a, auto b) {
                             auto d = [&](std::uint32_t p) {
                                 // The page numbers are unsigned, so the smaller is taken from the
                                 // larger; a plain difference would wrap for pages before the
                                 // current one.
                                 return p > c.page ? p - c.page : c.page - p;
                             };
                             return d(a) < d(b);
                         });
        EXPECT_EQ(got, sorted_expect) << k.what;
        for (const auto& q : c.planned)
            EXPECT_FALSE(q.image_option) << k.what; // all at the current scale
    }
}

TEST(Plan, LargeNeighbourIsPrefetchedReduced) {
    FakeSink sink;
    const float s = 8.0f; // 792 × 8 = 6336 px > 4096
    auto c = cache_of(10, 4, s);
    auto in = input_of(10, s);
    in.continuous = false;
    in.shown_row = {4};
    in.visible = {4};
    plan_renders(c, in, sink);
    // `wanted` is empty, so the two requests are the neighbours of page 4 alone.
    ASSERT_EQ(c.planned.size(), 2u);
    // The reduced picture has a longer side of 2048 px: the scale is about 2.59 instead of 8, and
    // the key must belong to that reduced scale.
    EXPECT_FLOAT_EQ(c.planned[0].scale, 2048.0f / 792.0f);
    EXPECT_EQ(c.planned[0].scale_key, scale_key(2048.0f / 792.0f));
    EXPECT_TRUE(c.planned[0].image_option);
    in.max_texture_side = 1024; // a small GPU limit reduces further
    plan_renders(c, in, sink);
    EXPECT_FLOAT_EQ(c.planned[0].scale, 1024.0f / 792.0f);
}

TEST(Plan, OrdersVisibleNearWholeBeforeTilesAndTextLast) {
    FakeSink sink;
    auto c = cache_of(20, 5, 1.0f);
    auto in = input_of(20, 1.0f);
    in.hand_tool = false;
    const auto k = c.scale_key;
    in.visible = {5, 6};
    // Listed out of order on purpose. The plan puts page 5 first with its whole picture and then
    // its tiles, then page 6 the same way, then page 9, which is not visible.
    in.wanted = {{9, 1.0f, k, std::nullopt},     {6, 1.0f, k, Tile{0, 0, 8, 8}},
                 {6, 1.0f, k, std::nullopt},     {5, 1.0f, k, Tile{8, 0, 8, 8}},
                 {5, 1.0f, k, Tile{0, 0, 8, 8}}, {5, 1.0f, k, std::nullopt}};
    // A null layer still counts as an entry, so page 6 gets no text request and only page 5 does.
    c.text_layers[6] = nullptr;
    plan_renders(c, in, sink);
    ASSERT_EQ(c.planned.size(), 7u);
    EXPECT_EQ(planned_pages(c), (std::vector<std::uint32_t>{5, 5, 5, 6, 6, 9, 5}));
    EXPECT_FALSE(c.planned[0].tile);
    EXPECT_EQ(c.planned[1].tile->x, 8u); // equal ranks keep their order
    EXPECT_EQ(c.planned[6].kind, RequestKind::Text);
    EXPECT_EQ(c.planned[6].scale_key, kTextKey);
    EXPECT_EQ(c.visible_pages, (std::set<std::uint32_t>{5, 6}));
}

TEST(Plan, TextForFindWrapsFromCurrentPageEvenWithHandTool) {
    FakeSink sink;
    auto c = cache_of(6, 4, 1.0f);
    // Page 1 failed and page 5 has an entry, so neither may be asked for again.
    c.text_failed = {1};
    c.text_layers[5] = nullptr;
    auto in = input_of(6, 1.0f);
    in.visible = {4};
    in.find_query = "  ";
    plan_renders(c, in, sink);
    EXPECT_TRUE(c.planned.empty()); // hand tool, blank query
    in.find_query = " word ";
    plan_renders(c, in, sink);
    // Starting at 4, the search passes over 5, wraps to 0, passes over 1 and ends with 2 and 3.
    EXPECT_EQ(planned_pages(c), (std::vector<std::uint32_t>{4, 0, 2, 3}));
    in.hand_tool = false;
    in.visible = {2, 3};
    plan_renders(c, in, sink);
    // Without the hand tool the visible pages 2 and 3 come first; the find order follows and does
    // not repeat them.
    EXPECT_EQ(planned_pages(c), (std::vector<std::uint32_t>{2, 3, 4, 0}));
}

TEST(Plan, TrimsTilesByDistanceAndOldScaleLimits) {
    FakeSink sink;
    const float s = 2.0f;
    auto c = cache_of(20, 4, s);
    auto tex = [&](std::uint32_t side) {
        return Texture{sink.upload("t", side, side, {}), side, side};
    };
    c.tiles[TileKey{7, c.scale_key, 0, 0}] = tex(16); // current scale, too far
    c.tiles[TileKey{6, c.scale_key, 0, 0}] = tex(16); // current scale, near: stays
    c.tiles[TileKey{3, 65536, 0, 0}] = tex(16);       // old scale, neither tiled nor shown
    // 70 old-scale tiles on visible page 5 at keys ever farther from the current scale.
    for (std::uint32_t i = 0; i < 70; ++i)
        c.tiles[TileKey{5, 131072 + 1000 * std::uint64_t(i + 1), 0, 0}] = tex(16);
    auto in = input_of(20, s);
    in.visible = {4, 5};
    plan_renders(c, in, sink);
    EXPECT_FALSE(c.tiles.contains(TileKey{7, c.scale_key, 0, 0}));
    EXPECT_TRUE(c.tiles.contains(TileKey{6, c.scale_key, 0, 0}));
    EXPECT_FALSE(c.tiles.contains(TileKey{3, 65536, 0, 0}));
    // The 64 tiles whose keys are nearest to the current 131072 stay, from 132072 up to 195072;
    // the six farther ones go.
    for (std::uint32_t i = 0; i < 70; ++i)
        EXPECT_EQ(c.tiles.contains(TileKey{5, 131072 + 1000 * std::uint64_t(i + 1), 0, 0}), i < 64)
            << i;
    // Each tile dropped from the cache must also have been freed in the sink, or its texture would
    // leak.
    EXPECT_EQ(sink.live.size(), c.tiles.size());

    // The byte limit: a big tile that does not fit is freed, a later small one still stays.
    RenderCache b = cache_of(20, 4, s);
    // No pixels are uploaded: the limit has to be worked out from width and height, and the test
    // need not allocate 64 MiB blocks.
    auto add = [&](std::uint64_t key, std::uint32_t w, std::uint32_t h) {
        b.tiles[TileKey{4, key, 0, 0}] = Texture{sink.upload("t", w, h, {}), w, h};
    };
    add(131073, 4096, 4096); // 64 MiB
    add(131074, 4096, 4095); // 64 MiB less one row
    add(131075, 4096, 4096); // does not fit any more
    // The row left over is 4096 × 4 = 16 KiB and this tile takes 16 × 16 × 4 = 1 KiB. Trimming
    // must therefore pass over a tile that is too big and go on, not stop there.
    add(131076, 16, 16);     // fits in the row left over
    plan_renders(b, in, sink);
    EXPECT_TRUE(b.tiles.contains(TileKey{4, 131073, 0, 0}));
    EXPECT_TRUE(b.tiles.contains(TileKey{4, 131074, 0, 0}));
    EXPECT_FALSE(b.tiles.contains(TileKey{4, 131075, 0, 0}));
    EXPECT_TRUE(b.tiles.contains(TileKey{4, 131076, 0, 0}));
}

TEST(Plan, SlowPagesWaitWhileSettling) {
    FakeSink sink;
    auto c = cache_of(10, 2, 1.0f);
    const auto k = c.scale_key;
    c.slow_pages = {2};
    // Key 32768 is not the current 65536, so page 2 has something to show but still needs a sharp
    // render.
    c.pages[2] = PageTex{Texture{1, 8, 8}, 32768}; // an older picture is on screen
    auto in = input_of(10, 1.0f);
    in.visible = {2, 3};
    in.wanted = {
        {2, 1.0f, k, std::nullopt}, {2, 1.0f, k, Tile{0, 0, 8, 8}}, {3, 1.0f, k, std::nullopt}};
    in.settling = true;
    // True reports that requests were held back: both the whole picture and the tile of page 2 are
    // missing from the plan, while page 3 is not slow and goes ahead.
    EXPECT_TRUE(plan_renders(c, in, sink)) << "the frame after the settle time has work";
    EXPECT_EQ(planned_pages(c), (std::vector<std::uint32_t>{3}));
    in.settling = false;
    EXPECT_FALSE(plan_renders(c, in, sink));
    EXPECT_EQ(planned_pages(c), (std::vector<std::uint32_t>{2, 2, 3}));
    // Settling with the slow page already sharp, or no slow page wanted, holds nothing back:
    // no frame is needed after it.
    in.settling = true;
    // Both the page and its tile must be at the current key; either one missing would still be
    // held back and make the result true.
    c.pages[2].key = k;
    c.tiles[TileKey{2, k, 0, 0}] = Texture{2, 8, 8};
    EXPECT_FALSE(plan_renders(c, in, sink));
    // The tile is still cached, but being marked stale makes it count as work to do.
    c.stale_tiles.insert(TileKey{2, k, 0, 0});
    EXPECT_TRUE(plan_renders(c, in, sink)) << "a stale tile is rendered again once settled";
    // Page 2 is still slow and its tile still stale, but nobody wants it now, so nothing is held
    // back.
    in.wanted = {{3, 1.0f, k, std::nullopt}};
    EXPECT_FALSE(plan_renders(c, in, sink));
}

TEST(Plan, SettleTimesStartOnRealChanges) {
    Settle st;
    // The value returned is a delay in milliseconds that outlasts the settling: at 10.36 s the
    // view is already settled, and a frame 380 ms after the change comes at 10.38 s.
    EXPECT_EQ(st.note_scale(1.0f, 10.0), 380);
    EXPECT_TRUE(st.settling(10.3));
    EXPECT_FALSE(st.settling(10.36));
    // Noting the same scale again returns 0 and starts no new wait.
    EXPECT_EQ(st.note_scale(1.0f, 11.0), 0);
    // A small shift returns 0 as well; the next one is large enough to start a wait, shorter than
    // the one for a scale change.
    EXPECT_EQ(st.note_offset({0.0f, 2.0f}, 11.0), 0);
    EXPECT_EQ(st.note_offset({0.0f, 4.1f}, 11.0), 280);
    EXPECT_TRUE(st.settling(11.2));
    EXPECT_FALSE(st.settling(11.25));
}

} // namespace

}  // namespace plan_test
