// Sheet layout and page ranges as the print dialog runs them on every frame: 2,000 Letter pages
// one per sheet at Fit, 4-up cut and stack, as a booklet, as labels and as a 200 % poster
// (18,000 sheets); and the range "1-2000" read against 2,000 page labels.
//
//   bench_print_layout [--benchmark_filter=...]

#include "quorvant_print/range.hpp"
#include "quorvant_print/settings.hpp"
#include "quorvant_print/sheets.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace st = quorvant_print::settings;
namespace sh = quorvant_print::sheets;
namespace range = quorvant_print::range;

constexpr std::uint64_t kPages = 2000;

// Selects every page in order by zero-based index, 0 to 1999, whereas the range text in
// BM_RangeWithLabels counts from 1.
st::Settings settings_of(st::SheetLayout layout) {
    st::Settings s;
    for (std::uint64_t i = 0; i < kPages; ++i) s.pages.push_back(i);
    s.sheet_layout = layout;
    return s;
}

// Callers build the settings beforehand and the sizes are made before the loop, so only sh::layout
// is timed. There is one size for each selected page, so kPages must govern both. The sheet count
// comes from the last iteration.
void run(benchmark::State& state, const st::Settings& settings) {
    const std::vector<sh::PageSize> sizes(kPages, sh::PageSize{612, 792});
    std::size_t sheets = 0;
    for (auto _ : state) {
        auto got = sh::layout(sizes, settings);
        if (!got) std::abort();
        sheets = got->size();
        benchmark::DoNotOptimize(got->data());
    }
    state.counters["sheets"] = static_cast<double>(sheets);
}

void BM_SizeFit(benchmark::State& state) { run(state, settings_of(st::Size{st::SizeMode::fit()})); }

void BM_CutAndStack4Up(benchmark::State& state) {
    run(state, settings_of(st::Multiple{2, 2, 4, st::PageOrder::CutAndStack, true, true}));
}

void BM_Booklet(benchmark::State& state) { run(state, settings_of(st::Booklet{})); }

void BM_Label(benchmark::State& state) {
    st::Settings s = settings_of(st::Label{});
    // Only even indexes get an area; odd ones keep an empty entry. The last field alternates among
    // those set: true for pages 0, 4 and 8, false for 2 and 6. The resize has to precede the
    // indexing and does nothing after the first pass.
    for (std::uint64_t i = 0; i < kPages; i += 2)
        s.label_areas.resize(kPages), s.label_areas[i] = st::LabelArea{36, 400, 576, 756, i % 4 == 0};
    run(state, s);
}

// 18,000 sheets for 2,000 pages is 9 sheets a page, which makes this the case with by far the most
// output per page.
void BM_Poster200(benchmark::State& state) { run(state, settings_of(st::Poster{200, 0, true})); }

// The labels run from A-1 to A-2000, so neither end of "1-2000" equals a label and the text has to
// be taken as page numbers. The size check confirms that all pages were selected.
void BM_RangeWithLabels(benchmark::State& state) {
    std::vector<std::string> labels;
    for (std::uint64_t i = 0; i < kPages; ++i) labels.push_back("A-" + std::to_string(i + 1));
    for (auto _ : state) {
        auto got = range::select_pages(kPages, "1-2000", labels, range::Subset::All, false);
        if (!got || got->size() != kPages) std::abort();
        benchmark::DoNotOptimize(got->data());
    }
}

BENCHMARK(BM_SizeFit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CutAndStack4Up)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Booklet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Label)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Poster200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RangeWithLabels)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
