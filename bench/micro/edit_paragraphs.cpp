// Paragraphs of page text: grouping a page's lines (`group_layout`, the lines read beforehand)
// on the page of perf/pdf-spec-1-100.pdf with the most text lines and on page 1 of
// pdfjs/tracemonkey.pdf; mapping an edited 10,000-word paragraph with 60 scattered edits back to
// its lines (`edited_spans`, run per frame while typing); wrapping a 4 MB paragraph (`wrap`);
// and moving every paragraph of tracemonkey page 1 (`translate_blocks`).
//
//   bench_edit_paragraphs [--benchmark_filter=...]

#include "quorvant_cos/document/document.hpp"
#include "quorvant_edit/text/blocks.hpp"
#include "quorvant_edit/text/grouping.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_edit/text/rewrite.hpp"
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
namespace blocks = quorvant_edit::text::blocks;
namespace grouping = quorvant_edit::text::regions::grouping;
namespace lines = quorvant_edit::text::lines;
using quorvant_edit::text::TextLine;

std::string corpus_file(const char* rel) {
    const char* dir = std::getenv("QV_CORPUS_DIR");
    return std::string(dir && *dir ? dir : QV_CORPUS_DIR) + "/" + rel;
}

Document open(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
        std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    auto d = Document::open_as(std::move(bytes), {}, Document::kMaxDecodeLimit);
    if (!d) std::abort();
    return std::move(*d);
}

const std::vector<TextLine>& densest_spec_lines() {
    static const std::vector<TextLine> best = [] {
        const Document doc = open(corpus_file("perf/pdf-spec-1-100.pdf"));
        std::vector<TextLine> most;
        const std::size_t count = quorvant_model::pages(doc).size();
        for (std::size_t p = 0; p < count; ++p) {
            auto l = lines::text_lines(doc, p);
            if (l && l->size() > most.size()) most = std::move(*l);
        }
        return most;
    }();
    return best;
}

const std::vector<TextLine>& tracemonkey_lines() {
    static const std::vector<TextLine> l = [] {
        const Document doc = open(corpus_file("pdfjs/tracemonkey.pdf"));
        auto got = lines::text_lines(doc, 0);
        if (!got) std::abort();
        return std::move(*got);
    }();
    return l;
}

void BM_GroupDensestSpecPage(benchmark::State& state) {
    const auto& l = densest_spec_lines();
    for (auto _ : state)
        benchmark::DoNotOptimize(grouping::group_layout(l, true));
    state.counters["lines"] = static_cast<double>(l.size());
}
BENCHMARK(BM_GroupDensestSpecPage)->Unit(benchmark::kMillisecond);

void BM_GroupTracemonkeyPage1(benchmark::State& state) {
    const auto& l = tracemonkey_lines();
    for (auto _ : state)
        benchmark::DoNotOptimize(grouping::group_layout(l, true));
    state.counters["lines"] = static_cast<double>(l.size());
}
BENCHMARK(BM_GroupTracemonkeyPage1)->Unit(benchmark::kMillisecond);

// A paragraph of 10,000 words on rows of 12 words, and the same text with `range(0)` words
// changed at even distances. 30 changed words are 60 word edits, which the comparison still
// follows word by word (its worst case); 60 are 120, past its limit of 64, so it falls back to
// one changed region.
void BM_EditedSpans(benchmark::State& state) {
    std::vector<TextLine> rows;
    std::string text;
    for (int r = 0; r < 10'000 / 12 + 1; ++r) {
        TextLine l;
        for (int w = 0; w < 12; ++w)
            l.text += (w ? " word" : "word") + std::to_string(r * 12 + w);
        l.size = 10;
        l.matrix = {10, 0, 0, 10, 72, 700.0 - 12 * r};
        l.start = {72, 700.0 - 12 * r};
        l.bounds = {72, 698.0 - 12 * r, 500, 708.0 - 12 * r};
        l.oriented = l.bounds;
        rows.push_back(std::move(l));
    }
    const auto grouped = grouping::group_layout(rows, true);
    if (grouped.size() != 1) std::abort();
    const blocks::TextBlock& block = grouped[0];
    std::string edited = block.line_text;
    const auto changed = static_cast<int>(state.range(0));
    for (int i = 0; i < changed; ++i) {
        const std::string word = " word" + std::to_string(i * (10'000 / changed) + 83) + " ";
        const auto at = edited.find(word);
        if (at != std::string::npos) edited.replace(at + 1, word.size() - 2, "changed");
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(block.edited_spans(edited));
}
BENCHMARK(BM_EditedSpans)->Arg(30)->Arg(60)->Unit(benchmark::kMillisecond);

void BM_Wrap4MB(benchmark::State& state) {
    std::string text;
    while (text.size() < 4'000'000)
        text += "lorem ipsum dolor sit amet consectetur ";
    // An advance: 0.5 em per byte at size 10.
    const blocks::Measure measure = [](std::string_view s) {
        return 5.0 * static_cast<double>(s.size());
    };
    for (auto _ : state)
        benchmark::DoNotOptimize(blocks::wrap(text, measure, 468));
}
BENCHMARK(BM_Wrap4MB)->Unit(benchmark::kMillisecond);

void BM_TranslateEveryParagraph(benchmark::State& state) {
    const Document doc = open(corpus_file("pdfjs/tracemonkey.pdf"));
    const auto list = blocks::text_blocks(doc, 0);
    if (!list) std::abort();
    std::vector<std::size_t> all(list->size());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    for (auto _ : state) {
        state.PauseTiming();
        Document copy = doc.clone();
        state.ResumeTiming();
        if (!quorvant_edit::text::rewrite::translate_blocks(copy, 0, all, 6, -4)) std::abort();
    }
}
BENCHMARK(BM_TranslateEveryParagraph)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
