// The end-of-frame queue and what the caches keep.

#include "fakes.hpp"

#include <gtest/gtest.h>
#include <quorvant_render/text/page_text.hpp>
#include <quorvant_ui/canvas/render_queue.hpp>

#include <bit>

namespace queue_test {

namespace {

using namespace qv_render_test;
using quorvant_render::inspect::PageInfo;
using quorvant_render::raster::RequestKind;

std::vector<PageInfo> letter_pages(std::size_t n, float w = 612, float h = 792) {
    std::vector<PageInfo> v(n);
    for (auto& p : v)
        p.size = {w, h};
    return v;
}

Texture put(FakeSink& sink, std::uint32_t w, std::uint32_t h) {
    return Texture{sink.upload("x", w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)), w, h};
}

RenderRequest text_req(std::uint32_t p) {
    RenderRequest q = page_req(p, kTextKey);
    q.kind = RequestKind::Text;
    return q;
}

bool has_thumb_or_text(const std::vector<RenderRequest>& q) {
    return std::ranges::any_of(q, [](const RenderRequest& r) {
        return r.kind == RequestKind::Text || (r.scale_key & kThumbBit) != 0;
    });
}

TEST(Queue, ThirtyWholePagesKeepTheTwelveNearest) {
    FakeSink sink;
    RenderCache c;
    c.page_count = 100;
    c.page = 10;
    for (std::uint32_t p = 0; p < 30; ++p)
        c.pages[p] = PageTex{put(sink, 4, 4), 65536};
    const auto pages = letter_pages(100);
    QueueInput in{pages};
    auto q = prepare_render_queue(c, {}, in, sink);
    EXPECT_TRUE(q.empty());
    ASSERT_EQ(kMaxWholePages, 12u);
    ASSERT_EQ(c.pages.size(), 12u);
    // Distances 0..5 on both sides hold 5..15 (11 pages); of the two at distance 6 the lower
    // page goes first in map order. Every page let go of freed its texture.
    for (std::uint32_t p = 0; p < 30; ++p)
        EXPECT_EQ(c.pages.contains(p), p >= 4 && p <= 15) << p;
    EXPECT_EQ(sink.live.size(), 12u);
}

TEST(Queue, WholePagesAreQueuedUnlessCurrentAndFresh) {
    FakeSink sink;
    const auto pages = letter_pages(10);
    struct Row {
        const char* name;
        std::optional<std::uint64_t> held_key;
        bool queued;
    };
    const Row rows[] = {
        {"nothing held", std::nullopt, true},
        {"current key", 65536, false},
        {"other key", 98304, true},
        {"stale", kStaleKey, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RenderCache c;
        c.page_count = 10;
        c.visible_pages = {2};
        if (row.held_key) c.pages[2] = PageTex{put(sink, 2, 2), *row.held_key};
        auto q = prepare_render_queue(c, {page_req(2)}, QueueInput{pages}, sink);
        EXPECT_EQ(q.size(), row.queued ? 1u : 0u);
        EXPECT_TRUE(c.pages.contains(2) == row.held_key.has_value());
    }
}

TEST(Queue, NonVisibleWholePagesStopAtTheByteBudgetAndAtTwelve) {
    FakeSink sink;
    RenderCache c;
    c.page_count = 100;
    c.visible_pages = {0};
    // At scale 4 a letter page is 2448 × 3168 × 4 = 31 MiB: four fit in 128 MiB.
    const auto pages = letter_pages(100);
    std::vector<RenderRequest> planned;
    for (std::uint32_t p = 0; p < 8; ++p)
        planned.push_back(page_req(p, scale_key(4.0), 4.0f));
    auto q = prepare_render_queue(c, planned, QueueInput{pages}, sink);
    EXPECT_EQ(page_bytes(612, 792, 4.0f), 2448ull * 3168 * 4);
    ASSERT_EQ(q.size(), 4u); // the visible page 0, then 1, 2, 3 within the budget
    EXPECT_EQ(q.back().page_index, 3u);

    planned.clear();
    for (std::uint32_t p = 0; p < 30; ++p)
        planned.push_back(page_req(p, scale_key(0.1), 0.1f));
    q = prepare_render_queue(c, planned, QueueInput{pages}, sink);
    EXPECT_EQ(q.size(), 12u);

    // Visible pages are asked for past the count: a window zoomed out shows more than twelve.
    c = RenderCache{};
    c.page_count = 100;
    for (std::uint32_t p = 0; p < 20; ++p)
        c.visible_pages.insert(p);
    q = prepare_render_queue(c, planned, QueueInput{pages}, sink);
    EXPECT_EQ(q.size(), 20u);
}

TEST(Queue, TilesOfHiddenPagesStopAtTheBudgetAndDuplicatesGoOnce) {
    FakeSink sink;
    RenderCache c;
    c.page_count = 10;
    c.visible_pages = {1};
    const auto pages = letter_pages(10);
    const std::uint64_t k = 131072;
    std::vector<RenderRequest> planned;
    // 4096² tiles are 64 MiB each: two fit for a hidden page, a visible page takes any.
    planned.push_back(tile_req(2, k, 0, 0, 4096));
    planned.push_back(tile_req(2, k, 1, 0, 4096));
    planned.push_back(tile_req(2, k, 2, 0, 4096)); // would pass 128 MiB: skipped
    planned.push_back(tile_req(1, k, 0, 0, 4096));
    planned.push_back(tile_req(1, k, 0, 0, 4096)); // duplicate
    planned.push_back(tile_req(1, k, 1, 0, 4096));
    auto q = prepare_render_queue(c, planned, QueueInput{pages}, sink);
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[1].tile->x, 1u);
    EXPECT_EQ(q[2].page_index, 1u);
    EXPECT_EQ(q[3].tile->x, 1u);
}

TEST(Queue, TilesAtAWantedScaleStayOnlyWhenWantedOrVisible) {
    FakeSink sink;
    RenderCache c;
    c.page_count = 10;
    c.visible_pages = {1};
    const std::uint64_t k = 131072;
    c.tiles[{1, k, 0, 0}] = put(sink, 1, 1);  // wanted: stays, not queued
    c.tiles[{1, k, 1, 0}] = put(sink, 1, 1);  // visible page: stays
    c.tiles[{5, k, 0, 0}] = put(sink, 1, 1);  // hidden page at a wanted scale: freed
    c.tiles[{5, 98304, 0, 0}] = put(sink, 1, 1); // another scale: the planner's business
    c.stale_tiles = {{5, k, 0, 0}, {1, k, 0, 0}};
    const auto pages = letter_pages(10);
    auto q = prepare_render_queue(c, {tile_req(1, k, 0, 0)}, QueueInput{pages}, sink);
    EXPECT_EQ(q.size(), 1u) << "a stale tile is queued again";
    EXPECT_EQ(c.tiles.size(), 3u);
    EXPECT_FALSE(c.tiles.contains({5, k, 0, 0}));
    EXPECT_EQ(c.stale_tiles, (std::set<TileKey>{{1, k, 0, 0}}));
}

TEST(Queue, ThumbnailsAndTextWaitForTheVisiblePages) {
    FakeSink sink;
    RenderCache c;
    c.page_count = 50;
    c.visible_pages = {3};
    c.want_thumbs = {{7, true}, {1, false}};
    for (std::uint32_t p = 0; p < 40; ++p)
        c.text_layers[p] = nullptr;
    const auto pages = letter_pages(50);
    std::vector<RenderRequest> planned = {page_req(3), text_req(3), page_req(9), {}};
    planned.back() = page_req(60); // beyond the page count: skipped
    auto q = prepare_render_queue(c, planned, QueueInput{pages}, sink);
    ASSERT_EQ(q.size(), 2u);
    EXPECT_FALSE(has_thumb_or_text(q));
    EXPECT_EQ(c.text_layers.size(), 40u) << "text is not trimmed while a visible page waits";

    // The visible page arrived: thumbnails (visible first) and text follow in the same frame.
    c.pages[3] = PageTex{put(sink, 2, 2), 65536};
    q = prepare_render_queue(c, planned, QueueInput{pages}, sink);
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[0].page_index, 9u);
    EXPECT_EQ(q[1].page_index, 7u);
    EXPECT_TRUE(q[1].scale_key & kThumbBit);
    EXPECT_TRUE(q[1].image_option);
    EXPECT_EQ(q[2].page_index, 1u);
    EXPECT_EQ(q[3].kind, RequestKind::Text);
    EXPECT_EQ(c.text_layers.size(), 25u);

