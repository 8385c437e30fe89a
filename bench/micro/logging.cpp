// The logging facade's cost for records that are not kept. A record above every filter's
// level must cost one relaxed load and format nothing; one that only its target's pattern
// turns away costs the filter walk.

#include "quorvant_core/log.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>

namespace {

// Counts formatting: the argument's formatter runs only when a record is formatted.
struct Counted {
    static inline long formatted = 0;
};

}  // namespace

template <>
struct fmt::formatter<Counted> : fmt::formatter<int> {
    auto format(const Counted&, fmt::format_context& ctx) const {
        ++Counted::formatted;
        return fmt::formatter<int>::format(0, ctx);
    }
};

namespace {

void BM_RecordAboveMaxLevel(benchmark::State& state) {
    quorvant_core::log::set_filter("warn,quorvant*=info");
    Counted c;
    Counted::formatted = 0;
    for (auto _ : state) {
        QV_LOG_DEBUG("quorvant_cos::document", "object {} of {}", 12, c);
    }
    if (Counted::formatted != 0) state.SkipWithError("a disabled record was formatted");
}
BENCHMARK(BM_RecordAboveMaxLevel);

void BM_RecordTurnedAwayByTarget(benchmark::State& state) {
    quorvant_core::log::set_filter("warn,quorvant*=info");
    Counted c;
    Counted::formatted = 0;
    for (auto _ : state) {
        QV_LOG_INFO("other_library::module", "object {} of {}", 12, c);
    }
    if (Counted::formatted != 0) state.SkipWithError("a disabled record was formatted");
}
BENCHMARK(BM_RecordTurnedAwayByTarget);

}  // namespace

BENCHMARK_MAIN();
