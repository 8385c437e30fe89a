// Page labels at their limits: reading the largest tree the reader accepts, 199,999 ranges in
// one leaf as the writer makes it (written as a file and reopened so that objects are parsed as
// a real file's are), and checking one roman range over four billion pages.
//
//   bench_organize_labels [--benchmark_filter=...]

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_organize/labels.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using quorvant_cos::document::Document;
namespace labels = quorvant_organize::labels;

constexpr std::int64_t kRanges = 199'999;

Document build() {
    Document doc = Document::new_empty();
    std::vector<labels::LabelRange> ranges;
    ranges.reserve(kRanges);
    for (std::int64_t i = 0; i < kRanges; ++i) {
        ranges.push_back({i % 3 == 0 ? "A-" : "", static_cast<std::uint64_t>(i), 1,
                          i % 2 ? labels::LabelStyle::LowerRoman : labels::LabelStyle::Decimal});
    }
    if (!labels::set_page_label_ranges(doc, ranges)) std::abort();
    auto bytes = quorvant_cos::writer::write_full(doc, {});
    if (!bytes) std::abort();
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
    auto reopened = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!reopened) std::abort();
    return std::move(*reopened);
}

const Document& large() {
    static const Document doc = build();
    return doc;
}

// On a fresh copy each time, as the engine hands one to an edit: every object is parsed anew.
void BM_CheckedRanges(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Document doc = large().clone();
        state.ResumeTiming();
        auto read = labels::checked_ranges(doc);
        if (!read) {
            state.SkipWithError(read.error().message().c_str());
        } else if (read->size() != static_cast<std::size_t>(kRanges)) {
            state.SkipWithError(std::to_string(read->size()).c_str());
        }
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_CheckedRanges)->Unit(benchmark::kMillisecond);

void BM_CheckSpansRomanOverFourBillionPages(benchmark::State& state) {
    const std::vector<labels::LabelRange> ranges{{"", 0, 1, labels::LabelStyle::LowerRoman}};
    for (auto _ : state) {
        auto checked = labels::check_spans(ranges, 4'000'000'000ull);
        benchmark::DoNotOptimize(checked);
    }
}
BENCHMARK(BM_CheckSpansRomanOverFourBillionPages)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
