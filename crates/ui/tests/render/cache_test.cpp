/*
 * Drives the render cache without a real renderer or GPU. The Receive tests put requests in the
 * cache's render_queue and finished images or errors in a fake pool, then call receive with a fake
 * texture sink and a clock they control. A result counts only if it matches a queued request; it
 * then goes to the map for its kind, subject to size checks and memory budgets. The remaining
 * tests cover the scale keys, the gray conversion, and how changed pages and thumbnail wishes
 * alter the cache's state.
 */
#include "fakes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace cache_test {

namespace {

using namespace qv_render_test;
constexpr std::uint32_t MiB = 1u << 20;

// A key is the scale times 65536, rounded to a whole number, so 0.5 gives 32768. Negative scales
// and NaN give 0, and a value too big for 64 bits gives the largest key instead of overflowing.
TEST(ScaleKey, RoundsHalvesAwayAndSaturates) {
    struct Case {
        double s;
        std::uint64_t key;
    } cases[] = {
        {1.0, 65536},
        {0.5, 32768},
        {1.5 / 65536.0, 2}, // exactly half: away from zero
        {2.5 / 65536.0, 3},
        {0.4 / 65536.0, 0},
        {-3.0, 0},
        {std::nan(""), 0},
        {1e300, std::numeric_limits<std::uint64_t>::max()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scale_key(c.s), c.key) << c.s;
    // The scale is computed in f32 in a fixed order; the key from that f32 widened to double.
    const float s = render_scale(1.5f, 2.0f);
    // Compared exactly, because float products round at every step and another order could give
    // another last bit, and so another key.
    EXPECT_EQ(s, 1.5f * 1.3333334f * 2.0f);
    // With these inputs the scale comes to 4, so the key is 4 * 65536 = 262144.
    EXPECT_EQ(scale_key(s), static_cast<std::uint64_t>(std::llround(double(s) * 65536.0)));
    // A thumbnail key holds the float's own bit pattern, 0x3F800000 for 1.0, beside a flag bit,
    // and not the rounded product that scale_key makes.
    EXPECT_EQ(thumbnail_key(1.0f), kThumbBit | 0x3F800000u);
}

TEST(Grayscale, WeightsPremultipliedPixels) {
    struct Case {
        std::uint8_t in[4];
        std::uint8_t out[4];
    } cases[] = {
        {{200, 100, 50, 255}, {124, 124, 124, 255}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{255, 255, 255, 255}, {255, 255, 255, 255}},
        {{100, 50, 25, 128}, {62, 62, 62, 128}},
        {{10, 0, 0, 10}, {3, 3, 3, 10}},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> px(c.in, c.in + 4);
        grayscale(px);
        EXPECT_EQ(px, std::vector<std::uint8_t>(c.out, c.out + 4)) << int(c.in[0]);
    }
}

// Queues `n` whole-page results of `bytes` each on distinct pages, all wanted.
void queue_results(RenderCache& c, FakePool& pool, int n, std::uint32_t bytes) {
    for (int i = 0; i < n; ++i) {
        auto q = page_req(static_cast<std::uint32_t>(i));
        c.render_queue.push_back(q);
        // Marked visible so that the page budget can't drop any, which would upset the counts.
        c.visible_pages.insert(static_cast<std::uint32_t>(i));
        // Four bytes a pixel and 256 rows: 1 MiB gives a width of 1024, and 6 MiB a width of 6144.
        pool.ready.push_back(image(q, bytes / 4 / 256, 256));
    }
}

// One call to receive ends at whichever limit it meets first. Eight results is the most it takes.
// With 6 MiB images it goes on after 12 MiB and stops after 18. An inline pool gives one result
// per call, and 4 ms on the clock also end it after the first. Time running backwards counts as no
// time passed, so the count limit decides again.
TEST(Receive, StopsAtCountBytesTimeAndInline) {
    struct Case {
        const char* what;
        int results;
        std::uint32_t bytes;
        bool inline_mode;
        std::int64_t clock_step_ns;
        std::size_t taken;
    } cases[] = {
        {"nine of 1 MiB", 9, 1 * MiB, false, 0, 8},
        {"four of 6 MiB", 4, 6 * MiB, false, 0, 3},
        {"inline pool", 5, 1 * MiB, true, 0, 1},
        {"4 ms passed", 5, 1 * MiB, false, 4000000, 1},
        {"clock going back", 9, 1 * MiB, false, -1000000000, 8},
    };
    for (const auto& k : cases) {
        RenderCache c;
        FakeSink sink;
        FakePool pool;
        pool.inline_mode = k.inline_mode;
        queue_results(c, pool, k.results, k.bytes);
        StepClock clock{std::chrono::nanoseconds{0}, std::chrono::nanoseconds{k.clock_step_ns}};
        c.receive(sink, pool, std::ref(clock));
        EXPECT_EQ(c.pages.size(), k.taken) << k.what;
        // What was not taken must still wait in the pool for the next call, not be lost.
        EXPECT_EQ(pool.ready.size(), std::size_t(k.results) - k.taken) << k.what;
    }
}

// A result has to match a queued request in page, key, float scale and tile. Each image here
// misses in one of these ways and must leave no texture and ask for no repaint.
TEST(Receive, StaleResultChangesNothingButCountsAsOne) {
    RenderCache c;
    FakeSink sink;
    FakePool pool;
    c.render_queue.push_back(page_req(1, 65536, 1.0f));
    pool.ready.push_back(image(page_req(1, 65536, 1.0001f), 4, 4)); // other float scale
    pool.ready.push_back(image(page_req(1, 98304, 1.0f), 4, 4));    // other key
    // The request is queued and returned unchanged, with 0 as its key. It still fails to match,
    // because NaN is not equal to itself.
    auto nan = page_req(2, 0, std::nanf(""));
    c.render_queue.push_back(nan);
    pool.ready.push_back(image(nan, 4, 4)); // NaN never matches
    auto tiled = page_req(1, 65536, 1.0f);
    tiled.tile = Tile{0, 0, 4, 4};
    pool.ready.push_back(image(tiled, 4, 4)); // a tile is not the whole page
    // Page 9 was never queued. With the four results above this makes nine, one more than a call
    // takes, so the one left over shows that dropped results use up the count too.
    for (int i = 0; i < 5; ++i)
        pool.ready.push_back(image(page_req(9), 4, 4));
    StepClock clock;
    c.receive(sink, pool, std::ref(clock));
    EXPECT_TRUE(c.pages.empty());
    EXPECT_TRUE(c.tiles.empty());
    EXPECT_TRUE(sink.live.empty());
    EXPECT_EQ(sink.repaints, 0);
    EXPECT_EQ(pool.ready.size(), 1u); // eight results were taken, all dropped
}

// Shows the order of the checks. A bad size ends the matter before the page can be marked slow,
// even at 900 ms, but a wrong pixel count is noticed after the marking, so 600 ms still counts.
// The quick row at 499 ms stays unmarked.
TEST(Receive, DropsBadImagesButStillMarksSlowRenders) {
    struct Case {
        const char* what;
        std::uint32_t w, h;
        std::int64_t pixel_delta;
        std::uint64_t ms;
        bool stored, slow;
    } cases[] = {
        {"width 0", 0, 10, 0, 900, false, false},
        {"side over the GPU limit", 8193, 1, 0, 900, false, false},
        {"pixels do not match", 10, 10, -4, 600, false, true},
        {"normal and slow", 10, 10, 0, 600, true, true},
        {"normal and quick", 10, 10, 0, 499, true, false},
    };
    for (const auto& k : cases) {
        RenderCache c;
        FakeSink sink;
        FakePool pool;
        auto q = page_req(3);
        c.render_queue.push_back(q);
        auto r = image(q, k.w, k.h, k.ms);
        // 10 by 10 pixels need 400 bytes; the delta of -4 leaves 396, one pixel short. The sum is
        // done in signed numbers because the delta can be negative.
        r.pixels.resize(static_cast<std::size_t>(std::int64_t(r.pixels.size()) + k.pixel_delta));
        pool.ready.push_back(std::move(r));
        StepClock clock;
        c.receive(sink, pool, std::ref(clock));
        EXPECT_EQ(c.pages.contains(3), k.stored) << k.what;
        EXPECT_EQ(c.slow_pages.contains(3), k.slow) << k.what;
    }
}

// The time a render took is noted even if its image is then thrown away for lack of room, so the
// knowledge that the page is slow is not lost.
TEST(Receive, SlowRenderDroppedByBudgetStillMarksPage) {
    RenderCache c;
    FakeSink sink;
    FakePool pool;
    auto q = page_req(0, kThumbBit | 1);
    c.render_queue.push_back(q);
    pool.ready.push_back(image(q, 4096, 2048, 600)); // 32 MiB thumbnail: over 24 MiB
    StepClock clock;
    c.receive(sink, pool, std::ref(clock));
    EXPECT_TRUE(c.thumbs.empty());
    EXPECT_TRUE(c.slow_pages.contains(0));
}

TEST(Receive, PageBudgetEvictsFarthestHiddenPagesAndKeepsVisibleOnes) {
    RenderCache c;
    FakeSink sink;
    FakePool pool;
    c.page = 10;
    // 30 pages of 4 MiB (all but page 11): 120 MiB held. Page 0 is visible and far.
    for (std::uint32_t p = 0; p <= 30; ++p)
        if (p != 11)
            c.pages[p] = PageTex{Texture{sink.upload("p", 1024, 1024, {}), 1024, 1024}, 65536};
    // Page 0 is ten pages from the current one and would be open to eviction if it were hidden.
    c.visible_pages = {0, 10};
    auto q = page_req(11);
    c.render_queue.push_back(q);
    // Both results match the one queue entry, so an entry is not used up by its first result
    // within a call. The second replaces 8 MiB with 16, giving 120 + 16 = 136 MiB; two pages of 4
    // MiB must go, and 30 and 29 are the farthest from page 10.
    pool.ready.push_back(image(q, 2048, 1024)); // 8 MiB: exactly 128 MiB, nothing evicted
    pool.ready.push_back(image(q, 2048, 2048)); // replaces it: 16 MiB needs two evictions
    StepClock clock;
    c.receive(sink, pool, std::ref(clock));
    EXPECT_TRUE(c.pages.contains(11));
    EXPECT_TRUE(c.pages.contains(0));
    EXPECT_FALSE(c.pages.contains(30));
    EXPECT_FALSE(c.pages.contains(29));
    EXPECT_TRUE(c.pages.contains(28));
    EXPECT_LE(c.raster_memory().page_bytes, kPageBudget);
    // Equal counts show that the replaced and evicted textures were freed in the sink too, not
    // just dropped from the map.
    EXPECT_EQ(sink.live.size(), c.pages.size());

    // Every page visible: nothing can be evicted, yet a visible page is stored over budget,
    // while a hidden one is dropped.
    c.visible_pages.clear();
    // The cache now holds 28 pages of 4 MiB and one of 16, exactly 128 MiB, and none of them may
    // be evicted.
    for (const auto& [p, t] : c.pages)
        c.visible_pages.insert(p);
    c.visible_pages.insert(40);
    auto v = page_req(40);
    auto h = page_req(41);
    c.render_queue = {v, h};
    pool.ready.push_back(image(h, 2048, 2048));
    pool.ready.push_back(image(v, 2048, 2048));
    c.receive(sink, pool, std::ref(clock));
    EXPECT_TRUE(c.pages.contains(40));
    EXPECT_FALSE(c.pages.contains(41));
    EXPECT_GT(c.raster_memory().page_bytes, kPageBudget);
}

TEST(Receive, TileBudgetHasVisibleExceptionAndResultsReachTheirMaps) {
    RenderCache c;
    FakeSink sink;
    FakePool pool;
    for (std::uint32_t i = 0; i < 8; ++i) // 8 × 16 MiB = 128 MiB of tiles
        c.tiles[TileKey{1, 65536, i, 0}] = Texture{sink.upload("t", 2048, 2048, {}), 2048, 2048};
    // The tiles already fill their budget, so only the tile of the visible page 2 may still be
    // stored; the one of page 3 is dropped.
    c.visible_pages = {2};
    auto hidden = tile_req(3, 65536, 0, 0, 16);
    auto shown = tile_req(2, 65536, 0, 0, 16);
    auto text_fail = RenderRequest{};
    text_fail.page_index = 5;
    text_fail.kind = quorvant_render::raster::RequestKind::Text;
    text_fail.scale_key = kTextKey;
    auto err = page_req(6);
    // The key carries flags beside its number: the print flag leads the image to print_previews,
    // the gray flag has its pixels converted, and just the 42 is kept with the texture.
    auto print = page_req(7, kPrintBit | kGrayBit | 42);
    c.render_queue = {hidden, shown, text_fail, err, print};
    pool.ready.push_back(image(hidden, 16, 16));
    pool.ready.push_back(image(shown, 16, 16));
    RenderedPage t;
    t.request = text_fail;
    t.error = "no text";
    pool.ready.push_back(t);
    RenderedPage e;
    e.request = err;
    e.error = "broken";
    pool.ready.push_back(e);
    auto pr = image(print, 1, 1);
    pr.pixels = {200, 100, 50, 255};
    pool.ready.push_back(pr);
    StepClock clock;
    c.receive(sink, pool, std::ref(clock));
    EXPECT_FALSE(c.tiles.contains(TileKey{3, 65536, 0, 0}));
    EXPECT_TRUE(c.tiles.contains(TileKey{2, 65536, 0, 0}));
    EXPECT_TRUE(c.text_failed.contains(5));
    // The failed text of page 5 is kept apart in text_failed and must not show up among the page
    // errors.
    EXPECT_EQ(c.page_errors(), (std::vector<std::pair<std::uint32_t, std::string>>{{6, "broken"}}));
    ASSERT_TRUE(c.print_previews.contains(7));
    EXPECT_EQ(c.print_previews[7].first, 42u);
    EXPECT_EQ(sink.live.at(c.print_previews[7].second.id).px,
              (std::vector<std::uint8_t>{124, 124, 124, 255}));
    EXPECT_EQ(sink.live.at(c.print_previews[7].second.id).name, "print-0-7");
    // One for each of the five wanted results, including the two failures and the tile that was
    // dropped for lack of room.
    EXPECT_EQ(sink.repaints, 5);
}

TEST(PageChanged, KeepsCurrentScaleTilesAsStaleAndDropsTheRest) {
    RenderCache c;
    FakeSink sink;
    c.scale_key = 131072;
    // Four tiles of page 3, two at an older scale and two at the current one. Only the current
    // pair is worth showing until new ones arrive.
    for (std::uint64_t key : {98304u, 131072u})
        for (std::uint32_t x : {0u, 256u})
            c.tiles[TileKey{3, key, x, 0}] = Texture{sink.upload("t", 256, 256, {}), 256, 256};
    c.tiles[TileKey{4, 98304, 0, 0}] = Texture{sink.upload("t", 256, 256, {}), 256, 256};
    c.pages[3] = PageTex{Texture{sink.upload("p", 8, 8, {}), 8, 8}, 131072};
    c.errors[3] = "old";
    c.slow_pages = {3};
    c.render_queue.push_back(page_req(3));
    c.page_changed(sink, 3);
    // The two current tiles of page 3 and the tile of page 4 remain; the older pair is gone.
    EXPECT_EQ(c.tiles.size(), 3u);
    EXPECT_EQ(c.stale_tiles, (std::set<TileKey>{{3, 131072, 0, 0}, {3, 131072, 256, 0}}));
    EXPECT_EQ(c.pages[3].key, kStaleKey); // still drawn, marked
    EXPECT_TRUE(c.page_out_of_date(3));
    EXPECT_FALSE(c.page_out_of_date(4));
    EXPECT_TRUE(c.errors.empty());
    EXPECT_TRUE(c.slow_pages.empty());
    EXPECT_TRUE(c.render_queue.empty());
    // Three tiles and the page picture, so the textures of the dropped tiles were freed.
    EXPECT_EQ(sink.live.size(), 4u);

    // The page is up to date again once its tiles and its page picture are rendered anew.
    FakePool pool;
    auto a = tile_req(3, 131072, 0, 0);
    auto b = tile_req(3, 131072, 256, 0);
    auto p = page_req(3, 131072, 2.0f);
    c.render_queue = {a, b, p};
    pool.ready.push_back(image(a, 256, 256));
    // Only the first tile has arrived, so the page must still count as out of date.
    StepClock clock;
    c.receive(sink, pool, std::ref(clock));
    EXPECT_TRUE(c.page_out_of_date(3));
    pool.ready.push_back(image(b, 256, 256));
    pool.ready.push_back(image(p, 8, 8));
    c.receive(sink, pool, std::ref(clock));
    EXPECT_FALSE(c.page_out_of_date(3));
    EXPECT_EQ(sink.live.size(), 4u); // replaced textures were freed

    // Unlike page_changed, this keeps no tiles, not even at the current scale. The page picture
    // stays, marked stale, so there is still something to draw.
    c.invalidate_content(sink);
    EXPECT_TRUE(c.tiles.empty());
    EXPECT_EQ(c.pages.size(), 1u);
    EXPECT_EQ(c.pages[3].key, kStaleKey);
    EXPECT_EQ(sink.live.size(), 1u);
}

// Every wish carries a flag, and the flag decides who gets in once the map is full: a flagged wish
// may push out an unflagged one, while an unflagged wish is turned away.
TEST(NeedThumbnail, KeepsAtMost256Wishes) {
    RenderCache c;
    c.page_count = 1000;
    for (std::uint32_t p = 0; p < 256; ++p)
        c.need_thumbnail(p, true);
    c.need_thumbnail(1000, true); // out of range
    c.need_thumbnail(500, true);  // every entry flagged: ignored
    EXPECT_EQ(c.want_thumbs.size(), 256u);
    EXPECT_FALSE(c.want_thumbs.contains(500));
    // Makes page 7 the one entry that can give up its place.
    c.want_thumbs[7] = false;
    c.need_thumbnail(501, false); // full: an invisible wish is ignored
    EXPECT_FALSE(c.want_thumbs.contains(501));
    c.need_thumbnail(502, true); // takes the unflagged entry's place
    EXPECT_TRUE(c.want_thumbs.contains(502));
    EXPECT_FALSE(c.want_thumbs.contains(7));
    EXPECT_EQ(c.want_thumbs.size(), 256u);
    c.need_thumbnail(3, false); // flags are OR-ed
    EXPECT_TRUE(c.want_thumbs[3]);
}

} // namespace

}  // namespace cache_test
