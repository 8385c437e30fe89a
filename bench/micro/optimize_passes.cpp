// The optimizer's clean-up passes against stated targets (no peer runs these passes alone):
//   - remove_unused on perf/pdf-spec-1-100.pdf: under 2 s;
//   - remove_invalid plus remove_unreferenced_dests on long/pgfmanual.pdf: under 1.5 s;
//   - merge_page on a generated page of 2,000 and 4,000 strips in runs that never form a column:
//     twice the strips at most 2.5 × the time.
// Each iteration works on a fresh copy of the opened document, made outside the timing.
//
//   bench_optimize_passes [--benchmark_filter=...]

#include "quorvant_annot/lookup.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_optimize/fragments.hpp"
#include "quorvant_optimize/links.hpp"
#include "quorvant_optimize/unused.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using quorvant_cos::ObjRef;
using quorvant_cos::document::Document;
using quorvant_cos::object::Dict;
using quorvant_cos::object::Object;
using quorvant_cos::object::Stream;

std::filesystem::path corpus(const char* rel) {
    const char* dir = std::getenv("QV_CORPUS_DIR");
    return std::filesystem::path(dir ? dir : QV_CORPUS_DIR) / rel;
}

std::optional<Document> open(const char* rel) {
    std::ifstream in(corpus(rel), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!doc) return std::nullopt;
    return std::move(*doc);
}

struct Go final : quorvant_optimize::Progress {
    bool report(const quorvant_optimize::Stage&) override { return true; }
};

void BM_RemoveUnusedSpec(benchmark::State& state) {
    auto doc = open("perf/pdf-spec-1-100.pdf");
    if (!doc) {
        state.SkipWithError("does not open");
        return;
    }
    const auto pages = quorvant_annot::lookup::page_refs(*doc);
    if (!pages) {
        state.SkipWithError("no pages");
        return;
    }
    std::uint64_t removed = 0;
    Go go;
    for (auto _ : state) {
        state.PauseTiming();
        Document copy = doc->clone();
        state.ResumeTiming();
        auto r = quorvant_optimize::unused::remove_unused(copy, *pages, go);
        removed = r ? *r : 0;
        benchmark::DoNotOptimize(copy);
    }
    state.counters["removed"] = static_cast<double>(removed);
}
BENCHMARK(BM_RemoveUnusedSpec)->Unit(benchmark::kMillisecond);

void BM_LinksPgfmanual(benchmark::State& state) {
    auto doc = open("long/pgfmanual.pdf");
    if (!doc) {
        state.SkipWithError("does not open");
        return;
    }
    const auto pages = quorvant_annot::lookup::page_refs(*doc);
    if (!pages) {
        state.SkipWithError("no pages");
        return;
    }
    std::uint64_t links = 0, dests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Document copy = doc->clone();
        state.ResumeTiming();
        auto invalid = quorvant_optimize::links::remove_invalid(copy, *pages);
        auto unreferenced = quorvant_optimize::links::remove_unreferenced_dests(copy);
        links = invalid ? invalid->first : 0;
        dests = unreferenced ? *unreferenced : 0;
        benchmark::DoNotOptimize(copy);
    }
    state.counters["links"] = static_cast<double>(links);
    state.counters["dests"] = static_cast<double>(dests);
}
BENCHMARK(BM_LinksPgfmanual)->Unit(benchmark::kMillisecond);

// A page of `n` strips side by side in rows, all one run that is never a column: without the
// work counter every start would collect the rest of the run again.
void BM_MergeNoColumns(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    Document doc = Document::new_empty();
    Dict x;
    std::string content;
    const std::vector<std::uint8_t> grey{10, 200};
    for (int k = 0; k < n; ++k) {
        Dict d;
        d.set("Type", Object::name("XObject"));
        d.set("Subtype", Object::name("Image"));
        d.set("Width", Object::integer(2));
        d.set("Height", Object::integer(1));
        d.set("ColorSpace", Object::name("DeviceGray"));
        d.set("BitsPerComponent", Object::integer(8));
        const ObjRef img = doc.add(Object(Stream::flate(std::move(d), grey)));
        const std::string name = "I" + std::to_string(k);
        x.set(name, Object(img));
        content += "q 10 0 0 10 " + std::to_string((k % 50) * 10) + " " +
                   std::to_string((k / 50) * 10) + " cm /" + name + " Do Q\n";
    }
    Dict res;
    res.set("XObject", Object(std::move(x)));
    const ObjRef contents = doc.add(Object(Stream::flate(
        Dict{}, std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()))));
    Dict page;
    page.set("Type", Object::name("Page"));
    page.set("Resources", Object(std::move(res)));
    page.set("Contents", Object(contents));
    const ObjRef page_ref = doc.add(Object(std::move(page)));
    Go go;
    for (auto _ : state) {
        quorvant_optimize::OptimizeReport report;
        auto r = quorvant_optimize::fragments::merge_page(doc, page_ref, report, go);
        benchmark::DoNotOptimize(r);
    }
    state.counters["strips"] = n;
}
BENCHMARK(BM_MergeNoColumns)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
