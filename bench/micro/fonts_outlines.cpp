// Glyph outlines and embedded font programs: a typed signature laid out in the script face, one
// Japanese fallback glyph from the compiled-in Mincho face, and the embedded TrueType/OpenType
// program lookup (with character-map rebuilds) over every font dictionary of the corpus.
//
//   bench_fonts_outlines [--benchmark_filter=...]   (QV_CORPUS_DIR overrides the corpus folder)

#include "quorvant_cos/document/document.hpp"
#include "quorvant_fonts/morvo.hpp"
#include "quorvant_fonts/pdf/embedded.hpp"
#include "quorvant_fonts/script.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace {

using quorvant_cos::document::Credentials;
using quorvant_cos::document::Document;

std::filesystem::path corpus_dir() {
    // The environment variable wins over the QV_CORPUS_DIR macro fixed at build time, and it
    // counts as set even when it is empty.
    if (const char* env = std::getenv("QV_CORPUS_DIR")) return env;
    return QV_CORPUS_DIR;
}

void BM_ScriptOutline(benchmark::State& state) {
    for (auto _ : state) {
        auto out = quorvant_fonts::script::script_outline("Jane Q. Kestrelon");
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ScriptOutline);

void BM_JapaneseGlyph(benchmark::State& state) {
    const quorvant_fonts::morvo::MorvoFont* face = nullptr;
    for (const auto* f : quorvant_fonts::morvo::document_faces())
        for (auto s : f->scripts)
            if (s == "Jpan" && !face) face = f;
    if (!face) {
        state.SkipWithError("no Japanese face compiled in");
        return;
    }
    for (auto _ : state) {
        auto g = quorvant_fonts::script::japanese_glyph_from(*face, U'\u9B31'); // 鬱
        benchmark::DoNotOptimize(g);
    }
}
BENCHMARK(BM_JapaneseGlyph)->Unit(benchmark::kMillisecond);

// fonts holds plain pointers to the documents that docs owns, so the two must live together. The
// unique_ptr keeps each Document at a fixed address when docs grows, and each dictionary is a copy
// held beside its document.
struct CorpusFonts {
    std::vector<std::unique_ptr<Document>> docs;
    std::vector<std::pair<const Document*, quorvant_cos::object::Dict>> fonts;
};

const CorpusFonts& corpus_fonts() {
    static const CorpusFonts all = [] {
        CorpusFonts c;
        // With an error code the iterator's constructor does not throw on a folder it cannot open:
        // it gives an end iterator and the list stays empty.
        std::error_code ec;
        for (const auto& e : std::filesystem::recursive_directory_iterator(corpus_dir(), ec)) {
            if (e.path().extension() != ".pdf") continue;
            std::ifstream in(e.path(), std::ios::binary);
            auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
                std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            auto doc = Document::open_as(bytes, Credentials{}, Document::kMaxDecodeLimit);
            // Files that do not open with empty credentials are passed over.
            if (!doc) continue;
            // Moved to the heap before any pointer is taken, since c.fonts stores owned.get().
            auto owned = std::make_unique<Document>(std::move(*doc));
            for (const auto num : owned->object_numbers()) {
                const auto obj = owned->get(num);
                const auto* d = obj ? obj->as_dict() : nullptr;
                if (!d || d->name("Type") != "Font") continue;
                const auto sub = d->name("Subtype");
                // A composite font's descendant has a CIDFont subtype, so it is not listed beside
                // its Type0 parent.
                if (sub == "TrueType" || sub == "Type0") c.fonts.emplace_back(owned.get(), *d);
            }
            c.docs.push_back(std::move(owned));
        }
        return c;
    }();
    return all;
}

void BM_EmbeddedSfntCorpus(benchmark::State& state) {
    const auto& c = corpus_fonts();
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const auto& [doc, font] : c.fonts) {
            auto p = quorvant_fonts::pdf::embedded_sfnt(*doc, font);
            // Adds up over all iterations, so the total goes to SetBytesProcessed without
            // multiplying by the iteration count. A font that yields no program adds no bytes,
            // though its lookup is timed.
            if (p) bytes += p->size();
            benchmark::DoNotOptimize(p);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["fonts"] = static_cast<double>(c.fonts.size());
}
BENCHMARK(BM_EmbeddedSfntCorpus)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
