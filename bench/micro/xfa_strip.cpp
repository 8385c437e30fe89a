// Taking the XFA out of the corpus's largest XFA form: its packets named and freed, its fields'
// private keys removed, the data no field showed counted. No peer removes XFA, so the figure
// stands beside its stated target (60 ms) rather than as a ratio.
//
//   bench_xfa_strip [--benchmark_filter=...]
//
// BM_StripLargeForm copies the opened form (untimed) and strips the copy.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_xfa/pdf/strip.hpp"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace {

using quorvant_cos::document::Document;

void BM_StripLargeForm(benchmark::State& state) {
    std::ifstream in(QV_CORPUS_DIR "/pdfjs/xfa_filled_imm1344e.pdf", std::ios::binary);
    const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
        std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const auto opened = Document::open_as(bytes, {}, Document::kMaxDecodeLimit);
    if (!opened) {
        state.SkipWithError("the corpus file does not open");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        Document copy = opened->clone();
        state.ResumeTiming();
        auto stripped = quorvant_xfa::pdf::strip::strip(copy);
        if (!stripped || stripped->packets.empty()) {
            state.SkipWithError("the form's XFA was not taken out");
            return;
        }
        benchmark::DoNotOptimize(stripped);
        state.PauseTiming();
        copy = Document::new_empty();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StripLargeForm)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
