// The checks every save makes for password values, and the listing of document scripts.
//
//   bench_forms_passwords [--benchmark_filter=...]
//
// BM_PasswordFields runs `values::password_fields` on an open document whose objects were read
// once before the loop (the save path asks it of the working document, whose objects are
// parsed already): 0 perf/pdf-spec-1-100.pdf (no form, 123,902 objects), 1
// pdfjs/prefilled_f1040.pdf (242 fields, none a password), 2 a generated form of 10,000 text
// fields on 100 pages, one of them a filled password field (the quick check finds it, so the
// form is read). The generated form is written to the temporary folder, for
// `qv-bench save --incremental` to save beside it. BM_DocumentScriptsNamed lists a generated
// JavaScript name tree of 10,000 nodes (one root, 9,999 leaves with one script each).

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_forms/script_actions.hpp"
#include "quorvant_forms/values.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::PdfString;
using quorvant_cos::document::Document;

std::filesystem::path corpus(const char* rel) {
    const char* dir = std::getenv("QV_CORPUS_DIR");
    return std::filesystem::path(dir ? dir : QV_CORPUS_DIR) / rel;
}

Dict entries(std::initializer_list<std::pair<const char*, Object>> list) {
    Dict d;
    for (const auto& [k, v] : list) d.set(k, v);
    return d;
}

// 10,000 text fields, 100 to each of 100 pages; the first a password field holding a value.
const std::string& generated_form() {
    static const std::string path = [] {
        Document doc = Document::new_empty();
        Array fields;
        Array pages;
        const ObjRef tree = doc.add(Object(Dict{}));
        for (int p = 0; p < 100; ++p) {
            Array annots;
            const ObjRef page_ref = doc.add(Object(Dict{}));
            for (int i = 0; i < 100; ++i) {
                const double x = (i % 10) * 55.0;
                const double y = (i / 10) * 70.0;
                const bool secret = p == 0 && i == 0;
                const ObjRef w = doc.add(Object(entries({
                    {"Type", Object::name("Annot")},
                    {"Subtype", Object::name("Widget")},
                    {"FT", Object::name("Tx")},
                    {"Ff", Object::integer(secret ? 8192 : 0)},
                    {"T", Object::string("p" + std::to_string(p) + "f" + std::to_string(i))},
                    {"V", Object::string(secret ? "s3cret" : "value " + std::to_string(i))},
                    {"Rect", Object(Array{Object::real(x), Object::real(y), Object::real(x + 50),
                                          Object::real(y + 20)})},
                    {"P", Object(page_ref)},
                    {"F", Object::integer(4)},
                })));
                annots.push_back(Object(w));
                fields.push_back(Object(w));
            }
            doc.set(page_ref.num, 0, Object(entries({
                {"Type", Object::name("Page")},
                {"Parent", Object(tree)},
                {"MediaBox", Object(Array{Object(0), Object(0), Object(612), Object(792)})},
                {"Annots", Object(std::move(annots))},
            })));
            pages.push_back(Object(page_ref));
        }
        doc.set(tree.num, 0, Object(entries({{"Type", Object::name("Pages")},
                                            {"Kids", Object(std::move(pages))},
                                            {"Count", Object(100)}})));
        const ObjRef form = doc.add(Object(entries({{"Fields", Object(std::move(fields))},
                                                    {"DA", Object::string("/Helv 0 Tf 0 g")}})));
        const ObjRef catalog = doc.add(Object(entries(
            {{"Type", Object::name("Catalog")}, {"Pages", Object(tree)}, {"AcroForm", Object(form)}})));
        doc.trailer_mut().set("Root", Object(catalog));
        const auto bytes = quorvant_cos::writer::write_full(doc, {});
        const auto out = std::filesystem::temp_directory_path() / "qv-bench-forms-passwords-10000.pdf";
        std::ofstream file(out, std::ios::binary);
        if (bytes) file.write(reinterpret_cast<const char*>(bytes->data()),
                              static_cast<std::streamsize>(bytes->size()));
        return out.string();
    }();
    return path;
}

std::string file_of(int which) {
    switch (which) {
    case 0: return corpus("perf/pdf-spec-1-100.pdf").string();
    case 1: return corpus("pdfjs/prefilled_f1040.pdf").string();
    default: return generated_form();
    }
}

void BM_PasswordFields(benchmark::State& state) {
    const std::string path = file_of(static_cast<int>(state.range(0)));
    std::ifstream in(path, std::ios::binary);
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
        std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    auto doc = Document::open_as(bytes, {}, Document::kMaxDecodeLimit);
    if (!doc) {
        state.SkipWithError((path + " is missing or unreadable").c_str());
        return;
    }
    std::size_t found = quorvant_forms::values::password_fields(*doc).size();  // warm
    for (auto _ : state) {
        found = quorvant_forms::values::password_fields(*doc).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_PasswordFields)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_DocumentScriptsNamed(benchmark::State& state) {
    Document doc = Document::new_empty();
    Array kids;
    for (int i = 1; i < 10'000; ++i) {
        const ObjRef action = doc.add(Object(entries(
            {{"S", Object::name("JavaScript")},
             {"JS", Object(PdfString::text("function f" + std::to_string(i) + "() { return " +
                                           std::to_string(i) + "; }"))}})));
        const ObjRef leaf = doc.add(Object(entries(
            {{"Names", Object(Array{Object(PdfString::text("s" + std::to_string(i))),
                                    Object(action)})}})));
        kids.push_back(Object(leaf));
    }
    const ObjRef root = doc.add(Object(entries({{"Kids", Object(std::move(kids))}})));
    const ObjRef catalog = doc.add(Object(entries(
        {{"Type", Object::name("Catalog")},
         {"Names", Object(entries({{"JavaScript", Object(root)}}))}})));
    doc.trailer_mut().set("Root", Object(catalog));
    std::size_t listed = 0;
    for (auto _ : state) {
        listed = quorvant_forms::scripting::document_scripts_named(doc).size();
        benchmark::DoNotOptimize(listed);
    }
    state.counters["listed"] = static_cast<double>(listed);
}
BENCHMARK(BM_DocumentScriptsNamed)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
