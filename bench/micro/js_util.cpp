// The script object "util": formatting and date reading inside one whole run each.
//
//   bench_js_util [--benchmark_filter=...]
//
// BM_Printf runs one script that calls util.printf("%,0.2f", ...) 10,000 times (target: at most
// 10 ms a run). BM_Scand runs one that calls util.scand("mm/dd/yyyy h:MM tt", ...) 10,000 times
// (target: at most 20 ms a run). BM_EmptyLoop is the same loop without the call, the run's and
// the loop's own share of both figures. No peer exists for a form-script host; the figures are
// read against these targets.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "quorvant_js/run.hpp"

namespace {

using namespace quorvant_js;

model::DocInfo doc() {
    model::DocInfo d;
    d.file_name = "form.pdf";
    d.page_count = 1;
    return d;
}

model::Event event() {
    model::Event e;
    e.name = "Console";
    e.type = "Console";
    return e;
}

void run_script(benchmark::State& state, const std::string& script) {
    setenv("TZ", "Europe/Berlin", 1);
    auto d = doc();
    auto e = event();
    for (auto _ : state) {
        auto o = run(script, e, d, {}, {}, Limits{});
        if (o.error) state.SkipWithError(o.error->c_str());
        benchmark::DoNotOptimize(o);
    }
}

void BM_Printf(benchmark::State& state) {
    run_script(state, "var s = 0; for (var i = 0; i < 10000; i++) {"
                      " s += util.printf('%,0.2f', i * 1234.5678).length; } s");
}
BENCHMARK(BM_Printf)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Scand(benchmark::State& state) {
    run_script(state, "var texts = ['03/15/2024 2:30 pm', '12/31/1999 11:59 am', '1/2/2049 12:00 pm'];"
                      "var n = 0; for (var i = 0; i < 10000; i++) {"
                      " if (util.scand('mm/dd/yyyy h:MM tt', texts[i % 3]) !== null) n++; } n");
}
BENCHMARK(BM_Scand)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EmptyLoop(benchmark::State& state) {
    run_script(state, "var texts = ['a', 'b', 'c']; var n = 0;"
                      " for (var i = 0; i < 10000; i++) { if (texts[i % 3] !== null) n++; } n");
}
BENCHMARK(BM_EmptyLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
