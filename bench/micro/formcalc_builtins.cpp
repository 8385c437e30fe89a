// FormCalc built-ins on a live form.
//
//   bench_formcalc_builtins [--benchmark_filter=...]
//
// BM_SumOfRows runs Sum(items[*].amount) over a form of 10,000 row instances (target: at most
// 20 ms). BM_Date2Num, BM_Num2Date, BM_Format and BM_WordNum each run 100,000 calls of the
// function inside one script (target: at most 100 ms each, so that a click script's loop budget
// fits in its 3 s). No FormCalc implementation exists to compare with; the figures are read
// against these targets.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "quorvant_js/formcalc/interp.hpp"
#include "quorvant_js/formcalc/parser.hpp"
#include "quorvant_js/xfa/host.hpp"

namespace {

using namespace quorvant_js;

xfa::model::XfaNode rows_form(int rows) {
    xfa::model::XfaNode root;
    root.name = "form1";
    root.som = "form1";
    for (int i = 0; i < rows; ++i) {
        xfa::model::XfaNode row;
        row.name = "items";
        row.som = "form1.items[" + std::to_string(i) + "]";
        row.index = static_cast<std::uint32_t>(i);
        xfa::model::XfaNode amount;
        amount.name = "amount";
        amount.som = row.som + ".amount";
        amount.value = std::to_string(i % 100);
        amount.numeric = true;
        amount.kind = static_cast<std::uint8_t>(xfa::model::NodeKind::field);
        row.children.push_back(std::move(amount));
        root.children.push_back(std::move(row));
    }
    xfa::model::XfaNode total;
    total.name = "total";
    total.som = "form1.total";
    total.kind = static_cast<std::uint8_t>(xfa::model::NodeKind::field);
    root.children.push_back(std::move(total));
    return root;
}

void run(benchmark::State& state, const std::string& script, xfa::model::XfaNode form,
         std::string_view event_som) {
    auto tree = formcalc::parser::parse(script);
    if (!tree) std::abort();
    const xfa::host::XHost base(std::move(form), event_som, {});
    for (auto _ : state) {
        state.PauseTiming();
        xfa::host::XHost host = base;
        state.ResumeTiming();
        formcalc::Interp in(host, {}, 200'000, 64, std::chrono::seconds(10));
        auto r = in.block(*tree);
        if (!r) {
            state.SkipWithError(r.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(r->last);
    }
}

void BM_SumOfRows(benchmark::State& state) {
    run(state, "Sum(items[*].amount)", rows_form(10'000), "form1.total");
}
BENCHMARK(BM_SumOfRows)->Unit(benchmark::kMillisecond);

void loop_of(benchmark::State& state, const std::string& call) {
    run(state, "var t = 0\nfor i = 1 upto 100000 do\n  t = " + call + "\nendfor\nt",
        xfa::model::XfaNode{}, "");
}

void BM_Date2Num(benchmark::State& state) { loop_of(state, "Date2Num(\"2024-02-29\")"); }
BENCHMARK(BM_Date2Num)->Unit(benchmark::kMillisecond);

void BM_Num2Date(benchmark::State& state) {
    loop_of(state, "Num2Date(i + 40000, \"EEEE, MMMM D, YYYY\")");
}
BENCHMARK(BM_Num2Date)->Unit(benchmark::kMillisecond);

void BM_Format(benchmark::State& state) { loop_of(state, "Format(\"$z,zz9.99\", i * 1.25)"); }
BENCHMARK(BM_Format)->Unit(benchmark::kMillisecond);

void BM_WordNum(benchmark::State& state) { loop_of(state, "WordNum(i * 12.34, 2)"); }
BENCHMARK(BM_WordNum)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