    // A page with an error does not hold the others back.
    c.pages.clear();
    c.errors[3] = "broken";
    q = prepare_render_queue(c, planned, QueueInput{pages}, sink);
    EXPECT_TRUE(has_thumb_or_text(q));
}

TEST(Queue, ThumbnailScaleOfALetterPage) {
    FakeSink sink;
    RenderCache c;
    c.page_count = 1;
    c.want_thumbs = {{0, true}};
    const auto pages = letter_pages(1);
    QueueInput in{pages};
    in.pixels_per_point = 2.0f;
    auto q = prepare_render_queue(c, {}, in, sink);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_NEAR(q[0].scale, 0.784f, 0.001f);
    EXPECT_EQ(q[0].scale_key, kThumbBit | std::bit_cast<std::uint32_t>(q[0].scale));
    EXPECT_EQ(q[0].tile, std::nullopt);

    // The same thumbnail held and fresh is not asked again; stale it is.
    c.thumbs[0] = PageTex{put(sink, 2, 2), q[0].scale_key};
    EXPECT_TRUE(prepare_render_queue(c, {}, in, sink).empty());
    c.stale_thumbs.insert(0);
    EXPECT_EQ(prepare_render_queue(c, {}, in, sink).size(), 1u);
}

TEST(Queue, TwoHundredFiftySixThumbnailsShrinkAndFitTheFrameBudget) {
    FakeSink sink;
    RenderCache c;
    c.page_count = 1000;
    for (std::uint32_t p = 0; p < 300; ++p)
        c.need_thumbnail(p, p >= 200);
    ASSERT_EQ(c.want_thumbs.size(), kMaxThumbWishes);
    const auto pages = letter_pages(1000);
    QueueInput in{pages};
    in.pixels_per_point = 4.0f;
    // Thumbnails no longer wanted are freed.
    c.thumbs[900] = PageTex{put(sink, 2, 2), 1};
    auto q = prepare_render_queue(c, {}, in, sink);
    EXPECT_FALSE(c.thumbs.contains(900));
    ASSERT_FALSE(q.empty());
    std::uint64_t total = 0;
    for (const auto& r : q) {
        EXPECT_NEAR(r.scale, 0.55f * 240.0f / 612.0f, 0.01f);
        total += page_bytes(612, 792, r.scale);
    }
    EXPECT_LE(total, kThumbFrameBudget);
    EXPECT_EQ(q.size(), 256u);
    EXPECT_GE(q.front().page_index, 200u) << "visible thumbnails first";
}

