// A print job piped into lp straight from memory, beside a shell that redirects the same file into
// lp, both into the same stub lp that reads its input to the end: the first 100 pages of the PDF
// specification, and a generated 200 MB PDF. The two times of each document should be within 10 %.
// A shell that pipes the file into lp (cat FILE | lp) is timed too: the redirect hands lp the
// file itself, while a job from memory, like that pipe, copies the document through a pipe.
//
//   bench_print_spool [--benchmark_filter=...]     (needs ../shared/corpus, or QV_CORPUS_DIR)

#include "quorvant_print/spool.hpp"

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Fixture {
    std::string dir;
    std::string spec_path, big_path;
    std::vector<std::uint8_t> spec, big;

    Fixture() {
        char tmpl[] = "/tmp/qv-bench-spool-XXXXXX";
        if (!::mkdtemp(tmpl)) std::abort();
        dir = tmpl;
        const std::string lp = dir + "/lp";
        std::ofstream(lp) << "#!/bin/sh\nexec cat >/dev/null\n";
        ::chmod(lp.c_str(), 0755);
        const char* path = std::getenv("PATH");
        ::setenv("PATH", (dir + ":" + (path ? path : "")).c_str(), 1);

        const char* corpus = std::getenv("QV_CORPUS_DIR");
        spec_path = std::string(corpus ? corpus : QV_CORPUS_DIR) + "/perf/pdf-spec-1-100.pdf";
        spec = read(spec_path);

        // A PDF whose one page carries a 200 MB stream of filler, written once to disk for the
        // shell and held in memory for the job.
        std::string head = "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                           "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                           "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                           "/Contents 4 0 R >> endobj\n";
        const std::size_t filler = 200'000'000;
        head += "4 0 obj << /Length " + std::to_string(filler) + " >>\nstream\n";
        big.assign(head.begin(), head.end());
        big.resize(head.size() + filler, '%');
        const std::string tail = "\nendstream endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
        big.insert(big.end(), tail.begin(), tail.end());
        big_path = dir + "/big.pdf";
        std::ofstream(big_path, std::ios::binary)
            .write(reinterpret_cast<const char*>(big.data()),
                   static_cast<std::streamsize>(big.size()));
    }
    ~Fixture() {
        std::remove((dir + "/lp").c_str());
        std::remove(big_path.c_str());
        ::rmdir(dir.c_str());
    }
    static std::vector<std::uint8_t> read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::vector<std::uint8_t> v((std::istreambuf_iterator<char>(in)), {});
        if (v.empty()) std::abort();
        return v;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void submit(benchmark::State& state, const std::vector<std::uint8_t>& pdf) {
    for (auto _ : state) {
        auto sent = quorvant_print::spool::submit_with_progress(pdf, morvo_print::Job{});
        if (!sent) std::abort();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(pdf.size()));
}

void shell(benchmark::State& state, const std::string& script, std::size_t bytes) {
    for (auto _ : state) {
        const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
        pid_t pid = -1;
        if (::posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char* const*>(argv), environ))
            std::abort();
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes));
}

void BM_SubmitSpec(benchmark::State& s) { submit(s, fixture().spec); }
void BM_ShellSpec(benchmark::State& s) {
    shell(s, "lp < '" + fixture().spec_path + "'", fixture().spec.size());
}
void BM_ShellPipeSpec(benchmark::State& s) {
    shell(s, "cat '" + fixture().spec_path + "' | lp", fixture().spec.size());
}
void BM_Submit200MB(benchmark::State& s) { submit(s, fixture().big); }
void BM_Shell200MB(benchmark::State& s) {
    shell(s, "lp < '" + fixture().big_path + "'", fixture().big.size());
}
void BM_ShellPipe200MB(benchmark::State& s) {
    shell(s, "cat '" + fixture().big_path + "' | lp", fixture().big.size());
}

BENCHMARK(BM_SubmitSpec)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShellSpec)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShellPipeSpec)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Submit200MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shell200MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShellPipe200MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
