// The document-script host: one whole run each (thread, fresh interpreter, all globals).
//
//   bench_js_host [--benchmark_filter=...]
//
// BM_RunOne runs the script "1" over one field (target: at most 1 ms a run). BM_RunWithDocScripts
// runs it after a 20 KiB document-level script over 50 fields (target: at most 3 ms a run).
// BM_LoopIteration runs a loop of 1,000,000 iterations and reports the time of one iteration.
// BM_StopHostile/<n> runs the n-th hostile script of the table below with a field event's limits
// and reports how long it took to be stopped (target: at most the 1 s deadline + 50 ms).
// No peer exists for a form-script host; the figures are read against these targets.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "quorvant_js/run.hpp"

namespace {

using namespace quorvant_js;

model::DocInfo doc() {
    model::DocInfo d;
    d.file_name = "form.pdf";
    d.page_count = 3;
    d.info = {{"Title", "Form"}};
    return d;
}

model::Event event() { return model::Event::field("Keystroke", "f0", "1"); }

std::vector<model::FieldState> fields(int n) {
    std::vector<model::FieldState> out;
    for (int i = 0; i < n; ++i) {
        model::FieldState f;
        f.name = "f" + std::to_string(i);
        f.value = {std::to_string(i)};
        out.push_back(f);
    }
    return out;
}

// About 20 KiB of typical document-level code: helper functions and tables.
std::string doc_script() {
    std::string s;
    for (int i = 0; s.size() < 20 * 1024; ++i) {
        s += "function helper" + std::to_string(i) +
             "(name, value) {\n  var f = getField(name);\n  if (f === null) return '';\n"
             "  var parts = String(value).split('.');\n  return parts[0] + ',' + (parts[1] || "
             "'00');\n}\nvar table" + std::to_string(i) + " = [1, 2, 3, 'a', 'b', color.red];\n";
    }
    return s;
}

void BM_RunOne(benchmark::State& state) {
    setenv("TZ", "UTC", 1);
    auto f = fields(1);
    auto d = doc();
    auto e = event();
    for (auto _ : state) {
        auto o = run("1", e, d, f, {}, Limits{});
        benchmark::DoNotOptimize(o);
    }
}
BENCHMARK(BM_RunOne)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RunWithDocScripts(benchmark::State& state) {
    setenv("TZ", "UTC", 1);
    auto f = fields(50);
    auto d = doc();
    auto e = event();
    std::vector<std::string> scripts{doc_script()};
    for (auto _ : state) {
        auto o = run("1", e, d, f, scripts, Limits{});
        if (!o.notes.empty()) state.SkipWithError("the document-level script failed");
        benchmark::DoNotOptimize(o);
    }
}
BENCHMARK(BM_RunWithDocScripts)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoopIteration(benchmark::State& state) {
    setenv("TZ", "UTC", 1);
    auto d = doc();
    auto e = event();
    for (auto _ : state) {
        auto o = run("var n = 0; for (var i = 0; i < 999999; i++) { n += i; } n", e, d, {}, {},
                     Limits{});
        if (o.error) state.SkipWithError(o.error->c_str());
        benchmark::DoNotOptimize(o);
    }
    // Reported per iteration of the script's loop.
    state.SetItemsProcessed(state.iterations() * 999'999);
    state.counters["per_iteration"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 999'999,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoopIteration)->Unit(benchmark::kMillisecond)->UseRealTime();

// Scripts that do a native's work over and over, catching each error and going on.
const char* const kHostile[] = {
    "for (;;) { try { /(a+)+b/.exec('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'); } catch (e) {} }",
    "var s = 'x'.repeat(20000000);"
    "for (;;) { try { s.indexOf('x'.repeat(4096) + 'y'); } catch (e) {} }",
    "var s = 'x'.repeat(50000000); for (;;) { try { s.toUpperCase(); } catch (e) {} }",
    "var a = new Uint8Array(100000000), b = new Uint8Array(100000000);"
    "for (;;) { try { a.set(b); } catch (e) {} }",
    "var a = 'x'.repeat(1 << 24) + 'a', b = 'x'.repeat(1 << 24) + 'b'; for (;;) { a < b; }",
    "var w = ' '.repeat(1 << 25); for (;;) { w.trim(); }",
    "while (true) {}",
    "function f() { try { f(); } catch (e) { f(); } } f()",
    "var s = 'x'; for (;;) { try { s += s; } catch (e) {} }",
};

void BM_StopHostile(benchmark::State& state) {
    setenv("TZ", "UTC", 1);
    auto d = doc();
    auto e = event();
    const char* script = kHostile[state.range(0)];
    for (auto _ : state) {
        auto o = run(script, e, d, {}, {}, Limits{});
        if (!o.stopped) state.SkipWithError("the run was not stopped");
        benchmark::DoNotOptimize(o);
    }
}
BENCHMARK(BM_StopHostile)
    ->DenseRange(0, static_cast<int>(std::size(kHostile)) - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
