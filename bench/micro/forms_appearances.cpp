// The display copy's widget appearances.
//
//   bench_forms_appearances [--benchmark_filter=...]
//
// BM_DisplayFirst draws every widget that needs an appearance with an empty cache each time;
// BM_DisplayCached takes them from a cache filled once (the counter `missed` is the share of
// widgets drawn again although nothing changed: handles the store evicted and loaded anew).
// The files: a copy of pdfjs/prefilled_f1040.pdf with /NeedAppearances true (0) and
// pdfjs/issue6127.pdf (1). BM_QpdfGenerateAppearances runs `qpdf --generate-appearances` over
// the same copy, process start and the whole write included.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_forms/appearances.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::document::Document;
namespace appearances = quorvant_forms::appearances;

std::filesystem::path corpus(const char* rel) {
    const char* dir = std::getenv("QV_CORPUS_DIR");
    return std::filesystem::path(dir ? dir : QV_CORPUS_DIR) / rel;
}

std::optional<Document> open(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
        std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    auto doc = Document::open_as(bytes, {}, Document::kMaxDecodeLimit);
    if (!doc) return std::nullopt;
    return std::move(*doc);
}

// The 1040 form with /NeedAppearances true, written whole once to a temporary file so that
// both programs start from the same bytes.
const std::string& asking_copy() {
    static const std::string path = [] {
        const std::string out =
            (std::filesystem::temp_directory_path() / "qv-bench-f1040-need.pdf").string();
        auto doc = open(corpus("pdfjs/prefilled_f1040.pdf"));
        if (!doc) return std::string();
        const auto root = doc->root();
        const auto catalog = root ? doc->dict(Object(*root)) : std::nullopt;
        const auto form = catalog ? catalog->reference("AcroForm") : std::nullopt;
        if (!form) return std::string();
        (void)doc->update_dict(form->num, form->generation,
                               [](Dict& d) { d.set("NeedAppearances", Object::boolean(true)); });
        auto bytes = quorvant_cos::writer::write_full(*doc, {});
        if (!bytes) return std::string();
        std::ofstream(out, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes->data()),
                   static_cast<std::streamsize>(bytes->size()));
        return out;
    }();
    return path;
}

std::optional<Document> file(int which) {
    if (which == 0) {
        const auto& path = asking_copy();
        if (path.empty()) return std::nullopt;
        return open(path);
    }
    return open(corpus("pdfjs/issue6127.pdf"));
}

void BM_DisplayFirst(benchmark::State& state) {
    const auto doc = file(static_cast<int>(state.range(0)));
    if (!doc) {
        state.SkipWithError("file missing");
        return;
    }
    std::uint64_t drawn = 0;
    for (auto _ : state) {
        quorvant_forms::FieldAppearanceCache cache;
        auto copy = appearances::with_field_appearances_cached(*doc, cache);
        benchmark::DoNotOptimize(copy);
        drawn = cache.drawn;
    }
    state.counters["widgets"] = static_cast<double>(drawn);
}
BENCHMARK(BM_DisplayFirst)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DisplayCached(benchmark::State& state) {
    const auto doc = file(static_cast<int>(state.range(0)));
    if (!doc) {
        state.SkipWithError("file missing");
        return;
    }
    quorvant_forms::FieldAppearanceCache cache;
    (void)appearances::with_field_appearances_cached(*doc, cache);
    const std::uint64_t first = cache.drawn;
    std::uint64_t calls = 0;
    for (auto _ : state) {
        auto copy = appearances::with_field_appearances_cached(*doc, cache);
        benchmark::DoNotOptimize(copy);
        ++calls;
    }
    const double asked = static_cast<double>(cache.drawn + cache.reused - first);
    state.counters["widgets"] = static_cast<double>(first);
    state.counters["missed"] =
        asked > 0 ? static_cast<double>(cache.drawn - first) / asked : 0.0;
    (void)calls;
}
BENCHMARK(BM_DisplayCached)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

bool run_qpdf(std::vector<std::string> args) {
    args.insert(args.begin(), "qpdf");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "qpdf", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3);
}

void BM_QpdfGenerateAppearances(benchmark::State& state) {
    const auto& path = asking_copy();
    if (path.empty()) {
        state.SkipWithError("file missing");
        return;
    }
    const std::string out = path + ".qpdf.pdf";
    for (auto _ : state) {
        if (!run_qpdf({"--generate-appearances", path, out})) state.SkipWithError("qpdf failed");
    }
    std::filesystem::remove(out);
}
BENCHMARK(BM_QpdfGenerateAppearances)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
