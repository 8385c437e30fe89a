// The text selection: one frame of selection input and painting on the densest page of a
// corpus file with the whole page selected, and the whole-document text of a long book with
// every page's layer cached.
//
// QV_CORPUS_DIR names the corpus (the build sets it); pages come from perf/pdf-spec-1-100.pdf
// and pdfjs/freeculture.pdf.

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_render/page_renderer.hpp"
#include "quorvant_render/text/device.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/draw_pages.hpp"
#include "quorvant_ui/canvas/page_input.hpp"
#include "quorvant_ui/canvas/selection.hpp"

namespace cv = quorvant_ui::canvas;
namespace rt = quorvant_render::text;
namespace tk = quorvant_toolkit;
namespace raster = quorvant_render::raster;

namespace {

#ifndef QV_CORPUS_DIR
// Used only when the build gives no path. open() puts a slash and the file's relative name after
// it.
#define QV_CORPUS_DIR "../shared/corpus"
#endif

// Returns null both for a file that cannot be opened and for one that does not parse, so callers
// need a single check. The renderer shares ownership of the bytes, which therefore outlive this
// function.
std::unique_ptr<raster::PageRenderer> open(const std::string& rel) {
    std::ifstream in(std::string(QV_CORPUS_DIR) + "/" + rel, std::ios::binary);
    if (!in) return nullptr;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    auto r = std::make_unique<raster::PageRenderer>(
        std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)), raster::RenderConfig{});
    // The explicit move is needed because a local named inside a conditional expression is not
    // moved implicitly, and a unique_ptr cannot be copied.
    return r->parsed() ? std::move(r) : nullptr;
}

// Each frame replays the end of a drag over the whole page: page_input takes the pointer facts,
// then paint_selection draws the result. Only these two calls are timed, by hand, so the
// registration needs UseManualTime.
void BM_SelectionFrame(benchmark::State& state) {
    auto r = open("perf/pdf-spec-1-100.pdf");
    if (!r) {
        state.SkipWithError("corpus file missing");
        return;
    }
    std::shared_ptr<const rt::PageText> densest;
    // Goes through every page before the timing starts. The strict comparison keeps the earlier
    // page on a tie.
    for (std::uint32_t p = 0; p < r->page_count(); ++p) {
        auto t = r->filtered_text(p, {});
        if (t && (!densest || t->size() > densest->size()))
            densest = std::make_shared<const rt::PageText>(std::move(*t));
    }
    // An empty page must stop here: size() - 1 would wrap around and back() would have no glyph to
    // return.
    if (!densest || densest->empty()) {
        state.SkipWithError("no text");
        return;
    }
    state.counters["glyphs"] = static_cast<double>(densest->size());
    cv::DocView view;
    view.page_count = 1;
    // Stored under page 0 whatever page it came from, since the view has just one page.
    view.render.text_layers[0] = densest;
    // Page 0, from the first glyph to the last, both included: 10 glyphs give 0 to 9.
    view.selection = cv::selection::Selection{cv::selection::Selection::Text{0, 0, densest->size() - 1}};
    view.selecting = true;
    cv::xform::PageXform xf;
    xf.view_size = {612, 792};
    // The page is shown at 125 %, 765 by 990, which fits the harness window of 900 by 1100. The
    // factor in end below must stay the same, or the pointer would leave the last glyph.
    xf.screen = {{0, 0}, {612 * 1.25f, 792 * 1.25f}};
    cv::PaintCx cx;
    // The pointer aims at the middle of the last glyph: x0 = 100 and x1 = 108 give 104 on the page
    // and 130 on the screen.
    const auto last = densest->glyphs().back().box;
    const tk::Vec2 end{(last.x0 + last.x1) / 2 * 1.25f, (last.y0 + last.y1) / 2 * 1.25f};
    cx.pointer_pos = end;
    float wobble = 0;
    tk::Harness h(
        [&](tk::Ui& ui) {
            cv::selection::PointerFacts f;
            f.now = 1;
            f.pos = end + tk::Vec2{wobble, 0};
            f.press_origin = tk::Vec2{0, 0};
            f.dragging = true;
            const auto a = std::chrono::steady_clock::now();
            const auto res = cv::selection::page_input(view, 0, *densest, xf, f);
            cv::standard_page_hooks().paint_selection(ui, view, cx, xf);
            const auto b = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(res);
            state.SetIterationTime(std::chrono::duration<double>(b - a).count());
        },
        {900, 1100}, 1);
    for (auto _ : state) {
        // Goes 0.5, -0.5, 0.5 and so on, so the pointer is never at the same place in two
        // successive frames.
        wobble = wobble > 0 ? -0.5f : 0.5f;
        // page_input is given the view and may change the selection, so the full one is put back
        // before each frame.
        view.selection = cv::selection::Selection{cv::selection::Selection::Text{0, 0, densest->size() - 1}};
        h.step();
    }
}
BENCHMARK(BM_SelectionFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_WholeDocumentText(benchmark::State& state) {
    auto r = open("pdfjs/freeculture.pdf");
    if (!r) {
        state.SkipWithError("corpus file missing");
        return;
    }
    cv::DocView view;
    view.page_count = r->page_count();
    for (std::uint32_t p = 0; p < r->page_count(); ++p) {
        auto t = r->filtered_text(p, {});
        // A page whose text could not be read gets no entry, though it still counts in the pages
        // figure.
        if (t) view.render.text_layers[p] = std::make_shared<const rt::PageText>(std::move(*t));
    }
    view.whole_document = true;
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = view.selected_text();
        bytes = text ? text->size() : 0;
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["pages"] = static_cast<double>(view.page_count);
}
BENCHMARK(BM_WholeDocumentText)->Unit(benchmark::kMillisecond);

// The first 399 layers are empty and the only glyph is on the last page, so a search in page order
// has to pass all the others before it can answer yes.
void BM_WholeDocumentHasText(benchmark::State& state) {
    cv::DocView view;
    view.page_count = 400;
    for (std::uint32_t p = 0; p < 400; ++p) view.render.text_layers[p] = std::make_shared<const rt::PageText>();
    view.render.text_layers[399] = std::make_shared<const rt::PageText>(
        std::vector<rt::TextGlyph>{rt::TextGlyph{"a", {0, 0, 1, 1}, {}, {1, 0}}},
        std::vector<std::uint32_t>{0}, std::vector<bool>{false});
    view.whole_document = true;
    for (auto _ : state) benchmark::DoNotOptimize(view.has_selected_text());
}
BENCHMARK(BM_WholeDocumentHasText)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
