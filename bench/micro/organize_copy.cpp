// The object copier on a real manual: every page of perf/pdf-spec-1-100.pdf, with its contents,
// resources and annotations, copied by one copier into a new document, its links repaired after
// the last page, as a page import drives it.
//
//   bench_organize_copy [--benchmark_filter=...]
//
// Reported: objects copied per second, and the process's peak resident memory (VmHWM) after the
// runs. The source is opened once, outside the timing; its object cache is warm after the first
// run, as an import's would be after the file's first display.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/import/copy.hpp"
#include "quorvant_organize/pages.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::document::Document;
namespace import = quorvant_organize::import;

std::string corpus_file(const char* rel) {
    const char* dir = std::getenv("QV_CORPUS_DIR");
    return std::string(dir && *dir ? dir : QV_CORPUS_DIR) + "/" + rel;
}

std::unique_ptr<Document> open_corpus(const char* rel) {
    std::ifstream in(corpus_file(rel), std::ios::binary);
    if (!in) return nullptr;
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
        std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    auto opened = Document::open_as(bytes, {}, Document::kMaxDecodeLimit);
    if (!opened) return nullptr;
    return std::make_unique<Document>(std::move(*opened));
}

long peak_kb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

void copy_page_graph(benchmark::State& state, const char* rel) {
    static std::map<std::string, std::unique_ptr<Document>> opened;
    auto& held = opened[rel];
    if (!held) held = open_corpus(rel);
    const Document* src = held.get();
    if (!src) {
        state.SkipWithError("the corpus file is missing");
        return;
    }
    auto walked = quorvant_organize::pages::walk(*src);
    if (!walked) {
        state.SkipWithError("the page tree cannot be read");
        return;
    }
    std::size_t copied = 0;
    for (auto _ : state) {
        Document dest = Document::new_empty();
        import::Copier copier(*src);
        std::vector<ObjRef> fresh;
        for (const auto& entry : *walked) {
            fresh.push_back(dest.add(Object::null()));
            copier.page_map.emplace(entry.page, fresh.back());
            copier.object_map.emplace(entry.page, fresh.back());
        }
        for (std::size_t i = 0; i < walked->size(); ++i) {
            Dict page = *src->get((*walked)[i].page.num)->as_dict();
            page.remove("Parent");
            auto c = copier.copy_dict(dest, page, fresh[i]);
            if (!c) {
                state.SkipWithError(c.error().message().c_str());
                return;
            }
            dest.set(fresh[i].num, 0, Object(std::move(*c)));
        }
        if (!copier.fix_annotations(dest, {})) {
            state.SkipWithError("fix_annotations failed");
            return;
        }
        copied = copier.object_map.size();
        benchmark::DoNotOptimize(dest);
    }
    state.counters["objects"] = static_cast<double>(copied);
    state.counters["objects_per_s"] = benchmark::Counter(
        static_cast<double>(copied) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
    state.counters["peak_rss_kb"] = static_cast<double>(peak_kb());
}
void BM_CopyPageGraph(benchmark::State& state) { copy_page_graph(state, "perf/pdf-spec-1-100.pdf"); }
BENCHMARK(BM_CopyPageGraph)->Unit(benchmark::kMillisecond);

// A 1,300-page manual with tens of thousands of links to named destinations.
void BM_CopyPageGraphLong(benchmark::State& state) { copy_page_graph(state, "long/pgfmanual.pdf"); }
BENCHMARK(BM_CopyPageGraphLong)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
