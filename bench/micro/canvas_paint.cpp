// The page column's painting of one frame (draw_pages, without tessellation or GL): a long
// column of Letter pages at 100 % and, tiled, at 400 %, every picture already cached.

#include <benchmark/benchmark.h>

#include <chrono>

#include "quorvant_toolkit/harness.hpp"
#include "quorvant_ui/canvas/cache.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/draw_pages.hpp"
#include "quorvant_ui/canvas/page_tiles.hpp"

namespace cv = quorvant_ui::canvas;
namespace ins = quorvant_render::inspect;
namespace tk = quorvant_toolkit;

namespace {

// The time is taken by hand around draw_pages inside the harness callback, which keeps the page
// list and the harness's own work out of the figure. This depends on UseManualTime in the
// registration.
void BM_DrawPages(benchmark::State& state) {
    const float zoom = static_cast<float>(state.range(0)) / 100.0f;
    ins::DocInfo info;
    ins::PageInfo p;
    p.visible_box = {0, 0, 612, 792};
    p.size = {612, 792};
    info.pages.assign(1000, p);
    auto view = cv::DocView::make(cv::DocId{1}, info, {});
    view.fit = cv::Fit::None;
    view.zoom = zoom;
    const tk::Vec2 size{1440, 920};
    const cv::ColumnLayout layout = cv::layout_column(view, info.pages, size, 1);
    cv::ColumnFrame frame;
    frame.layout_rects = layout.pages;
    frame.info = &info;
    frame.render_scale = cv::cache::render_scale(zoom, 1);
    frame.scale_key = cv::cache::scale_key(static_cast<double>(frame.render_scale));
    frame.layout_top = layout.content_shift;
    // Every page's picture and every tile already cached (ids the harness never uploads).
    std::uint64_t id = 100;
    // The whole-page picture may have a scale and key of its own, so whole is sized from ov while
    // the tiles are sized from the frame's render scale.
    const cv::tiles::Overview ov = cv::tiles::whole_page(frame.render_scale, frame.scale_key, 612, 792, 16384);
    const cv::tiles::Raster whole = cv::tiles::raster_size(ov.scale, 612, 792);
    const cv::tiles::Raster raster = cv::tiles::raster_size(frame.render_scale, 612, 792);
    const std::uint32_t t = cv::tiles::tile_size(frame.render_scale, raster, 16384);
    for (std::uint32_t i = 0; i < 1000; ++i) {
        // One counter supplies the ids of pages and tiles alike, so no two cached pictures share
        // an id.
        view.render.pages[i] = {{id++, whole.width, whole.height}, ov.key};
        if (!ov.tiled) continue;
        // A tile is keyed by page, scale key and the pixel offset of its corner. Tiles on the far
        // edges are entered at full size: for a raster 1,000 wide and t = 256, the last starts at
        // 768 and is still recorded as 256 wide.
        for (std::uint32_t y = 0; y < raster.height; y += t) {
            for (std::uint32_t x = 0; x < raster.width; x += t) {
                view.render.tiles[{i, frame.scale_key, x, y}] = {id++, t, t};
            }
        }
    }
    cv::ColumnViewport vp;
    vp.max_y = layout.content_height;
    double y = layout.content_height / 3;
    // The callback holds references to y, vp, frame, view and layout, so they are declared before
    // the harness and outlive it.
    tk::Harness h(
        [&](tk::Ui& ui) {
            vp.screen = ui.max_rect();
            vp.y = y;
            frame.page_list.clear();
            // Keeps the pages that touch the 920-high view or the 400 points on either side. At y
            // = 10,000 a page needs y1 of at least 9,600 and y0 of at most 11,320.
            for (std::uint32_t i = 0; i < layout.pages.size(); ++i) {
                const auto& r = layout.pages[i];
                if (r.y1 >= y - 400 && r.y0 <= y + 920 + 400) frame.page_list.push_back(i);
            }
            cv::PageOut out;
            const auto a = std::chrono::steady_clock::now();
            auto drawn = cv::draw_pages(ui, vp, view, frame, out, nullptr);
            const auto b = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(drawn);
            state.SetIterationTime(std::chrono::duration<double>(b - a).count());
        },
        size, 1);
    for (auto _ : state) {
        y += 66.7;  // 4,000 points a second at 60 frames a second
        // Returns to the top while at least 1,000 points remain below y, more than the view's
        // height, so the view does not run past the end of the column.
        if (y > layout.content_height - 1000) y = 0;
        h.step();
    }
}
BENCHMARK(BM_DrawPages)->Arg(100)->Arg(400)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
