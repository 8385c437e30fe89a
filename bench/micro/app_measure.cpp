// The measuring tool's page input with snapping on: one hover frame over the densest drawing
// page of perf/pdf-spec-1-100.pdf (QV_MEASURE_FILE names another file) with the page's geometry
// cached, the same frame with snapping off, and the first hover, which builds that geometry
// (once per page and revision).
//
//   bench_app_measure [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_engine/edit.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/tools/measure/engine_page.hpp"

namespace {

using quorvant_ui::app::QuorvantApp;
namespace mu = quorvant_ui::tools::measure_ui;

std::string file_path() {
    if (const char* f = std::getenv("QV_MEASURE_FILE")) return f;
#ifdef QV_CORPUS_DIR
    return std::string(QV_CORPUS_DIR) + "/perf/pdf-spec-1-100.pdf";
#else
    return "../shared/corpus/perf/pdf-spec-1-100.pdf";
#endif
}

struct Busy {
    std::unique_ptr<QuorvantApp> app;
    std::uint64_t page = 0;
    std::size_t segments = 0;
};

Busy& busy() {
    static Busy b = [] {
        Busy out;
        std::ifstream in(file_path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        if (text.empty()) return out;
        auto bytes = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
        auto app = std::make_unique<QuorvantApp>();
        if (!app->open_bytes_with_focus("busy.pdf", bytes, true) || !app->active) return out;
        const auto* doc = app->tab_document(*app->active);
        if (!doc) return out;
        const mu::EnginePage source(app->session.services(), *doc, true);
        for (std::uint64_t p = 0; p < app->docs[*app->active].page_count; ++p) {
            const auto g = source.paths(p);
            if (g && g->segments.size() > out.segments) {
                out.segments = g->segments.size();
                out.page = p;
            }
        }
        out.app = std::move(app);
        return out;
    }();
    return b;
}

// A hover frame at 100 % over a letter page, the pointer moving across it.
void hover(benchmark::State& state, bool cached, bool snapping = true) {
    Busy& b = busy();
    if (!b.app) return state.SkipWithError(("no file " + file_path()).c_str());
    const auto* doc = b.app->tab_document(*b.app->active);
    mu::MeasureView view;
    view.snap_enabled = snapping;
    std::shared_ptr<const quorvant_engine::edit::Edit> pending;
    const mu::PagePlacement place{0, 0, 816, 1056, 0, 612, 792};
    std::vector<mu::Point> path;
    for (int i = 0; i < 256; ++i) path.push_back({(i * 37) % 816 + 0.5, (i * 53) % 1056 + 0.5});
    // As in the window, the page source is made anew each frame over the kept mappings.
    mu::PageMappings mappings;
    const auto frame = [&](mu::Point pointer) {
        const mu::EnginePage source(b.app->session.services(), *doc, true, &mappings);
        mu::FrameInput in;
        in.pointer = pointer;
        return mu::page_input(mu::PageCall{view, pending, source, b.page, place, in,
                                           mu::Tool::Distance, "Bench",
                                           quorvant_ui::persist::units::Unit::Inches});
    };
    if (cached) benchmark::DoNotOptimize(frame(path.back()));  // builds the geometry
    std::size_t i = 0;
    for (auto _ : state) {
        if (!cached) {
            state.PauseTiming();
            view.geometry.reset();
            state.ResumeTiming();
        }
        auto out = frame(path[i++ % path.size()]);
        benchmark::DoNotOptimize(out);
    }
    state.counters["page"] = static_cast<double>(b.page + 1);
    state.counters["segments"] = static_cast<double>(b.segments);
}

void BM_HoverCachedGeometry(benchmark::State& state) { hover(state, true); }
BENCHMARK(BM_HoverCachedGeometry)->Unit(benchmark::kMicrosecond);

// The same frame with snapping off: what the page mapping and the rest of the frame cost.
void BM_HoverWithoutSnapping(benchmark::State& state) { hover(state, true, false); }
BENCHMARK(BM_HoverWithoutSnapping)->Unit(benchmark::kMicrosecond);

void BM_FirstHoverBuildsGeometry(benchmark::State& state) { hover(state, false); }
BENCHMARK(BM_FirstHoverBuildsGeometry)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
