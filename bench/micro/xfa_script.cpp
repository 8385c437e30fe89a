// The live form scripts see and laying a form out again, beside the steps they are made of.
//
//   bench_xfa_script [--benchmark_filter=...]
//
// BM_FormTree builds the live form of the corpus's largest XFA form (its template and data
// read once, untimed); the stated target is 15 ms.
// BM_Rerender lays a generated form of 100 data rows out again over its earlier layout;
// BM_LayoutAndWrite runs the layout and the form writer alone on the same form. The stated
// target is BM_Rerender within 1.2 times BM_LayoutAndWrite.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_xfa/data/path.hpp"
#include "quorvant_xfa/layout.hpp"
#include "quorvant_xfa/lib.hpp"
#include "quorvant_xfa/pdf/emit.hpp"
#include "quorvant_xfa/script.hpp"

#include <benchmark/benchmark.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::PdfString;
using quorvant_cos::document::Document;

const char* kLargeForm = QV_CORPUS_DIR "/pdfjs/xfa_filled_imm1344e.pdf";

void BM_FormTree(benchmark::State& state) {
    std::ifstream in(kLargeForm, std::ios::binary);
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
        std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const auto doc = Document::open_as(bytes, {}, Document::kMaxDecodeLimit);
    if (!doc) {
        state.SkipWithError("the corpus file does not open");
        return;
    }
    const auto form = quorvant_xfa::script::template_of(*doc);
    const auto data = quorvant_xfa::script::data_of(*doc);
    if (!form || !data) {
        state.SkipWithError("the form has no template or data");
        return;
    }
    const auto overrides = quorvant_xfa::script::overrides(*doc);
    std::size_t scripts = 0;
    for (auto _ : state) {
        auto live = quorvant_xfa::script::form_tree(*form, &*data, overrides);
        scripts = live.scripts.size();
        benchmark::DoNotOptimize(live);
    }
    state.counters["scripts"] = static_cast<double>(scripts);
}
BENCHMARK(BM_FormTree)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kRows = 100;

// One repeating subform lays out at most 50 instances, so the 100 rows are two tables of 50.
std::string template_text() {
    std::string rows;
    for (const char* part : {"first", "second"})
        rows += std::string("<subform name=\"") + part + R"(" layout="tb" w="8in">
  <subform name="rows" layout="lr-tb" w="8in"><occur min="1" max="-1"/>
    <field name="item" w="3in" h="0.3in"><ui><textEdit/></ui></field>
    <field name="qty" w="1in" h="0.3in"><ui><numericEdit/></ui></field>
    <field name="done" w="0.3in" h="0.3in"><ui><checkButton/></ui>
      <items><integer>1</integer><integer>0</integer></items></field>
  </subform></subform>)";
    return R"(<template xmlns="http://www.xfa.org/schema/xfa-template/3.3/">
<subform name="form1" layout="tb">
  <pageSet><pageArea name="P"><contentArea x="0.25in" y="0.25in" w="8in" h="10.5in"/>
    <medium stock="letter" short="8.5in" long="11in"/></pageArea></pageSet>)" +
           rows + "</subform></template>";
}

std::string datasets_text() {
    std::string out = "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\">"
                      "<xfa:data><form1>";
    for (const char* part : {"first", "second"}) {
        out += std::string("<") + part + ">";
        for (int i = 0; i < kRows / 2; ++i)
            out += "<rows><item>Item " + std::to_string(i) + "</item><qty>" + std::to_string(i) +
                   "</qty><done>" + std::to_string(i % 2) + "</done></rows>";
        out += std::string("</") + part + ">";
    }
    return out + "</form1></xfa:data></xfa:datasets>";
}

Object flate(const std::string& text) {
    return Object(quorvant_cos::Stream::flate(
        Dict{}, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
}

// The generated form, laid out once as an open lays it out.
std::optional<Document> rows_form() {
    Document doc = Document::new_empty();
    const auto root = *doc.root();
    Dict catalog = *doc.get(root.num)->as_dict();
    Array xfa{Object(PdfString::text("preamble")),
              Object(doc.add(flate("<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\">"))),
              Object(PdfString::text("template")), Object(doc.add(flate(template_text()))),
              Object(PdfString::text("datasets")), Object(doc.add(flate(datasets_text()))),
              Object(PdfString::text("postamble")), Object(doc.add(flate("</xdp:xdp>")))};
    Dict acroform;
    acroform.set("Fields", Object(Array{}));
    acroform.set("XFA", Object(std::move(xfa)));
    catalog.set("AcroForm", Object(doc.add(Object(std::move(acroform)))));
    catalog.set("NeedsRendering", Object::boolean(true));
    doc.set(root.num, root.generation, Object(std::move(catalog)));
    if (!quorvant_xfa::render_into(doc)) return std::nullopt;
    return doc;
}

// Runs `step` on a fresh copy of the generated form (copied untimed) each iteration; `step`
// gives the number of fields written, none on failure.
template <class Step> void on_copies(benchmark::State& state, Step step) {
    const auto base = rows_form();
    const auto form = base ? quorvant_xfa::script::template_of(*base)
                           : std::unexpected(quorvant_xfa::XfaError::not_xfa());
    const auto data = base ? quorvant_xfa::script::data_of(*base) : std::nullopt;
    if (!base || !form || !data) {
        state.SkipWithError("the generated form does not lay out");
        return;
    }
    std::uint64_t fields = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Document doc = base->clone();
        state.ResumeTiming();
        const auto written = step(doc, *form, *data);
        if (!written) {
            state.SkipWithError("the form was not laid out");
            return;
        }
        fields = *written;
    }
    state.counters["fields"] = static_cast<double>(fields);
}

void BM_Rerender(benchmark::State& state) {
    on_copies(state, [](Document& doc, const quorvant_xfa::Template& form,
                        const quorvant_xfa::data::DataNode&) -> std::optional<std::uint64_t> {
        auto report = quorvant_xfa::script::rerender(doc, form);
        if (!report) return std::nullopt;
        return report->fields;
    });
}
BENCHMARK(BM_Rerender)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LayoutAndWrite(benchmark::State& state) {
    on_copies(state, [](Document& doc, const quorvant_xfa::Template& form,
                        const quorvant_xfa::data::DataNode& data) -> std::optional<std::uint64_t> {
        auto laid = quorvant_xfa::layout::layout(form, &data);
        if (!laid) return std::nullopt;
        auto written = quorvant_xfa::pdf::write_form(doc, *laid);
        if (!written) return std::nullopt;
        return written->fields;
    });
}
BENCHMARK(BM_LayoutAndWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
