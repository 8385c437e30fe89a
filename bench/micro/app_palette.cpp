// The command palette's hits for one frame: every command, tool group and tool item scored,
// sorted and cut to twelve, for the empty query and for "pa".

#include <benchmark/benchmark.h>

#include "quorvant_ui/app/quorvant_app.hpp"

namespace {

using quorvant_ui::app::QuorvantApp;

void BM_PaletteHits(benchmark::State& state, const char* query) {
    QuorvantApp app;
    for (auto _ : state) benchmark::DoNotOptimize(app.palette_hits(query));
}
BENCHMARK_CAPTURE(BM_PaletteHits, empty, "")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PaletteHits, pa, "pa")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