// A find that searches trims the layers too; the pages let go of keep their search text (the
// find's tests show that with real layers; these have none to keep).
TEST(Queue, TextLayersKeepVisibleAndTwentyFourNearest) {
    FakeSink sink;
    const auto pages = letter_pages(300);
    struct Row {
        const char* name;
        std::optional<std::string_view> query;
        std::size_t left;
    };
    const Row rows[] = {{"no find", std::nullopt, 3 + 1 + 24},
                        {"blank query", " \t", 3 + 1 + 24},
                        {"find with a query", "cat", 3 + 1 + 24}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RenderCache c;
        c.page_count = 300;
        c.page = 100;
        c.visible_pages = {100, 101, 102};
        for (std::uint32_t p = 0; p < 300; ++p)
            c.text_layers[p] = nullptr;
        QueueInput in{pages};
        in.selection_page = 250;
        in.find_query = row.query;
        prepare_render_queue(c, {}, in, sink);
        EXPECT_EQ(c.text_layers.size(), row.left);
        EXPECT_TRUE(c.text_layers.contains(250));
        EXPECT_TRUE(c.text_layers.contains(88));  // distance 12
        if (row.left < 300) {
            EXPECT_FALSE(c.text_layers.contains(114)); // distance 14
        }
    }
}

TEST(Queue, PrintAndGridRequestsHaveTheirPlaces) {
    FakeSink sink;
    RenderCache c;
    c.page_count = 10;
    c.errors[4] = "bad";
    const auto pages = letter_pages(10);
    std::vector<RenderRequest> planned = {page_req(1, kGridBit | 5), page_req(2, kPrintBit | 7),
                                          page_req(4, kPrintBit | 8), text_req(6),
                                          page_req(3)};
    auto q = prepare_render_queue(c, planned, QueueInput{pages}, sink);
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[0].page_index, 2u); // print (page 4 has an error: left out)
    EXPECT_EQ(q[1].page_index, 3u); // whole page
    EXPECT_EQ(q[2].page_index, 1u); // grid
    EXPECT_EQ(q[3].kind, RequestKind::Text);
}

