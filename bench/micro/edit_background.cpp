// Page background reading: `page_background` of the densest page (the most content bytes) of
// perf/pdf-spec-1-100.pdf, which stops at the page's first paint, and of a page whose first
// paint is a full-page colour fill after 60 nested saves.
//
//   bench_edit_background [--benchmark_filter=...]

#include "quorvant_cos/document/document.hpp"
#include "quorvant_edit/background.hpp"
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
namespace bg = quorvant_edit::background;

std::string corpus_file(const char* rel) {
    const char* dir = std::getenv("QV_CORPUS_DIR");
    // An empty variable is treated like a missing one, so the path never starts at the root by
    // accident of an empty folder name.
    return std::string(dir && *dir ? dir : QV_CORPUS_DIR) + "/" + rel;
}

Document open(std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
    auto d = Document::open_as(std::move(bytes), {}, Document::kMaxDecodeLimit);
    if (!d) std::abort();
    return std::move(*d);
}

Document open_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                             std::istreambuf_iterator<char>());
    // A file that is missing or cannot be read leaves the buffer empty, and the run stops here
    // before any parsing.
    if (bytes->empty()) std::abort();
    return open(std::move(bytes));
}

// The search for the page runs once, before the timed loop, so only page_background is measured.
void DensestSpecPage(benchmark::State& state) {
    const Document doc = open_file(corpus_file("perf/pdf-spec-1-100.pdf"));
    const auto pages = quorvant_model::pages(doc);
    std::size_t densest = 0, most = 0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const auto streams = quorvant_edit::text::lines::content_streams(doc, pages[i]);
        // A page whose streams cannot be read is passed over and cannot be chosen.
        if (!streams) continue;
        std::size_t bytes = 0;
        for (const auto& s : *streams) bytes += s.bytes.size();
        // The strict comparison keeps the first of several equal pages. If no page has any content
        // bytes, the choice stays at index 0.
        if (bytes > most) {
            most = bytes;
            densest = i;
        }
    }
    for (auto _ : state) benchmark::DoNotOptimize(bg::page_background(doc, densest));
    // The index counts from 0 and the reported page from 1, so index 41 shows as page 42.
    state.counters["page"] = static_cast<double>(densest + 1);
    state.counters["content_bytes"] = static_cast<double>(most);
}
BENCHMARK(DensestSpecPage)->Unit(benchmark::kMicrosecond);

void NestedFill(benchmark::State& state) {
    std::string content;
    // The saves are never closed by a Q, so the fill is painted 60 levels deep.
    for (int i = 0; i < 60; ++i) content += "q ";
    // The rectangle has the numbers of the /MediaBox below, which is what makes the fill cover the
    // full page. Change both together.
    content += "0.9 0.95 1 rg 0 0 612 792 re f";
    // /Length is taken from the content itself: 60 × 2 characters of saves and 30 of painting make
    // 150. There is no cross-reference table, so no offsets need keeping in step when the text
    // changes.
    const std::string pdf = "%PDF-1.7\n"
                            "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                            "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                            "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >> endobj\n"
                            "4 0 obj << /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                            "\nendstream\nendobj\n"
                            "trailer << /Root 1 0 R >>\n%%EOF\n";
    const Document doc = open(std::make_shared<const std::vector<std::uint8_t>>(pdf.begin(), pdf.end()));
    for (auto _ : state) benchmark::DoNotOptimize(bg::page_background(doc, 0));
}
BENCHMARK(NestedFill)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
