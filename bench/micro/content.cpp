// Content-stream tokenizing throughput over the decoded page content of the corpus: every page
// of every file that opens without a password, its streams joined as an editor joins them.
// Throughput counts the joined content bytes. A second benchmark adds the identity splice.
//
//   bench_content [--benchmark_filter=...]   (QV_CORPUS_DIR overrides the corpus folder)

#include "quorvant_content/pieces.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_model/page_tree.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace {

using quorvant_content::Pieces;
using quorvant_cos::Object;
using quorvant_cos::document::Document;

// The quoted name is an environment variable, read at run time; the bare QV_CORPUS_DIR is a macro
// that the build must define as a path string.
std::filesystem::path corpus_dir() {
    if (const char* env = std::getenv("QV_CORPUS_DIR")) return env;
    return QV_CORPUS_DIR;
}

// Gives the page's decoded streams in the order /Contents names them. The result is empty when the
// page has no /Contents or when none of its streams decodes.
std::vector<std::vector<std::uint8_t>> page_streams(const Document& doc,
                                                    const quorvant_model::Page& page) {
    std::vector<std::vector<std::uint8_t>> out;
    const Object* contents = page.dict.get("Contents");
    if (contents == nullptr) return out;
    const auto resolved = doc.resolve(*contents);
    auto add = [&](const Object& value) {
        if (const auto* s = value.as_stream()) {
            // The limit is 256 × 1,048,576 = 268,435,456 bytes for one stream. A stream that gives
            // no data back is left out, and the page keeps its other streams.
            if (auto d = s->decoded_within(256u << 20)) out.push_back(std::move(*d));
        }
    };
    // /Contents may be a single stream or an array of them, and the array's items may be
    // references, so each item is resolved as well.
    if (const auto* array = resolved->as_array()) {
        for (const auto& item : *array)
            add(*doc.resolve(item));
    } else {
        add(*resolved);
    }
    return out;
}

// Every page's joined content, read once.
const std::vector<Pieces>& corpus_pages() {
    // The first benchmark to call this reads the whole corpus and later calls get the same list.
    // Both benchmarks call it before their timed loop, so the reading is not measured.
    static const std::vector<Pieces> pages = [] {
        std::vector<Pieces> out;
        std::error_code ec;
        // With the error code, a folder that cannot be opened gives an empty range instead of an
        // exception; the list is then empty and the benchmarks skip.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus_dir(), ec)) {
            // The comparison is case-sensitive, so a file ending in .PDF is passed over.
            if (entry.path().extension() != ".pdf") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            auto buf = std::make_shared<const std::vector<std::uint8_t>>(
                std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
            if (!doc) continue;
            for (const auto& page : quorvant_model::pages(*doc)) {
                auto streams = page_streams(*doc, page);
                // Pages without a decoded stream are not stored, so the "pages" counter leaves
                // them out.
                if (!streams.empty()) out.push_back(Pieces::join(streams));
            }
        }
        return out;
    }();
    return pages;
}

std::int64_t total_bytes(const std::vector<Pieces>& pages) {
    std::int64_t n = 0;
    for (const auto& p : pages)
        n += static_cast<std::int64_t>(p.bytes.size());
    return n;
}

void BM_Tokenize(benchmark::State& state) {
    const auto& pages = corpus_pages();
    if (pages.empty()) {
        // SkipWithError does not leave the function, hence the return after it.
        state.SkipWithError("no corpus pages");
        return;
    }
    for (auto _ : state) {
        for (const auto& p : pages) {
            auto parsed = quorvant_content::parse_pieces(p.bytes, p.ends);
            benchmark::DoNotOptimize(parsed.ops.data());
        }
    }
    // One iteration covers the whole corpus: 10 iterations over 3,000,000 joined bytes count as
    // 30,000,000.
    state.SetBytesProcessed(state.iterations() * total_bytes(pages));
    state.counters["pages"] = static_cast<double>(pages.size());
}
BENCHMARK(BM_Tokenize)->Unit(benchmark::kMillisecond);

void BM_TokenizeAndSplice(benchmark::State& state) {
    const auto& pages = corpus_pages();
    if (pages.empty()) {
        state.SkipWithError("no corpus pages");
        return;
    }
    for (auto _ : state) {
        for (const auto& p : pages) {
            auto parsed = quorvant_content::parse_pieces(p.bytes, p.ends);
            // An empty edit list makes this the identity splice. The benchmark otherwise matches
            // BM_Tokenize, so the difference in time is the cost of splicing.
            auto back = p.splice({});
            benchmark::DoNotOptimize(parsed.ops.data());
            benchmark::DoNotOptimize(back.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * total_bytes(pages));
}
BENCHMARK(BM_TokenizeAndSplice)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
