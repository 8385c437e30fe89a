// Field objects in a document-script run: reads and writes of `value` over a 200-field form.
//
//   bench_js_fields [--benchmark_filter=...]
//
// BM_EmptyRun is the run of "1" over the 200 fields, the base the others are read against.
// BM_Read200 reads `value` of each field; BM_Read200Write100 also writes every second one (the
// target: at most 2 ms more than the empty run). Per read is (Read200 - EmptyRun) / 200, per write
// (Read200Write100 - Read200) / 100; BM_ValueRead and BM_ValueWrite report the same per operation
// from 100,000 operations on one field object, where the run's own cost hardly counts (the loop's
// own iteration is included). Every script runs inside a function, so that its variables are
// locals rather than properties of the global object. The CPU column is that of the whole
// process, the run's thread included, which a busy machine disturbs less than the wall time.

#include "quorvant_js/run.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace quorvant_js;

model::DocInfo doc() {
    model::DocInfo d;
    d.file_name = "form.pdf";
    d.page_count = 3;
    return d;
}

model::Event event() {
    return model::Event::field("Keystroke", "f0", "1");
}

std::vector<model::FieldState> fields() {
    std::vector<model::FieldState> out;
    for (int i = 0; i < 200; ++i) {
        model::FieldState f;
        f.name = "f" + std::to_string(i);
        f.value = {std::to_string(i)};
        out.push_back(f);
    }
    return out;
}

void run_each(benchmark::State& state, const char* script, std::size_t changed) {
    setenv("TZ", "UTC", 1);
    auto f = fields();
    auto d = doc();
    auto e = event();
    for (auto _ : state) {
        auto o = run(script, e, d, f, {}, Limits{});
        if (o.error) state.SkipWithError(o.error->c_str());
        if (o.fields.size() != changed) state.SkipWithError("unexpected changed records");
        benchmark::DoNotOptimize(o);
    }
}

void BM_EmptyRun(benchmark::State& state) {
    run_each(state, "1", 0);
}
BENCHMARK(BM_EmptyRun)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_Read200(benchmark::State& state) {
    run_each(state,
             "(function () { var s = 0; for (var i = 0; i < 200; i++) s += getField('f' + i).value;"
             " return s; })()",
             0);
}
BENCHMARK(BM_Read200)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_Read200Write100(benchmark::State& state) {
    run_each(state,
             "(function () { for (var i = 0; i < 200; i++) { var f = getField('f' + i);"
             " var v = f.value; if (i % 2 === 0) f.value = v + 1; } })()",
             100);
}
BENCHMARK(BM_Read200Write100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

void per_operation(benchmark::State& state, const char* script, std::size_t changed) {
    constexpr double kOperations = 100'000;
    run_each(state, script, changed);
    state.counters["per_operation"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kOperations,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ValueRead(benchmark::State& state) {
    per_operation(state,
                  "(function () { var f = getField('f199'), s = 0;"
                  " for (var i = 0; i < 100000; i++) s += f.value; return s; })()",
                  0);
}
BENCHMARK(BM_ValueRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_ValueWrite(benchmark::State& state) {
    per_operation(state,
                  "(function () { var f = getField('f199');"
                  " for (var i = 0; i < 100000; i++) f.value = i; })()",
                  1);
}
BENCHMARK(BM_ValueWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
