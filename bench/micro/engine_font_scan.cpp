// The scan of installed fonts over this machine's font folders, as text editing runs it once on
// a worker thread. Reports the number of faces kept beside the time.

#include "quorvant_engine/font_scan.hpp"

#include <benchmark/benchmark.h>

namespace {

void BM_DiscoverInstalled(benchmark::State& state) {
    const auto folders = quorvant_engine::text_fonts::installed_directories();
    std::size_t kept = 0;
    for (auto _ : state) {
        const auto found = quorvant_engine::text_fonts::discover(folders);
        kept = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["faces"] = static_cast<double>(kept);
}
BENCHMARK(BM_DiscoverInstalled)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
BENCHMARK_MAIN();
