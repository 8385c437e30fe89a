// The document view's per-frame fit and page layout, and fit visible (a parse and a render on
// the calling thread).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "quorvant_render/page_renderer.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/fit_visible.hpp"

namespace cv = quorvant_ui::canvas;
namespace ins = quorvant_render::inspect;

namespace {

// Builds n identical pages of 612 by 792 points, so only the page count varies between runs.
std::vector<ins::PageInfo> letter_pages(std::size_t n) {
    ins::PageInfo p;
    p.visible_box = {0, 0, 612, 792};
    p.size = {612, 792};
    return std::vector<ins::PageInfo>(n, p);
}

// Pages and view are built once outside the loop; each iteration then does what one frame of a
// resize does, a fit followed by a layout at the new zoom.
void BM_FitAndLayout(benchmark::State& state) {
    const auto pages = letter_pages(static_cast<std::size_t>(state.range(0)));
    ins::DocInfo info;
    info.pages = pages;
    auto view = cv::DocView::make(cv::DocId{1}, info, {});
    view.laid_out = true;
    float width = 1200;
    for (auto _ : state) {
        width = width == 1200 ? 1201 : 1200;  // a new zoom every frame, as during a resize
        cv::fit_zoom(view, pages, {width, 800});
        // Drops any zoom anchor before the layout, so no iteration carries one over from the fit.
        view.zoom_anchor.reset();
        auto layout = cv::layout_column(view, pages, {width, 800}, 1.25f);
        benchmark::DoNotOptimize(layout);
    }
}
// The second size has a hundred times the pages, so comparing the two times shows how the cost
// grows with length.
BENCHMARK(BM_FitAndLayout)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_FitVisible(benchmark::State& state, const char* rel) {
    const auto path = std::filesystem::path(QV_CORPUS_DIR) / rel;
    std::ifstream in(path, std::ios::binary);
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                                   std::istreambuf_iterator<char>());
    // Covers both a file that cannot be opened and one with no content, as each leaves the buffer
    // empty.
    if (bytes->empty()) {
        state.SkipWithError("corpus file missing");
        return;
    }
    // The first page's size from a render at one pixel per point.
    quorvant_render::raster::PageRenderer probe(bytes, {});
    const auto first = probe.render({});
    ins::PageInfo page;
    page.size = {static_cast<float>(first.width), static_cast<float>(first.height)};
    page.visible_box = {0, 0, page.size.first, page.size.second};
    ins::DocInfo info;
    info.pages = {page};
    for (auto _ : state) {
        // A new view for each iteration, because the fit changes the view's zoom and the next one
        // must start from the same state.
        auto view = cv::DocView::make(cv::DocId{1}, info, {});
        view.viewport = {{0, 0}, {1000, 800}};
        // Puts page 0 at (100, 28) at one pixel per point. A 612 by 792 page would end at (712,
        // 820), 20 below the 800-high viewport.
        view.placed = {{0, {{100, 28}, {100 + page.size.first, 28 + page.size.second}}}};
        auto done = cv::fit_visible(view, bytes, std::nullopt, info.pages);
        if (!done) state.SkipWithError(done.error().c_str());
        benchmark::DoNotOptimize(view.zoom);
    }
}
BENCHMARK_CAPTURE(BM_FitVisible, freeculture, "pdfjs/freeculture.pdf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FitVisible, pdf_spec, "perf/pdf-spec-1-100.pdf")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
