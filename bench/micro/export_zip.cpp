// The office packages' ZIP writer over 50 MB of WordprocessingML-like text, deflated at level 6,
// beside `gzip -6` of the same bytes as a whole process (reading the file, writing to
// /dev/null). The aim is a ratio of at most 1.2, ours over gzip's.
//   bench_export_zip [--benchmark_filter=...]

#include "quorvant_export/zip.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

// Times the deflating of one generated text in two ways: in process, with the archive kept in
// memory, and through a gzip child process that reads the text from a temporary file. The text is
// built once, before either timed loop starts, and both benchmarks share it. Both count
// uncompressed bytes, so their throughputs compare directly.
extern char** environ;

namespace {

// Runs of varied text and numbers, as a long document's body part holds them.
const std::string& xml() {
    static const std::string text = [] {
        std::string s;
        // The loop stops after the paragraph that reaches 50,000,000 bytes. One paragraph stays
        // well below 512 bytes, so the string never reallocates while it grows.
        s.reserve(50'000'000 + 512);
        static constexpr std::string_view kWords[] = {"export",  "the",     "reading", "order",
                                                      "of",      "page",    "columns", "table",
                                                      "picture", "section", "heading", "paragraph"};
        std::uint64_t n = 0;
        while (s.size() < 50'000'000) {
            s += "<w:p><w:r><w:rPr><w:sz w:val=\"";
            s += std::to_string(16 + n % 13);
            s += "\"/></w:rPr><w:t xml:space=\"preserve\">";
            for (int w = 0; w < 12; ++w) {
                // Steps of 3 modulo 12 give each paragraph four words, repeated three times, and n
                // shifts the starting word: n = 1 takes indexes 7, 10, 1, 4, that is table,
                // heading, the, of.
                s += kWords[(n * 7 + static_cast<std::uint64_t>(w) * 3) % 12];
                s += ' ';
                if (w % 4 == 3) s += std::to_string(n * 31 % 9973);
            }
            s += "</w:t></w:r></w:p>";
            ++n;
        }
        return s;
    }();
    return text;
}

void BM_ZipDeflate_50MB(benchmark::State& state) {
    const std::string& text = xml();
    for (auto _ : state) {
        quorvant_export::zip::Zip z;
        z.add("word/document.xml", text, true);
        auto out = std::move(z).finish();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ZipDeflate_50MB)->Unit(benchmark::kMillisecond);

void BM_Peer_Gzip6_50MB(benchmark::State& state) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("bench_export_zip_" + std::to_string(::getpid()) + ".xml");
    {
        std::ofstream f(path, std::ios::binary);
        f.write(xml().data(), static_cast<std::streamsize>(xml().size()));
    }
    std::string name = "gzip", level = "-6", keep = "-c", in = path.string();
    // The pointers refer to the strings' own buffers, so those strings must outlive every spawn
    // below.
    char* argv[] = {name.data(), level.data(), keep.data(), in.data(), nullptr};
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        int status = 0;
        // The order matters: status is read only once waitpid has returned this child, and a
        // failed spawn leaves nothing to wait for.
        const bool ran = posix_spawnp(&pid, "gzip", &actions, nullptr, argv, environ) == 0 &&
                         waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                         WEXITSTATUS(status) == 0;
        const auto end = std::chrono::steady_clock::now();
        posix_spawn_file_actions_destroy(&actions);
        if (!ran) {
            state.SkipWithError("gzip -6 did not run");
            // Leaves the loop rather than the function, so the temporary file is still removed.
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(xml().size()));
}
BENCHMARK(BM_Peer_Gzip6_50MB)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
