// XFA JavaScript runs and the script session.
//
//   bench_xfa_js [--benchmark_filter=...]
//
// BM_RunHere runs `this.rawValue` with run_here over a 1,000-node live form with 40 named nodes
// in scope (target: at most 1.5 ms). BM_RunHereBare runs it over a form of one field and
// BM_RunHereEmpty runs an empty script there: the first minus the second is the objects of the
// named nodes, the second minus the third the script, the third the context and the fixed
// objects. BM_RoundTrip sends the FormCalc script "1" through a started session (target: at most
// 0.1 ms). BM_StartWorker starts a session's worker and runs "1" once (target: at most 30 ms). No
// other implementation exists to compare with; the figures are read against these targets.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "quorvant_js/xfa/model.hpp"
#include "quorvant_js/xfa/run.hpp"
#include "quorvant_js/xfa_session.hpp"

namespace {

using namespace quorvant_js;
using xfa::model::XfaNode;

XfaNode leaf(std::string name, std::string som) {
    XfaNode n;
    n.name = std::move(name);
    n.som = std::move(som);
    n.kind = 2;
    n.value = "12";
    n.numeric = true;
    return n;
}

// form1 with the current field and 39 named fields beside it, and 24 subforms of 40 fields each
// below (1,026 nodes).
XfaNode big_form() {
    XfaNode root;
    root.name = "form1";
    root.som = "form1[0]";
    for (int i = 0; i < 39; ++i) {
        root.children.push_back(leaf("f" + std::to_string(i), "form1[0].f" + std::to_string(i) + "[0]"));
    }
    root.children.push_back(leaf("me", "form1[0].me[0]"));
    // The rest of the form sits in an unnamed subform: its nodes are in the table, not in scope.
    XfaNode rest;
    rest.name = "#subform";
    rest.som = "form1[0]";
    for (int s = 0; s < 24; ++s) {
        XfaNode sub;
        sub.name = "s" + std::to_string(s);
        sub.som = "form1[0]." + sub.name + "[0]";
        for (int i = 0; i < 40; ++i) {
            sub.children.push_back(leaf("g" + std::to_string(i), sub.som + ".g" + std::to_string(i) + "[0]"));
        }
        rest.children.push_back(std::move(sub));
    }
    root.children.push_back(std::move(rest));
    return root;
}

XfaNode bare_form() {
    XfaNode root;
    root.name = "form1";
    root.som = "form1[0]";
    root.children.push_back(leaf("me", "form1[0].me[0]"));
    return root;
}

void run_over(benchmark::State& state, const XfaNode& form, const char* source) {
    xfa::model::XfaEvent ev{"click", "form1[0].me[0]", "", ""};
    xfa::run::warm_up();
    for (auto _ : state) {
        auto out = xfa::run::run_here(source, ev, {}, form, 1'000'000, 256, {});
        if (out.error) state.SkipWithError(out.error->c_str());
        benchmark::DoNotOptimize(out);
    }
}

void BM_RunHere(benchmark::State& state) { run_over(state, big_form(), "this.rawValue"); }
void BM_RunHereBare(benchmark::State& state) { run_over(state, bare_form(), "this.rawValue"); }
void BM_RunHereEmpty(benchmark::State& state) { run_over(state, bare_form(), ""); }

xfa_session::Script formcalc_one() {
    xfa_session::Script s;
    s.root = bare_form();
    s.source = "1";
    s.formcalc = true;
    return s;
}

void BM_RoundTrip(benchmark::State& state) {
    xfa_session::XfaSession session("", 0, 1);
    (void)session.run(formcalc_one());
    for (auto _ : state) {
        auto out = session.run(formcalc_one());
        if (out.error) state.SkipWithError(out.error->c_str());
        benchmark::DoNotOptimize(out);
    }
}

void BM_StartWorker(benchmark::State& state) {
    for (auto _ : state) {
        xfa_session::XfaSession session("", 0, 1);
        auto out = session.run(formcalc_one());
        if (out.error) state.SkipWithError(out.error->c_str());
        benchmark::DoNotOptimize(out);
    }
}

}  // namespace

BENCHMARK(BM_RunHere)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunHereBare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunHereEmpty)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoundTrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StartWorker)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
