// The form readers' walks, over objects already parsed.
//
//   bench_forms_read [--benchmark_filter=...]
//
// BM_PageWalkManual walks the page tree of long/pgfmanual.pdf (1,321 pages); the objects are
// read once before the loop, so the figure is the walk itself; BM_PageObjectsFetched fetches
// the same page objects by number alone, the floor the walk stands on. BM_WidgetRecords builds the
// record of every widget of a generated form of 5,000 check boxes on 100 pages, each with a
// rectangle, flags, a state dictionary, /AS and /MK.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_forms/read.hpp"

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
using quorvant_cos::document::Document;
namespace read = quorvant_forms::read;

std::filesystem::path corpus(const char* rel) {
    const char* dir = std::getenv("QV_CORPUS_DIR");
    return std::filesystem::path(dir ? dir : QV_CORPUS_DIR) / rel;
}

std::optional<ObjRef> pages_root(const Document& doc) {
    const auto root = doc.root();
    if (!root) return std::nullopt;
    const auto catalog = doc.dict(Object(*root));
    if (!catalog) return std::nullopt;
    return catalog->reference("Pages");
}

void BM_PageWalkManual(benchmark::State& state) {
    std::ifstream in(corpus("long/pgfmanual.pdf"), std::ios::binary);
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
        std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    auto doc = Document::open_as(bytes, {}, Document::kMaxDecodeLimit);
    const auto root = doc ? pages_root(*doc) : std::nullopt;
    if (!root) {
        state.SkipWithError("long/pgfmanual.pdf is missing or unreadable");
        return;
    }
    std::size_t pages = 0;
    // Parse every object of the tree once, so that the loop times only the walk.
    for (read::PageWalk warm(*doc, Array{Object(*root)}); warm.next();)
        ++pages;
    for (auto _ : state) {
        std::size_t n = 0;
        for (read::PageWalk walk(*doc, Array{Object(*root)}); walk.next();)
            ++n;
        benchmark::DoNotOptimize(n);
    }
    state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(BM_PageWalkManual)->Unit(benchmark::kMicrosecond);

// The floor under the walk: fetching the same page objects by number, without the walk.
void BM_PageObjectsFetched(benchmark::State& state) {
    std::ifstream in(corpus("long/pgfmanual.pdf"), std::ios::binary);
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
        std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    auto doc = Document::open_as(bytes, {}, Document::kMaxDecodeLimit);
    const auto root = doc ? pages_root(*doc) : std::nullopt;
    if (!root) {
        state.SkipWithError("long/pgfmanual.pdf is missing or unreadable");
        return;
    }
    std::vector<std::uint32_t> nums;
    for (read::PageWalk warm(*doc, Array{Object(*root)}); const auto page = warm.next();)
        nums.push_back(page->num);
    for (auto _ : state) {
        for (const auto num : nums) benchmark::DoNotOptimize(doc->get(num));
    }
    state.counters["pages"] = static_cast<double>(nums.size());
}
BENCHMARK(BM_PageObjectsFetched)->Unit(benchmark::kMicrosecond);

Dict entries(std::initializer_list<std::pair<const char*, Object>> items) {
    Dict d;
    for (const auto& [k, v] : items)
        d.set(k, v);
    return d;
}

void BM_WidgetRecords(benchmark::State& state) {
    constexpr int kPages = 100;
    constexpr int kWidgets = 5000;
    Document doc = Document::new_empty();
    Dict on;
    on.set("Off", Object::null());
    on.set("Yes", Object::null());
    const Dict field = entries({{"FT", Object::name("Btn")}, {"T", Object::string("boxes")}});
    const ObjRef field_ref = doc.add(Object(field));
    std::vector<ObjRef> widgets;
    read::PageOfWidget pages;
    for (int i = 0; i < kWidgets; ++i) {
        const double x = (i % 50) * 10.0;
        const double y = (i / 50 % 50) * 10.0;
        Dict w = entries({
            {"Type", Object::name("Annot")},
            {"Subtype", Object::name("Widget")},
            {"Parent", Object(field_ref)},
            {"Rect", Object(Array{Object::real(x), Object::real(y), Object::real(x + 8),
                                  Object::real(y + 8)})},
            {"F", Object::integer(4)},
            {"AP", Object(entries({{"N", Object(on)}, {"D", Object(on)}}))},
            {"AS", Object::name(i % 2 ? "Yes" : "Off")},
            {"MK", Object(entries({{"R", Object::integer(0)}}))},
        });
        const ObjRef ref = doc.add(Object(std::move(w)));
        widgets.push_back(ref);
        pages.emplace(ref, static_cast<std::uint64_t>(i % kPages));
    }
    for (auto _ : state) {
        auto records = read::widget_record(doc, field_ref, quorvant_forms::FieldKind::CheckBox, 0,
                                           std::nullopt, field, pages, widgets);
        benchmark::DoNotOptimize(records);
    }
    state.counters["widgets"] = kWidgets;
}
BENCHMARK(BM_WidgetRecords)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
