// Writing XFA data back: 5,000 changed values spliced into a generated form's datasets packet of
// 5,000 data nodes (one merge, one check, one store), beside `xmllint --noout` of the same
// packet, so that the two compare as a ratio in one run; and the XML export of the same form.
//
//   bench_xfa_data [--benchmark_filter=...]
//
// BM_WriteDatasets copies the form (untimed) and writes 5,000 fields' new values into it;
// BM_XmllintPacket times `xmllint --noout` over the packet, process start included;
// BM_ExportData writes the form's data as XML.
// BM_HasPasswordValues runs the search the engine makes before every write over the corpus's
// largest XFA form; BM_WalkerChildren walks its template into the live form; BM_FieldsBySom
// maps a generated laid-out form of 5,000 fields.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_xfa/data/import.hpp"
#include "quorvant_xfa/data/passwords.hpp"
#include "quorvant_xfa/data/path.hpp"
#include "quorvant_xfa/data/write.hpp"
#include "quorvant_xfa/script.hpp"

#include "run_quiet.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::PdfString;
using quorvant_cos::document::Document;
namespace values = quorvant_xfa::data::values;

constexpr int kNodes = 5'000;

std::string packet_text() {
    std::string out = "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\">\n"
                      "<xfa:data>\n<form1>\n";
    for (int i = 0; i < kNodes; ++i)
        out += "  <row><name>Name " + std::to_string(i) + "</name></row>\n";
    return out + "</form1>\n</xfa:data>\n</xfa:datasets>\n";
}

Object flate(const std::string& text) {
    return Object(quorvant_cos::Stream::flate(
        Dict{}, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
}

// A document whose AcroForm holds an XFA array with a template and the packet.
Document form() {
    Document doc = Document::new_empty();
    const auto root = *doc.root();
    Dict catalog = *doc.get(root.num)->as_dict();
    Array xfa{Object(PdfString::text("template")),
              Object(doc.add(flate("<template xmlns=\"http://www.xfa.org/schema/xfa-template/3.3/\">"
                                   "<subform name=\"form1\"/></template>"))),
              Object(PdfString::text("datasets")), Object(doc.add(flate(packet_text())))};
    Dict acroform;
    acroform.set("Fields", Object(Array{}));
    acroform.set("XFA", Object(std::move(xfa)));
    catalog.set("AcroForm", Object(doc.add(Object(std::move(acroform)))));
    doc.set(root.num, root.generation, Object(std::move(catalog)));
    return doc;
}

std::vector<values::FieldDatum> changed_fields() {
    std::vector<values::FieldDatum> out;
    for (int i = 0; i < kNodes; ++i)
        out.push_back({"form1[0].row[" + std::to_string(i) + "].name[0]",
                       values::FieldData{values::FieldData::Text{"Changed " + std::to_string(i)}},
                       quorvant_cos::ObjRef{}});
    return out;
}

void BM_WriteDatasets(benchmark::State& state) {
    const Document base = form();
    const auto fields = changed_fields();
    for (auto _ : state) {
        state.PauseTiming();
        Document doc = base.clone();
        state.ResumeTiming();
        auto written = quorvant_xfa::data::write::write_datasets_with(doc, nullptr, fields, std::nullopt);
        if (!written || !written->changed) {
            state.SkipWithError("the values were not written");
            return;
        }
        benchmark::DoNotOptimize(written->stream);
    }
}
BENCHMARK(BM_WriteDatasets)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_XmllintPacket(benchmark::State& state) {
    const auto path = std::filesystem::temp_directory_path() / "qv_bench_xfa_data.xml";
    std::ofstream(path, std::ios::binary) << packet_text();
    for (auto _ : state) {
        if (!qv_bench::run_quiet({"xmllint", "--noout", path.string()})) {
            state.SkipWithError("xmllint failed");
            break;
        }
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_XmllintPacket)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportData(benchmark::State& state) {
    const Document doc = form();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = quorvant_xfa::data::import::export_data(doc, false, "form.pdf");
        if (!text) {
            state.SkipWithError("the export failed");
            return;
        }
        bytes = text->size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ExportData)->Unit(benchmark::kMillisecond)->UseRealTime();

const char* kLargeForm = QV_CORPUS_DIR "/pdfjs/xfa_filled_imm1344e.pdf";

std::optional<Document> large_form() {
    std::ifstream in(kLargeForm, std::ios::binary);
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
        std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    auto doc = Document::open_as(bytes, {}, Document::kMaxDecodeLimit);
    if (!doc) return std::nullopt;
    return std::move(*doc);
}

void BM_HasPasswordValues(benchmark::State& state) {
    const auto doc = large_form();
    if (!doc) {
        state.SkipWithError("the corpus file does not open");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(quorvant_xfa::data::passwords::has_password_values(*doc));
}
BENCHMARK(BM_HasPasswordValues)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WalkerChildren(benchmark::State& state) {
    const auto doc = large_form();
    if (!doc) {
        state.SkipWithError("the corpus file does not open");
        return;
    }
    auto form = quorvant_xfa::script::template_of(*doc);
    const auto text = quorvant_xfa::data::import::datasets_packet(*doc);
    if (!form || !text || !*text) {
        state.SkipWithError("the form has no template or data");
        return;
    }
    const auto tree = quorvant_xfa::data::path::parse_datasets(**text);
    const quorvant_xfa::model::Node root(form->root);
    std::size_t events = 0;
    for (auto _ : state) {
        quorvant_xfa::script::Walker walker;
        walker.form = &*form;
        walker.data = tree ? &*tree : nullptr;
        auto nodes = walker.children(std::span(&root, 1), {}, 0);
        benchmark::DoNotOptimize(nodes);
        events = walker.events.size();
    }
    state.counters["events"] = static_cast<double>(events);
}
BENCHMARK(BM_WalkerChildren)->Unit(benchmark::kMillisecond)->UseRealTime();

// A laid-out form's field tree: 5,000 fields under 50 parents, each with its SOM path.
void BM_FieldsBySom(benchmark::State& state) {
    Document doc = form();
    Array top;
    for (int p = 0; p < 50; ++p) {
        Array kids;
        for (int i = 0; i < 100; ++i) {
            Dict f;
            f.set("T", Object(PdfString::text("f" + std::to_string(i))));
            f.set("QVSom", Object(PdfString::text("form1[0].p" + std::to_string(p) + "[0].f" +
                                                  std::to_string(i) + "[0]")));
            kids.push_back(Object(doc.add(Object(std::move(f)))));
        }
        Dict parent;
        parent.set("T", Object(PdfString::text("p" + std::to_string(p))));
        parent.set("Kids", Object(std::move(kids)));
        top.push_back(Object(doc.add(Object(std::move(parent)))));
    }
    const auto acro = quorvant_xfa::script::acroform(doc);
    Dict dict = acro->second;
    dict.set("Fields", Object(std::move(top)));
    doc.set(acro->first->num, acro->first->generation, Object(std::move(dict)));
    for (auto _ : state) {
        auto map = quorvant_xfa::script::fields_by_som(doc);
        if (map.size() != 5'000) {
            state.SkipWithError("the map is not whole");
            return;
        }
        benchmark::DoNotOptimize(map);
    }
}
BENCHMARK(BM_FieldsBySom)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
