// The column over the real pool with workers: after a jump at 400 % every visible tile ends at
// the current key.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "paint/rig.hpp"
#include "quorvant_render/inspect_core.hpp"
#include "quorvant_render/page_rasteriser.hpp"
#include "quorvant_render/pixel_buffers.hpp"
#include "quorvant_render/render_pool.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_ui/canvas/render_port.hpp"
#include "quorvant_ui/canvas/toolkit_textures.hpp"

namespace pool_test {

namespace {

using namespace paint_test;

// One frame of the column, then the end-of-frame collection by hand: what the frame wants goes
// to the pool as its queue, and what the pool has finished comes into the view's cache.
void frame_over_pool(Rig& rig, cv::cache::TextureSink& sink, cv::cache::PoolPort& port) {
    rig.step();
    std::vector<quorvant_render::raster::RenderRequest> queue;
    for (const auto& w : rig.drawn.wants) {
        quorvant_render::raster::RenderRequest r;
        r.page_index = w.page;
        r.scale = w.scale;
        r.scale_key = w.key;
        r.tile = w.tile;
        queue.push_back(r);
    }
    auto& cache = rig.view.render;
    cache.render_queue = queue;
    cache.visible_pages = {rig.drawn.visible.begin(), rig.drawn.visible.end()};
    port.set_queue(queue);
    cache.receive(sink, port, [] { return std::chrono::steady_clock::now().time_since_epoch(); });
}

TEST(ColumnOverPool, AfterAJumpEveryVisibleTileEndsAtTheCurrentKey) {
    QV_REQUIRE_CORPUS();
    const auto path = quorvant_testkit::corpus_dir() / "perf/pdf-spec-1-100.pdf";
    std::ifstream f(path, std::ios::binary);
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(f),
                                                                   std::istreambuf_iterator<char>());
    auto info = quorvant_render::inspect::core::inspect(bytes, std::nullopt);
    ASSERT_TRUE(info);
    Rig rig(*info, 4);
    // Page 40, a little below its top.
    rig.viewport.y = rig.layout.pages[39].y0 - rig.layout.content_shift + 700;
    rig.viewport.x = 300;
    rig.list_near_pages();
    cv::cache::ToolkitTextures sink(rig.harness->ctx());
    cv::cache::PoolPort port(std::make_shared<quorvant_render::raster::pool::RenderPool>(
        quorvant_render::raster::pool::RenderPool::with_mode(
            quorvant_render::raster::make_page_rasteriser(bytes, {}), 2, false)));
    auto& cache = rig.view.render;
    const auto start = std::chrono::steady_clock::now();
    bool done = false;
    std::size_t tile_wants = 0;
    while (!done && std::chrono::steady_clock::now() - start < std::chrono::seconds(120)) {
        frame_over_pool(rig, sink, port);
        done = true;
        tile_wants = 0;
        for (const auto& w : rig.drawn.wants) {
            if (!w.tile) continue;
            ++tile_wants;
            done = done && cache.tiles.contains({w.page, w.key, w.tile->x, w.tile->y});
        }
        done = done && tile_wants > 0;
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(done);
    EXPECT_GT(tile_wants, 0u);
    for (const auto& w : rig.drawn.wants) {
        if (w.tile) {
            EXPECT_EQ(w.key, rig.frame.scale_key);
        }
    }
    EXPECT_TRUE(cache.errors.empty());
    // Nothing is waiting any more on the visible pages' tiles: the next frame paints them all.
    const auto& out = rig.step();
    std::size_t painted = 0;
    for (const auto& [k, t] : cache.tiles) {
        if (k.key == rig.frame.scale_key && textured_bounds(out, t.id)) ++painted;
    }
    EXPECT_EQ(painted, tile_wants);
    cache.free_textures(sink);
}

// Scrolling page after page through the real pool: every picture's buffer, once uploaded, goes
// back to the workers and serves a later page, so the buffers allocated stay a handful however
// many pages pass (left to malloc, each worker's arena kept what the main thread freed).
TEST(ColumnOverPool, ScrollingPastManyPagesReusesTheirPixelBuffers) {
    QV_REQUIRE_CORPUS();
    namespace pb = quorvant_render::raster::pixel_buffers;
    const auto path = quorvant_testkit::corpus_dir() / "perf/pdf-spec-1-100.pdf";
    std::ifstream f(path, std::ios::binary);
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(f),
                                                                   std::istreambuf_iterator<char>());
    auto info = quorvant_render::inspect::core::inspect(bytes, std::nullopt);
    ASSERT_TRUE(info);
    Rig rig(*info, 1);
    cv::cache::ToolkitTextures sink(rig.harness->ctx());
    cv::cache::PoolPort port(std::make_shared<quorvant_render::raster::pool::RenderPool>(
        quorvant_render::raster::pool::RenderPool::with_mode(
            quorvant_render::raster::make_page_rasteriser(bytes, {}), 3, false)));
    auto& cache = rig.view.render;
    pb::clear();
    const auto before = pb::stats();
    constexpr std::uint32_t kPages = 80;
    std::uint32_t shown = 0;
    const auto start = std::chrono::steady_clock::now();
    for (std::uint32_t p = 0; p < kPages; ++p) {
        rig.viewport.y = rig.layout.pages[p].y0 - rig.layout.content_shift;
        rig.list_near_pages();
        bool done = false;
        while (!done && std::chrono::steady_clock::now() - start < std::chrono::seconds(240)) {
            frame_over_pool(rig, sink, port);
            done = cache.pages.contains(p);
            if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        shown += done ? 1 : 0;
    }
    rig.step(); // the last upload's buffer comes back
    EXPECT_EQ(shown, kPages);
    const auto after = pb::stats();
    EXPECT_GE(after.reused - before.reused, kPages / 2);
    EXPECT_LE(after.allocated - before.allocated, 24u) << "reused " << after.reused - before.reused;
    EXPECT_LE(after.stock_bytes, pb::kMaxStockBytes);
    cache.free_textures(sink);
}

}  // namespace

}  // namespace pool_test
