// The object tool's page inventory and group move: `editable_objects` of pdfjs/tracemonkey.pdf
// page 2 and of the page of perf/pdf-spec-1-100.pdf with the most text lines, and
// `move_objects` of 200 mixed objects (80 paragraphs, 80 images, 40 added text boxes) on a
// generated page, listing before and after included.
//
//   bench_edit_objects [--benchmark_filter=...]

#include "quorvant_cos/document/document.hpp"
#include "quorvant_edit/added/store.hpp"
#include "quorvant_edit/objects/select.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_model/page_tree.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using quorvant_cos::document::Document;
namespace obj = quorvant_edit::objects;

std::string corpus_file(const char* rel) {
    const char* dir = std::getenv("QV_CORPUS_DIR");
    return std::string(dir && *dir ? dir : QV_CORPUS_DIR) + "/" + rel;
}

Document open(const std::string& bytes) {
    auto d = Document::open_as(std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()),
                               {}, Document::kMaxDecodeLimit);
    if (!d) std::abort();
    return std::move(*d);
}

Document open_file(const char* rel) {
    std::ifstream in(corpus_file(rel), std::ios::binary);
    return open(std::string(std::istreambuf_iterator<char>(in), {}));
}

void list(benchmark::State& state, const Document& doc, std::uint64_t page) {
    for (auto _ : state) {
        auto r = obj::editable_objects(doc, page);
        if (!r) {
            state.SkipWithError(r.error().message().c_str());
            return;
        }
        benchmark::DoNotOptimize(r);
    }
}

void BM_ListTracemonkeyPage2(benchmark::State& state) {
    list(state, open_file("pdfjs/tracemonkey.pdf"), 1);
}
BENCHMARK(BM_ListTracemonkeyPage2)->Unit(benchmark::kMillisecond);

void BM_ListDensestSpecPage(benchmark::State& state) {
    const Document doc = open_file("perf/pdf-spec-1-100.pdf");
    std::uint64_t densest = 0;
    std::size_t most = 0;
    for (std::uint64_t p = 0; p < quorvant_model::pages(doc).size(); ++p) {
        const auto lines = quorvant_edit::text::lines::text_lines(doc, p);
        if (lines && lines->size() > most) {
            most = lines->size();
            densest = p;
        }
    }
    state.SetLabel("page " + std::to_string(densest + 1) + ", " + std::to_string(most) + " lines");
    list(state, doc, densest);
}
BENCHMARK(BM_ListDensestSpecPage)->Unit(benchmark::kMillisecond);

void BM_Move200Mixed(benchmark::State& state) {
    std::string content;
    for (int i = 0; i < 80; ++i) {
        const int x = 40 + (i % 4) * 140, y = 760 - (i / 4) * 36;
        content += "BT /F1 9 Tf " + std::to_string(x) + " " + std::to_string(y) +
                   " Td (Paragraph " + std::to_string(i) + ") Tj ET\n";
        content += "q 20 0 0 10 " + std::to_string(x) + " " + std::to_string(y - 14) +
                   " cm /Im0 Do Q\n";
    }
    const std::string pdf =
        "%PDF-1.7\n"
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R "
        "/Resources << /Font << /F1 4 0 R >> /XObject << /Im0 5 0 R >> >> >> endobj\n"
        "4 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
        ">> endobj\n"
        "5 0 obj << /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent "
        "8 /Length 1 >> stream\nx\nendstream endobj\n"
        "6 0 obj << /Length " + std::to_string(content.size()) + " >> stream\n" + content +
        "\nendstream endobj\n"
        "trailer << /Root 1 0 R >>\n%%EOF\n";
    Document base = open(pdf);
    for (int i = 0; i < 40; ++i) {
        quorvant_edit::added::Content::Text box;
        box.text = "Box " + std::to_string(i);
        box.rect = {20.0 + (i % 8) * 70, 20.0 + (i / 8) * 30, 80.0 + (i % 8) * 70,
                    40.0 + (i / 8) * 30};
        if (!quorvant_edit::added::store::add_content(base, 0, box)) std::abort();
    }
    const auto listed = obj::editable_objects(base, 0);
    if (!listed || listed->size() != 200) {
        state.SkipWithError("the generated page does not list 200 objects");
        return;
    }
    std::vector<obj::ObjectTarget> all;
    for (const auto& o : *listed) all.push_back(o.target);
    for (auto _ : state) {
        Document doc = base;
        auto r = obj::move_objects(doc, 0, all, {3, -2});
        if (!r) {
            state.SkipWithError(r.error().message().c_str());
            return;
        }
        benchmark::DoNotOptimize(doc);
    }
}
BENCHMARK(BM_Move200Mixed)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
