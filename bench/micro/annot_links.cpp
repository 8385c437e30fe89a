// Links of a long file and the addresses of a book's text.
//
//   bench_annot_links [--benchmark_filter=...]
//
// BM_ListSpec lists the links of perf/pdf-spec-1-100.pdf (thousands of them) on a document
// opened once. BM_FindUrlsFreeculture runs the address search over the whole text of
// pdfjs/freeculture.pdf as `pdftotext` gives it, read once before the loop; BM_Pdftotext times
// that command on the same file for comparison.

#include "quorvant_annot/links.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_fonts/utf8.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

using quorvant_cos::document::Document;

std::filesystem::path corpus(const char* rel) {
    const char* dir = std::getenv("QV_CORPUS_DIR");
    return std::filesystem::path(dir ? dir : QV_CORPUS_DIR) / rel;
}

std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void BM_ListSpec(benchmark::State& state) {
    const std::string bytes = read(corpus("perf/pdf-spec-1-100.pdf"));
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!doc) {
        state.SkipWithError("does not open");
        return;
    }
    std::size_t count = 0;
    for (auto _ : state) {
        auto listed = quorvant_annot::links::list(*doc);
        count = listed.size();
        benchmark::DoNotOptimize(listed);
    }
    state.counters["links"] = static_cast<double>(count);
}
BENCHMARK(BM_ListSpec)->Unit(benchmark::kMillisecond);

// Runs pdftotext into the file `out`; false when it failed.
bool pdftotext(const std::string& pdf, const std::string& out) {
    std::vector<std::string> args = {"pdftotext", "-q", pdf, out};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "pdftotext", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::filesystem::path text_path() {
    return std::filesystem::temp_directory_path() /
           ("qv-links-bench-" + std::to_string(getpid()) + ".txt");
}

void BM_FindUrlsFreeculture(benchmark::State& state) {
    if (!pdftotext(corpus("pdfjs/freeculture.pdf").string(), text_path().string())) {
        state.SkipWithError("pdftotext failed");
        return;
    }
    const std::string utf8 = read(text_path());
    std::u32string text;
    std::size_t pos = 0;
    while (pos < utf8.size())
        text.push_back(quorvant_fonts::detail::next_char(utf8, pos));
    std::size_t count = 0;
    for (auto _ : state) {
        auto found = quorvant_annot::links::find_urls(text);
        count = found.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["chars"] = static_cast<double>(text.size());
    state.counters["addresses"] = static_cast<double>(count);
}
BENCHMARK(BM_FindUrlsFreeculture)->Unit(benchmark::kMillisecond);

// Address prefixes without a dot, 80,000 characters: every prefix starts a candidate.
void BM_FindUrlsHostile(benchmark::State& state) {
    std::u32string text;
    while (text.size() < static_cast<std::size_t>(state.range(0)))
        text += U"http://";
    text.resize(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto found = quorvant_annot::links::find_urls(text);
        benchmark::DoNotOptimize(found);
    }
    state.counters["chars"] = static_cast<double>(text.size());
}
BENCHMARK(BM_FindUrlsHostile)->Arg(10000)->Arg(80000)->Unit(benchmark::kMillisecond);

void BM_Pdftotext(benchmark::State& state) {
    const std::string pdf = corpus("pdfjs/freeculture.pdf").string();
    for (auto _ : state) {
        if (!pdftotext(pdf, text_path().string())) state.SkipWithError("pdftotext failed");
    }
}
BENCHMARK(BM_Pdftotext)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove(text_path(), ec);
    return 0;
}