TEST(Release, AHiddenTabStopsItsPoolOnceDrainsAndKeepsItsText) {
    for (bool inline_mode : {false, true}) {
        SCOPED_TRACE(inline_mode);
        FakeSink sink;
        FakePort pool;
        pool.inline_mode = inline_mode;
        RenderCache c;
        c.page_count = 10;
        c.pages[1] = PageTex{put(sink, 2, 2), 65536};
        c.thumbs[1] = PageTex{put(sink, 2, 2), 65536};
        c.tiles[{1, 65536, 0, 0}] = put(sink, 2, 2);
        c.text_layers[1] = nullptr;
        c.errors[2] = "bad";
        c.slow_pages = {3};
        c.render_queue = {page_req(1)};
        c.want_thumbs = {{1, true}};
        pool.ready.push_back(image(page_req(1), 2, 2));
        release_textures(c, &pool, sink);
        EXPECT_TRUE(sink.live.empty());
        ASSERT_EQ(pool.queues.size(), 1u);
        EXPECT_TRUE(pool.queues[0].empty());
        EXPECT_EQ(pool.ready.empty(), !inline_mode);
        EXPECT_TRUE(c.render_queue.empty() && c.want_thumbs.empty());
        EXPECT_EQ(c.text_layers.size(), 1u);
        EXPECT_EQ(c.errors.size(), 1u);
        EXPECT_EQ(c.slow_pages.size(), 1u);
        // The next hidden frames: no second empty queue, and the idle pool is not polled.
        const int polls = pool.polls;
        release_textures(c, &pool, sink);
        release_textures(c, &pool, sink);
        EXPECT_EQ(pool.queues.size(), 1u);
        EXPECT_EQ(pool.polls, polls);
    }
}

} // namespace

TEST(Queue, WorkingSetsKeptBetweenFramesChangeNothing) {
    // Frames with different plans, run on one cache whose working sets carry over, and each
    // also on a copy of the cache with empty working sets: the queues and what the caches keep
    // are the same. A set left over from an earlier frame would keep a page, tile or
    // thumbnail that this frame no longer wants.
    struct Frame {
        const char* name;
        std::vector<RenderRequest> planned;
        std::set<std::uint32_t> visible;
        std::map<std::uint32_t, bool> thumbs;
    };
    const std::uint64_t k = 131072;
    const std::vector<Frame> frames = {
        {"pages and tiles", {page_req(3), page_req(4), tile_req(5, k, 0, 0), tile_req(5, k, 1, 0)},
         {3, 4, 5}, {{3, true}, {4, true}, {20, false}}},
        {"one other page", {page_req(40)}, {40}, {{40, true}}},
        {"nothing planned", {}, {}, {}},
        {"tiles elsewhere", {tile_req(8, k, 0, 0), tile_req(8, k, 0, 1), text_req(8)}, {8}, {{8, true}}},
        {"back to the start", {page_req(3), page_req(4), tile_req(5, k, 0, 0)}, {3, 4, 5}, {{3, true}}},
    };
    FakeSink sink;
    RenderCache c;
    c.page_count = 60;
    for (std::uint32_t p = 0; p < 60; p += 2)
        c.pages[p] = PageTex{put(sink, 4, 4), 65536};
    for (std::uint32_t p : {3u, 4u, 20u, 40u})
        c.thumbs[p] = PageTex{put(sink, 2, 2), 7};
    c.tiles[{5, k, 0, 0}] = put(sink, 1, 1);
    c.tiles[{8, k, 0, 0}] = put(sink, 1, 1);
    c.tiles[{9, k, 0, 0}] = put(sink, 1, 1);
    const auto pages = letter_pages(60);
    auto kept = [](const RenderCache& r) {
        std::vector<std::uint32_t> out;
        for (const auto& [p, t] : r.pages) out.push_back(p);
        out.push_back(0xFFFFFFFF);
        for (const auto& [p, t] : r.thumbs) out.push_back(p);
        out.push_back(0xFFFFFFFF);
        for (const auto& [t, tex] : r.tiles) out.insert(out.end(), {t.page, t.x, t.y});
        return out;
    };
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.name);
        c.visible_pages = f.visible;
        c.want_thumbs = f.thumbs;
        FakeSink fresh_sink = sink;
        RenderCache fresh = c;
        fresh.scratch = {};
        const auto q = prepare_render_queue(c, f.planned, QueueInput{pages}, sink);
        const auto fq = prepare_render_queue(fresh, f.planned, QueueInput{pages}, fresh_sink);
        EXPECT_TRUE(q == fq);
        EXPECT_EQ(kept(c), kept(fresh));
        EXPECT_EQ(sink.live.size(), fresh_sink.live.size());
    }
}

}  // namespace queue_test
