// Reading the initial view as a document opens. A long manual whose open action names its first
// page as a page object makes the reader find that page's index in the page list.
//
//   bench_organize_view [--benchmark_filter=...]   (QV_CORPUS_DIR overrides the corpus folder)

#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/pages.hpp"
#include "quorvant_organize/view.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using quorvant_cos::document::Document;

// Opened anew each time, as at open: no object of the page tree is parsed or cached yet.
Document manual() {
    static const auto buf = [] {
        const char* dir = std::getenv("QV_CORPUS_DIR");
        const std::string path = std::string(dir ? dir : QV_CORPUS_DIR) + "/long/pgfmanual.pdf";
        std::ifstream in(path, std::ios::binary);
        return std::make_shared<const std::vector<std::uint8_t>>(
            std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    auto opened = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!opened) std::abort();
    return std::move(*opened);
}

void BM_InitialViewOfLongManual(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Document doc = manual();
        state.ResumeTiming();
        auto view = quorvant_organize::view::initial_view(doc);
        benchmark::DoNotOptimize(view);
    }
}
BENCHMARK(BM_InitialViewOfLongManual)->Unit(benchmark::kMillisecond);

// The whole page walk, for scale.
void BM_PageWalkOfLongManual(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Document doc = manual();
        state.ResumeTiming();
        auto list = quorvant_organize::pages::walk(doc);
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_PageWalkOfLongManual)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
