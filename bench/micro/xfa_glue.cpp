// A fill-in of an XFA form through the session, with its datasets pass, and the parts of it.
//
//   bench_xfa_glue [--benchmark_filter=...]
//
// BM_FillIn500 fills one field of a generated dynamic form of 500 text fields, laid out at
// open, through Session::apply: the edit, the datasets write of every field's value and the
// refresh. The split of that write: BM_FieldRead500 reads the AcroForm fields, BM_DataBinding500
// binds their records to the data nodes (the merge's lookup), BM_DatasetsWrite500 merges and
// writes the packet. BM_FillInImm1344e fills a text field of pdfjs/xfa_filled_imm1344e.pdf, whose
// 481 KB datasets are read through the repair of its bare "&". BM_OpenTextWidget and
// BM_OpenTextWidgetNoXfa open pdfjs/annotation-text-widget.pdf with its values pass and a copy
// without /XFA. Undoing each fill is left out of the time.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_xfa/data/values.hpp"
#include "quorvant_xfa/data/write.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quorvant_engine;
using quorvant_forms::FieldValue;
using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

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

// A dynamic XFA form of `n` text fields in rows on letter pages, written out by hand.
Bytes generated_form(int n) {
    std::string fields, data;
    for (int i = 0; i < n; ++i) {
        fields += "<field name=\"f" + std::to_string(i) + "\" w=\"3in\" h=\"0.25in\"/>";
        data += "<f" + std::to_string(i) + ">value " + std::to_string(i) + "</f" + std::to_string(i) + ">";
    }
    const std::string tmpl =
        "<template xmlns=\"http://www.xfa.org/schema/xfa-template/3.3/\"><subform name=\"form1\" layout=\"tb\">"
        "<pageSet><pageArea name=\"P\"><contentArea x=\"0.25in\" y=\"0.25in\" w=\"8in\" h=\"10.5in\"/>"
        "<medium stock=\"letter\" short=\"8.5in\" long=\"11in\"/></pageArea></pageSet>" +
        fields + "</subform></template>";
    const std::string sets = "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"><xfa:data><form1>" +
                             data + "</form1></xfa:data></xfa:datasets>";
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

// The first text field whose name has `leaf`, else the first text field.
std::string text_field(const document::Document& doc, const std::string& leaf) {
    std::string first;
    for (const auto& f : *doc.fields) {
        if (f.kind != quorvant_forms::FieldKind::Text || (f.flags & 1)) continue;
        if (f.name.find(leaf) != std::string::npos) return f.name;
        if (first.empty()) first = f.name;
    }
    return first;
}

void fill_in(benchmark::State& state, const Bytes& bytes, const std::string& leaf) {
    Session session;
    auto id = session.open("form.pdf", {}, bytes, std::nullopt);
    if (!id) {
        state.SkipWithError(id.error().message().c_str());
        return;
    }
    const auto& doc = **session.find(*id);
    const auto name = text_field(doc, leaf);
    if (name.empty()) {
        state.SkipWithError(doc.info.notes.empty() ? "no text field" : doc.info.notes.front().c_str());
        return;
    }
    std::uint64_t n = 0;
    for (auto _ : state) {
        auto applied = session.apply(*id, edit::Edit(edit::FillIn{name, FieldValue::Text{"typed " + std::to_string(n++)}}));
        if (!applied) {
            state.SkipWithError(applied.error().message().c_str());
            return;
        }
        state.PauseTiming();
        (void)session.undo(*id);
        state.ResumeTiming();
    }
}

void BM_FillIn500(benchmark::State& state) { fill_in(state, generated_form(500), "f250"); }
BENCHMARK(BM_FillIn500)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FillInImm1344e(benchmark::State& state) {
    fill_in(state, read(corpus("pdfjs/xfa_filled_imm1344e.pdf")), "FamilyName");
}
BENCHMARK(BM_FillInImm1344e)->Unit(benchmark::kMillisecond)->UseRealTime();

// The records the datasets pass hands the writer, as the engine makes them for text fields.
std::vector<quorvant_xfa::data::values::FieldDatum> records(const std::vector<quorvant_forms::Field>& fields) {
    using FD = quorvant_xfa::data::values::FieldData;
    std::vector<quorvant_xfa::data::values::FieldDatum> out;
    for (const auto& f : fields)
        out.push_back({f.name, FD{FD::Text{f.value.empty() ? std::string() : f.value.front()}}, f.reference});
    return out;
}

// The laid-out 500-field form as the session holds it.
const quorvant_cos::document::Document& laid_out_500() {
    static Session session;
    static const auto id = session.open("form.pdf", {}, generated_form(500), std::nullopt).value();
    return (**session.find(id)).editor->doc;
}

void BM_FieldRead500(benchmark::State& state) {
    const auto& doc = laid_out_500();
    for (auto _ : state) benchmark::DoNotOptimize(quorvant_forms::read::fields_with_adopted(doc));
}
BENCHMARK(BM_FieldRead500)->Unit(benchmark::kMillisecond);

void BM_DataBinding500(benchmark::State& state) {
    const auto& doc = laid_out_500();
    const auto recs = records(quorvant_forms::read::fields_with_adopted(doc).fields);
    for (auto _ : state) benchmark::DoNotOptimize(quorvant_xfa::data::values::wanted(doc, recs, nullptr));
}
BENCHMARK(BM_DataBinding500)->Unit(benchmark::kMillisecond);

void BM_DatasetsWrite500(benchmark::State& state) {
    const auto& doc = laid_out_500();
    auto recs = records(quorvant_forms::read::fields_with_adopted(doc).fields);
    if (recs.size() <= 250) {
        state.SkipWithError("the form was not laid out");
        return;
    }
    recs[250].data = {quorvant_xfa::data::values::FieldData::Text{"typed"}};
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = doc.clone();
        state.ResumeTiming();
        benchmark::DoNotOptimize(quorvant_xfa::data::write::write_datasets_with(copy, nullptr, recs, std::nullopt));
    }
}
BENCHMARK(BM_DatasetsWrite500)->Unit(benchmark::kMillisecond);

