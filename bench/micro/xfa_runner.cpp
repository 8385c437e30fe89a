// The engine's XFA runner: whole batches and the parts of one script's cost.
//
//   bench_xfa_runner [--benchmark_filter=...]
//
// BM_OpeningImm1344e runs the opening batch of pdfjs/xfa_filled_imm1344e.pdf as an open does
// (its initialize and docReady scripts in form order, the calculations, finish) on a copy of the
// opened document, relayouts included (target: at most 1,500 ms); BM_RelayoutImm1344e is one of
// those relayouts, so the scripts alone are the first less the second times the relayout count
// the first reports (target: at most 200 ms). BM_AddRow100 clicks "Add row" (`_Row.addInstance()`)
// on a generated form of 100 rows, with its relayout (target: at most 400 ms). The cost of one
// script on imm1344e (target: at most 2 ms): BM_ScriptImm1344e runs the FormCalc script "1" with
// the live form already built (to_js, the worker and the host), BM_LiveFormImm1344e builds the
// live form, BM_ToJsImm1344e converts it. No other implementation exists to compare with; the
// figures are read against these targets.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_engine/xfa_runner.hpp"
#include "quorvant_js/types.hpp"
#include "quorvant_xfa/script.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace quorvant_engine;
using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
using Doc = quorvant_cos::document::Document;

std::filesystem::path corpus(const char* rel) {
    const char* dir = std::getenv("QV_CORPUS_DIR");
    return std::filesystem::path(dir ? dir : QV_CORPUS_DIR) / rel;
}

Bytes read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                             std::istreambuf_iterator<char>());
}

Bytes bytes_of(const std::string& s) { return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end()); }

