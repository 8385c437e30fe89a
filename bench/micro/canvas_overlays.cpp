// The page overlays of one page for one frame: the page of perf/pdf-spec-1-100.pdf with the most
// links with the pointer on one of them, and a generated page with 2,000 comments with the
// pointer over them. Painting goes to a painter that only counts shapes.
//
// QV_CORPUS_DIR names the corpus (the build sets it).

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "quorvant_render/inspect_core.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/overlays.hpp"
#include "quorvant_ui/tools/page/overlays.hpp"

namespace cv = quorvant_ui::canvas;
namespace ov = quorvant_ui::canvas::overlays;
namespace ins = quorvant_render::inspect;
namespace tk = quorvant_toolkit;

namespace {

#ifndef QV_CORPUS_DIR
// Fallback for a build that does not define the macro. The path is relative, so it resolves
// against the working directory of the process.
#define QV_CORPUS_DIR "../shared/corpus"
#endif

// Receives the shapes that page_overlays decides to draw and only adds to a count, so no drawing
// cost enters the timing.
struct Counter final : ov::OverlayPainter {
    std::size_t shapes = 0;
    void rect(tk::Rect, float, cv::Rgba, float, cv::Rgba, ov::Place) override { ++shapes; }
    void circle(tk::Vec2, float, cv::Rgba, float, cv::Rgba) override { ++shapes; }
};

// Shared by both benchmarks. The view, context and transform are built once, so the loop times
// page_overlays and the reset of its outputs. cx.frame keeps a pointer to info, which must outlive
// the loop, and page must be a valid index into info.pages, as it is not checked.
void run(benchmark::State& state, ins::DocInfo& info, std::uint64_t page, tk::Vec2 pointer) {
    cv::DocView view = cv::DocView::make(cv::DocId{1}, info, {});
    cv::PaintCx cx;
    cx.frame.info = &info;
    cx.frame.page_pointer = true;
    cx.pointer_pos = pointer;
    cx.pointer.hover = pointer;
    cv::xform::PageXform xf;
    xf.page_index = page;
    // The screen rectangle starts at the origin with the page's own size, so one page unit is one
    // screen unit and callers can give the pointer at that scale.
    xf.view_size = {info.pages[page].size.first, info.pages[page].size.second};
    xf.screen = {{0, 0}, {xf.view_size.x, xf.view_size.y}};
    Counter painter;
    ov::Clicks clicks;
    for (auto _ : state) {
        // Emptied each round so that one frame's output does not carry into the next; clicks is
        // kept across frames.
        cx.out = {};
        ov::OverlayOut out;
        ov::page_overlays(painter, view, cx, xf, false, false, clicks, ov::default_seams(), out);
        benchmark::DoNotOptimize(cx.out.hover_label);
    }
}

void BM_OverlaysSpecLinks(benchmark::State& state) {
    std::ifstream in(std::string(QV_CORPUS_DIR) + "/perf/pdf-spec-1-100.pdf", std::ios::binary);
    // The stream is not checked: a file that cannot be opened gives an empty buffer, and the
    // result of inspect decides whether to skip.
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
        std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    auto info = ins::core::inspect(bytes, std::nullopt);
    if (!info || info->links.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    std::map<std::uint64_t, std::size_t> per_page;
    for (const auto& l : info->links) ++per_page[l.page];
    std::uint64_t page = 0;
    std::size_t most = 0;
    // The map runs in ascending page order and the comparison is strict, so a tie keeps the lowest
    // page: with 5 links each on pages 3 and 7, page 3 is chosen.
    for (const auto& [p, n] : per_page)
        if (n > most) std::tie(page, most) = std::pair{p, n};
    const ins::Link* first = nullptr;
    for (const auto& l : info->links)
        if (l.page == page) {
            first = &l;
            break;
        }
    // Must match the transform that run builds, or the pointer computed here would miss the link
    // there.
    cv::xform::PageXform xf;
    xf.view_size = {info->pages[page].size.first, info->pages[page].size.second};
    xf.screen = {{0, 0}, {xf.view_size.x, xf.view_size.y}};
    const tk::Rect r = xf.user_rect(info->pages, page, first->rect);
    state.counters["links"] = static_cast<double>(most);
    run(state, *info, page, r.center());
}
BENCHMARK(BM_OverlaysSpecLinks);

void BM_Overlays2000Comments(benchmark::State& state) {
    ins::DocInfo info;
    info.pages.push_back({});
    for (std::uint64_t i = 0; i < 2000; ++i) {
        ins::Annotation a;
        a.index = i;
        a.subtype = i % 2 ? "Square" : "Highlight";
        // A grid of 40 columns and 50 rows, 15 apart, with boxes of 40 by 40, so neighbours
        // overlap. Comment 85 lands in column 5, row 2, with a box from (75, 30) to (115, 70).
        const float x = static_cast<float>(i % 40) * 15, y = static_cast<float>(i / 40) * 15;
        a.rect = {x, y, x + 40, y + 40};
        // Only the highlights carry a quad, a strip 12 high along the y edge of the box.
        if (i % 2 == 0) a.quad_points = {{x, y + 12, x + 40, y + 12, x, y, x + 40, y}};
        a.author = "Reviewer";
        a.contents = "A comment that a reviewer left on the page.";
        info.annotations.push_back(std::move(a));
    }
    run(state, info, 0, {300, 400});
}
BENCHMARK(BM_Overlays2000Comments);

}  // namespace

BENCHMARK_MAIN();
