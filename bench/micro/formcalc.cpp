// The FormCalc language: parsing and running scripts without a form.
//
//   bench_formcalc [--benchmark_filter=...]
//
// BM_Parse parses a generated 256 KiB script of assignments, ifs, loops, function declarations
// and calls (target: at most 10 ms). BM_Increment runs 100,000 passes of `i = i + 1` in one run
// (target: at most 30 ms, so that a calculation at its loop limit uses 3 % of its second).
// BM_Sum runs 1,000 evaluations of a 1,000-term sum (target: at most 20 ms). Each run reports
// the interpreter's steps per second. No FormCalc implementation exists to compare with; the
// figures are read against these targets.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

#include "quorvant_js/formcalc/interp.hpp"
#include "quorvant_js/formcalc/parser.hpp"
#include "quorvant_js/xfa/host.hpp"

namespace {

using namespace quorvant_js;

std::string generated_script(std::size_t bytes) {
    std::string s;
    auto put = [&s](std::initializer_list<std::string_view> pieces) {
        for (auto p : pieces) s.append(p);
    };
    for (int n = 0; s.size() < bytes; ++n) {
        const std::string k = std::to_string(n);
        std::string v = "v";
        v += k;
        std::string f = "f";
        f += k;
        put({"var ", v, " = ", k, " * 2 + 1\n"});
        put({v, " = ", v, " + 3 * (", v, " - 1) / 4\n"});
        put({"if ", v, " > 10 and ", v, " <> 7 then\n  ", v, " = ", v, " - 1\nelseif ", v,
             " == 0 then\n  ", v, " = null\nelse\n  ", v, " = \"small\"\nendif\n"});
        put({"for i = 1 upto 10 step 2 do ", v, " = ", v, " + i endfor\n"});
        put({"while ", v, " > 100 do ", v, " = ", v, " / 2 endwhile\n"});
        put({"foreach x in (1, 2, ", v, ") do ", v, " = ", v, " + x endfor\n"});
        put({"func ", f, "(a, b) do return a * b + 1 endfunc\n"});
        put({v, " = ", f, "(", v, ", 2) ; a call\n"});
    }
    return s;
}

formcalc::ast::Block parsed(const std::string& script) {
    auto tree = formcalc::parser::parse(script);
    if (!tree) std::abort();
    return std::move(*tree);
}

void run_script(benchmark::State& state, const formcalc::ast::Block& tree, std::uint64_t loops) {
    std::uint64_t steps = 0;
    for (auto _ : state) {
        xfa::host::XHost host(xfa::model::XfaNode{}, "", {});
        formcalc::Interp in(host, {}, loops, 64, std::chrono::seconds(1));
        auto r = in.block(tree);
        if (!r) std::abort();
        benchmark::DoNotOptimize(r->last);
        steps += in.steps();
    }
    state.counters["steps/s"] =
        benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
    state.counters["steps"] = benchmark::Counter(static_cast<double>(steps),
                                                 benchmark::Counter::kAvgIterations);
}

void BM_Parse(benchmark::State& state) {
    const std::string script = generated_script(256 * 1024);
    for (auto _ : state) {
        auto tree = formcalc::parser::parse(script);
        if (!tree) std::abort();
        benchmark::DoNotOptimize(tree->size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * script.size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

void BM_Increment(benchmark::State& state) {
    const auto tree = parsed("var i = 0\nwhile i < 100000 do\n  i = i + 1\nendwhile\ni");
    run_script(state, tree, 100'000);
}
BENCHMARK(BM_Increment)->Unit(benchmark::kMillisecond);

void BM_Sum(benchmark::State& state) {
    std::string sum = "1";
    for (int i = 2; i <= 1'000; ++i) sum += " + " + std::to_string(i);
    const auto tree = parsed("var s = 0\nfor k = 1 upto 1000 do\n  s = " + sum + "\nendfor\ns");
    run_script(state, tree, 1'000);
}
BENCHMARK(BM_Sum)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