// A dynamic form: List holds `rows` instances of Row (one Amount field each) and the button
// Add, whose click adds a row.
Bytes rows_form(int rows) {
    std::string data;
    for (int i = 0; i < rows; ++i) data += "<Row><Amount>" + std::to_string(i) + "</Amount></Row>";
    const std::string tmpl =
        "<template xmlns=\"http://www.xfa.org/schema/xfa-template/3.3/\"><subform name=\"form1\" layout=\"tb\">"
        "<pageSet><pageArea name=\"P\"><contentArea x=\"0.25in\" y=\"0.25in\" w=\"8in\" h=\"10.5in\"/>"
        "<medium stock=\"letter\" short=\"8.5in\" long=\"11in\"/></pageArea></pageSet>"
        "<subform name=\"List\" layout=\"tb\">"
        "<field name=\"Add\" w=\"1in\" h=\"0.3in\"><ui><button/></ui><caption><value><text>Add row</text></value></caption>"
        "<event activity=\"click\"><script contentType=\"application/x-javascript\">_Row.addInstance();</script></event></field>"
        "<subform name=\"Row\" layout=\"tb\"><occur min=\"1\" max=\"-1\"/>"
        "<field name=\"Amount\" w=\"2in\" h=\"0.25in\"/></subform></subform></subform></template>";
    const std::string sets = "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"><xfa:data><form1><List>" +
                             data + "</List></form1></xfa:data></xfa:datasets>";
    const std::string pre = "<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\">";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /XFA [(preamble) 6 0 R (template) 4 0 R "
        "(datasets) 5 0 R (postamble) 7 0 R] "
        "/NeedsRendering true >> /NeedsRendering true >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        "<< /Length " + std::to_string(tmpl.size()) + " >>\nstream\n" + tmpl + "\nendstream",
        "<< /Length " + std::to_string(sets.size()) + " >>\nstream\n" + sets + "\nendstream",
        "<< /Length " + std::to_string(pre.size()) + " >>\nstream\n" + pre + "\nendstream",
        "<< /Length 10 >>\nstream\n</xdp:xdp>\nendstream",
    };
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const auto xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (auto o : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    out += "trailer << /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return bytes_of(out);
}

// The opened document's working PDF and its template with scripts.
struct Opened {
    std::optional<Doc> doc;
    std::shared_ptr<const quorvant_xfa::Template> tmpl;
    std::string error;
};

Opened open_form(const Bytes& bytes) {
    Opened o;
    Session session;
    auto id = session.open("form.pdf", {}, bytes, std::nullopt);
    if (!id) {
        o.error = id.error().message();
        return o;
    }
    const auto& doc = **session.find(*id);
    if (!doc.editor) {
        o.error = "no document";
        return o;
    }
    o.doc.emplace(doc.editor->doc);
    o.tmpl = xfa::scripted_template(*o.doc);
    if (!o.tmpl) o.error = "the form has no scripts";
    return o;
}

const Opened& imm1344e() {
    static const Opened o = open_form(read(corpus("pdfjs/xfa_filled_imm1344e.pdf")));
    return o;
}

void BM_OpeningImm1344e(benchmark::State& state) {
    const auto& o = imm1344e();
    if (!o.tmpl) return state.SkipWithError(o.error.c_str());
    std::uint64_t relayouts = 0, runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Doc doc = *o.doc;
        quorvant_js::JsOutput out;
        xfa::XfaCtx ctx;
        ctx.output = &out;
        ctx.page_count = 1;
        state.ResumeTiming();
        xfa::Runner runner(doc, *o.tmpl, ctx, xfa::kBatchMs);
        std::vector<xfa::ScriptEvent> opening;
        for (const auto& e : runner.live().scripts)
            if (e.activity == "initialize" || e.activity == "docReady") opening.push_back(e);
        for (const auto& e : opening)
            if (auto r = runner.run(e, ""); !r) return state.SkipWithError(r.error().c_str());
        if (auto r = runner.calculates(); !r) return state.SkipWithError(r.error().c_str());
        relayouts = runner.relayouts();
        runs = runner.runs();
        if (auto r = std::move(runner).finish(); !r) return state.SkipWithError(r.error().c_str());
    }
    state.counters["relayouts"] = static_cast<double>(relayouts);
    state.counters["scripts"] = static_cast<double>(runs);
}
BENCHMARK(BM_OpeningImm1344e)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RelayoutImm1344e(benchmark::State& state) {
    const auto& o = imm1344e();
    if (!o.tmpl) return state.SkipWithError(o.error.c_str());
    for (auto _ : state) {
        state.PauseTiming();
        Doc doc = *o.doc;
        quorvant_js::JsOutput out;
        xfa::XfaCtx ctx;
        ctx.output = &out;
        xfa::Runner runner(doc, *o.tmpl, ctx, xfa::kBatchMs);
        state.ResumeTiming();
        if (auto r = runner.relayout(); !r) return state.SkipWithError(r.error().c_str());
    }
}
BENCHMARK(BM_RelayoutImm1344e)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ScriptImm1344e(benchmark::State& state) {
    const auto& o = imm1344e();
    if (!o.tmpl) return state.SkipWithError(o.error.c_str());
    Doc doc = *o.doc;
    quorvant_js::JsOutput out;
    xfa::XfaCtx ctx;
    ctx.output = &out;
    std::optional<xfa::Runner> runner;
    xfa::ScriptEvent one;
    one.activity = "calculate";
    one.script = "1";
    // A fresh runner (and worker) every 2,000 scripts, started outside the measure.
    auto fresh = [&] {
        runner.emplace(doc, *o.tmpl, ctx, 1'000'000'000);
        one.som = runner->live().root.som;
        (void)runner->run(one, "");
    };
    fresh();
    for (auto _ : state) {
        if (runner->runs() >= xfa::kMaxRuns) {
            state.PauseTiming();
            fresh();
            state.ResumeTiming();
        }
        if (auto r = runner->run(one, ""); !r) return state.SkipWithError(r.error().c_str());
    }
}
BENCHMARK(BM_ScriptImm1344e)->Unit(benchmark::kMillisecond);

void BM_LiveFormImm1344e(benchmark::State& state) {
    const auto& o = imm1344e();
    if (!o.tmpl) return state.SkipWithError(o.error.c_str());
    const auto data = quorvant_xfa::script::data_of(*o.doc);
    const auto overrides = quorvant_xfa::script::overrides(*o.doc);
    for (auto _ : state)
        benchmark::DoNotOptimize(quorvant_xfa::script::form_tree(*o.tmpl, data ? &*data : nullptr, overrides));
}
BENCHMARK(BM_LiveFormImm1344e)->Unit(benchmark::kMillisecond);

void BM_ToJsImm1344e(benchmark::State& state) {
    const auto& o = imm1344e();
    if (!o.tmpl) return state.SkipWithError(o.error.c_str());
    const auto data = quorvant_xfa::script::data_of(*o.doc);
    const auto form = quorvant_xfa::script::form_tree(*o.tmpl, data ? &*data : nullptr,
                                                      quorvant_xfa::script::overrides(*o.doc));
    for (auto _ : state) benchmark::DoNotOptimize(xfa::to_js(form.root));
}
BENCHMARK(BM_ToJsImm1344e)->Unit(benchmark::kMillisecond);

void BM_AddRow100(benchmark::State& state) {
    static const Opened o = open_form(rows_form(100));
    if (!o.tmpl) return state.SkipWithError(o.error.c_str());
    for (auto _ : state) {
        state.PauseTiming();
        Doc doc = *o.doc;
        quorvant_js::JsOutput out;
        xfa::XfaCtx ctx;
        ctx.output = &out;
        ctx.page_count = 1;
        state.ResumeTiming();
        if (auto r = xfa::on_event(doc, *o.tmpl, "form1[0].List[0].Add[0]", "click", ctx); !r)
            return state.SkipWithError(r.error().c_str());
        if (!out.errors.empty()) return state.SkipWithError(out.errors.front().c_str());
    }
}
BENCHMARK(BM_AddRow100)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
