// Typed page ranges: the worst text the parser accepts (16,384 bytes of small overlapping
// ranges) and one range over a million pages.

#include <benchmark/benchmark.h>

#include "quorvant_ui/panels/page_selection_ui.hpp"

#include <string>

namespace {

namespace ps = quorvant_ui::panels::page_selection_ui;

void BM_ParseWorstText(benchmark::State& state) {
    // "1-366," repeated up to the byte limit: about 2,700 items costing 366 pages each, just
    // within the page budget.
    std::string text;
    while (text.size() + 6 <= ps::kMaxTextBytes) text += text.empty() ? "1-366" : ",1-366";
    if (!ps::parse(text, 1000000)) state.SkipWithError("the text is refused");
    for (auto _ : state) {
        auto pages = ps::parse(text, 1000000);
        benchmark::DoNotOptimize(pages);
    }
    state.SetLabel(std::to_string(text.size()) + " bytes");
}
BENCHMARK(BM_ParseWorstText)->Unit(benchmark::kMillisecond);

void BM_ParseMillionPages(benchmark::State& state) {
    for (auto _ : state) {
        auto pages = ps::parse("1-1000000", 1000000);
        benchmark::DoNotOptimize(pages);
    }
}
BENCHMARK(BM_ParseMillionPages)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
