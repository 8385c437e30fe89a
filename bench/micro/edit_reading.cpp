// Reading pages for export, clearing a paragraph for the editing preview, and the editor's
// fonts.
//
//   bench_edit_reading [--benchmark_filter=...]
//
// BM_ReadingSpec reads every page of perf/pdf-spec-1-100.pdf as paragraphs in reading order
// (`reading_blocks_checked`, form XObjects included) on a document opened once;
// BM_PdftotextBboxLayoutSpec times `pdftotext -bbox-layout` of the whole file beside it. BM_ClearTracemonkeyPage1
// clears one paragraph of pdfjs/tracemonkey.pdf page 1 on a copy and writes the copy as the
// preview does (each paragraph in turn), which runs when the in-place editor opens.
// BM_EditorFontsFreeculturePage20 lists the editor's fonts of pdfjs/freeculture.pdf page 20.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_edit/text/blocks.hpp"
#include "quorvant_edit/text/editor.hpp"
#include "quorvant_model/page_tree.hpp"

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

using quorvant_cos::document::Document;
namespace blocks = quorvant_edit::text::blocks;
namespace editor = quorvant_edit::text::editor;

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

void BM_ReadingSpec(benchmark::State& state) {
    const Document doc = open(corpus_file("perf/pdf-spec-1-100.pdf"));
    const std::size_t pages = quorvant_model::pages(doc).size();
    std::size_t paragraphs = 0;
    for (auto _ : state) {
        paragraphs = 0;
        for (std::size_t p = 0; p < pages; ++p) {
            auto read = blocks::reading_blocks_checked(doc, p);
            if (!read) state.SkipWithError("a page did not read");
            else paragraphs += read->blocks.size();
            benchmark::DoNotOptimize(read);
        }
    }
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["paragraphs"] = static_cast<double>(paragraphs);
}
BENCHMARK(BM_ReadingSpec)->Unit(benchmark::kMillisecond);

bool run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_PdftotextBboxLayoutSpec(benchmark::State& state) {
    const std::string pdf = corpus_file("perf/pdf-spec-1-100.pdf");
    const std::string out = (std::filesystem::temp_directory_path() /
                             ("qv-reading-bench-" + std::to_string(getpid()) + ".html"))
                                .string();
    for (auto _ : state) {
        if (!run({"pdftotext", "-q", "-bbox-layout", pdf, out})) {
            state.SkipWithError("pdftotext failed");
        }
    }
    std::filesystem::remove(out);
}
BENCHMARK(BM_PdftotextBboxLayoutSpec)->Unit(benchmark::kMillisecond);

void BM_ClearTracemonkeyPage1(benchmark::State& state) {
    const Document doc = open(corpus_file("pdfjs/tracemonkey.pdf"));
    const auto listed = blocks::text_blocks(doc, 0);
    if (!listed || listed->empty()) {
        state.SkipWithError("no paragraphs");
        return;
    }
    quorvant_cos::writer::WriteOptions options;
    options.id_seed = quorvant_cos::writer::kIdSeed;
    options.compact = true;
    options.skip_unlinked = false;
    std::size_t next = 0;
    for (auto _ : state) {
        Document copy = doc.clone();
        if (!blocks::clear_block(copy, 0, next)) state.SkipWithError("a paragraph did not clear");
        auto written = quorvant_cos::writer::write_incremental(copy, options);
        benchmark::DoNotOptimize(written);
        next = (next + 1) % listed->size();
    }
    state.counters["paragraphs"] = static_cast<double>(listed->size());
}
BENCHMARK(BM_ClearTracemonkeyPage1)->Unit(benchmark::kMillisecond);

void BM_EditorFontsFreeculturePage20(benchmark::State& state) {
    const Document doc = open(corpus_file("pdfjs/freeculture.pdf"));
    std::size_t fonts = 0;
    for (auto _ : state) {
        auto listed = editor::text_editor_fonts(doc, 19);
        fonts = listed ? listed->size() : 0;
        benchmark::DoNotOptimize(listed);
    }
    state.counters["fonts"] = static_cast<double>(fonts);
}
BENCHMARK(BM_EditorFontsFreeculturePage20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
