// The sRGB output-intent profile, built from constants on every conversion that adds it: one
// build of the 2,524 bytes (1,024 power evaluations). Target: under 1 ms.
//
//   bench_preflight_icc [--benchmark_filter=...]

#include "quorvant_preflight/icc.hpp"

#include <benchmark/benchmark.h>

namespace {

void BM_SrgbProfile(benchmark::State& state) {
    for (auto _ : state) {
        auto profile = quorvant_preflight::icc::srgb();
        benchmark::DoNotOptimize(profile.data());
    }
}
BENCHMARK(BM_SrgbProfile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
