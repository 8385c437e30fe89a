// The added-content store: `add_content` of a 2,000-character Helvetica text box and of a
// 300-character Arabic text box (shaped, drawn with Type 3 fonts), each on a fresh copy of a
// one-page document; and `scan_markers` over long/pgfmanual.pdf with 100 added items spread
// over its pages (the engine scans once per document change).
//
//   bench_edit_added [--benchmark_filter=...]

#include "quorvant_cos/document/document.hpp"
#include "quorvant_edit/added/store.hpp"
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
namespace added = quorvant_edit::added;
namespace store = quorvant_edit::added::store;

// The text has no cross-reference table, so opening it relies on the reader finding the objects
// itself. The page has neither /Contents nor /Resources, so added content starts from nothing.
const std::string kPage = "%PDF-1.7\n"
                          "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                          "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                          "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n"
                          "trailer << /Root 1 0 R >>\n%%EOF\n";

std::string corpus_file(const char* rel) {
    const char* dir = std::getenv("QV_CORPUS_DIR");
    // A variable that is set but empty counts as unset, and the folder compiled in is used.
    return std::string(dir && *dir ? dir : QV_CORPUS_DIR) + "/" + rel;
}

Document open(std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
    auto d = Document::open_as(std::move(bytes), {}, Document::kMaxDecodeLimit);
    // The helpers have no benchmark state to report an error through, so a document that does not
    // open ends the program.
    if (!d) std::abort();
    return std::move(*d);
}

Document one_page() {
    return open(std::make_shared<const std::vector<std::uint8_t>>(kPage.begin(), kPage.end()));
}

void add_box(benchmark::State& state, const added::Content::Text& t) {
    const Document base = one_page();
    for (auto _ : state) {
        // add_content changes the document, so each iteration starts from a copy without the
        // earlier boxes. The copy is made inside the timed loop and is part of the result.
        Document doc = base;
        auto r = store::add_content(doc, 0, t);
        if (!r) {
            state.SkipWithError(r.error().message().c_str());
            return;
        }
        benchmark::DoNotOptimize(r);
    }
}

void BM_AddHelvetica2000(benchmark::State& state) {
    added::Content::Text t;
    // The phrase is 28 characters long, so the loop stops after 72 rounds at 2,016 and the resize
    // cuts off 16. The text is ASCII, so no character is split.
    while (t.text.size() < 2000)
        t.text += "Lorem ipsum dolor sit amet. ";
    t.text.resize(2000);
    // The box leaves 36 units free on every side of the 612 × 792 page: 612 − 36 = 576 and 792 −
    // 36 = 756.
    t.rect = {36, 36, 576, 756};
    t.size = 10;
    add_box(state, t);
}
BENCHMARK(BM_AddHelvetica2000)->Unit(benchmark::kMillisecond);

void BM_AddArabic300(benchmark::State& state) {
    // "مرحبا بالعالم " is 14 characters: 21 of them and "مرحبا " make 300.
    added::Content::Text t;
    // The rounds are counted because size() would count bytes: in UTF-8 these 300 characters take
    // 557.
    for (int i = 0; i < 21; ++i)
        t.text += "مرحبا بالعالم ";
    t.text += "مرحبا ";
    t.rect = {36, 36, 576, 756};
    t.size = 10;
    add_box(state, t);
}
BENCHMARK(BM_AddArabic300)->Unit(benchmark::kMillisecond);

void BM_ScanPgfmanual100(benchmark::State& state) {
    std::ifstream in(corpus_file("long/pgfmanual.pdf"), std::ios::binary);
    Document doc = open(std::make_shared<const std::vector<std::uint8_t>>(
        std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    const std::size_t pages = quorvant_model::pages(doc).size();
    added::Content::Text t;
    t.text = "Added note";
    t.rect = {36, 700, 300, 756};
    for (std::size_t i = 0; i < 100; ++i)
        if (!store::add_content(doc, i * pages / 100, t)) std::abort();
    for (auto _ : state) {
        auto scan = added::scan_markers(doc);
        // A scan that misses an item, or finds others already in the file, would time different
        // work, so it ends the run.
        if (scan.items.size() != 100) std::abort();
        benchmark::DoNotOptimize(scan);
    }
}
BENCHMARK(BM_ScanPgfmanual100)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