void open_each(benchmark::State& state, const Bytes& bytes) {
    for (auto _ : state) {
        Session session;
        auto id = session.open("form.pdf", {}, bytes, std::nullopt);
        if (!id) {
            state.SkipWithError(id.error().message().c_str());
            return;
        }
        benchmark::DoNotOptimize(id);
    }
}

void BM_OpenTextWidget(benchmark::State& state) {
    open_each(state, read(corpus("pdfjs/annotation-text-widget.pdf")));
}
BENCHMARK(BM_OpenTextWidget)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same file with /XFA taken off its AcroForm, written as an update.
Bytes without_xfa() {
    auto doc = quorvant_cos::document::Document::open_as(read(corpus("pdfjs/annotation-text-widget.pdf")), {},
                                                         quorvant_cos::document::Document::kMaxDecodeLimit)
                   .value();
    using quorvant_cos::Dict;
    using quorvant_cos::Object;
    const auto root = *doc.root();
    auto catalog = *doc.get(root.num)->as_dict();
    const Object* entry = catalog.get("AcroForm");
    if (entry && entry->as_ref()) {
        const auto ref = *entry->as_ref();
        auto form = *doc.get(ref.num)->as_dict();
        form.remove("XFA");
        doc.set(ref.num, ref.generation, Object(std::in_place_type<Dict>, std::move(form)));
    } else if (entry && entry->as_dict()) {
        auto form = *entry->as_dict();
        form.remove("XFA");
        catalog.set("AcroForm", Object(std::in_place_type<Dict>, std::move(form)));
        doc.set(root.num, root.generation, Object(std::in_place_type<Dict>, std::move(catalog)));
    }
    quorvant_cos::writer::WriteOptions options;
    return std::make_shared<const std::vector<std::uint8_t>>(quorvant_cos::writer::write_incremental(doc, options).value());
}

void BM_OpenTextWidgetNoXfa(benchmark::State& state) { open_each(state, without_xfa()); }
BENCHMARK(BM_OpenTextWidgetNoXfa)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
