// Reading an XFA form: the packets and the template model of the corpus's largest XFA form
// beside `xmllint --noout` of the same text, so that the two compare as a ratio in one run.
//
//   bench_xfa_model [--benchmark_filter=...]
//
// BM_ReadAndParse reads the packets of pdfjs/xfa_filled_imm1344e.pdf (2.4 MB of XFA text) from
// the opened document and parses the template into the model, the saved form state and page
// roles included. BM_Xmllint times `xmllint --noout` over the same text as our reader takes it
// (its bare "&" escaped, as the second reading does), process start included.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_xfa/lib.hpp"
#include "quorvant_xfa/packets.hpp"
#include "quorvant_xfa/parse.hpp"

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

const char* kFile = QV_CORPUS_DIR "/pdfjs/xfa_filled_imm1344e.pdf";

std::shared_ptr<const std::vector<std::uint8_t>> file_bytes() {
    std::ifstream in(kFile, std::ios::binary);
    return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                             std::istreambuf_iterator<char>());
}

bool run_quiet(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_ReadAndParse(benchmark::State& state) {
    auto doc = Document::open_as(file_bytes(), {}, Document::kMaxDecodeLimit);
    if (!doc) {
        state.SkipWithError("the corpus file does not open");
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto packets = quorvant_xfa::packets::read_packets(*doc);
        if (!packets || !*packets) {
            state.SkipWithError("no packets");
            return;
        }
        auto parsed = quorvant_xfa::parse::parse((*packets)->text);
        if (!parsed) {
            state.SkipWithError(parsed.error().message().c_str());
            return;
        }
        bytes = (*packets)->text.size();
        benchmark::DoNotOptimize(parsed->first.root.children.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ReadAndParse)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Xmllint(benchmark::State& state) {
    auto doc = Document::open_as(file_bytes(), {}, Document::kMaxDecodeLimit);
    auto packets = doc ? quorvant_xfa::packets::read_packets(*doc)
                       : std::unexpected(quorvant_xfa::XfaError::not_xfa());
    if (!packets || !*packets) {
        state.SkipWithError("no packets");
        return;
    }
    const std::string text =
        quorvant_xfa::escape_bare_ampersands((*packets)->text).value_or((*packets)->text);
    const auto path = std::filesystem::temp_directory_path() / "qv_bench_xfa_model.xml";
    std::ofstream(path, std::ios::binary) << text;
    for (auto _ : state) {
        if (!run_quiet({"xmllint", "--noout", path.string()})) {
            state.SkipWithError("xmllint failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    std::filesystem::remove(path);
}
BENCHMARK(BM_Xmllint)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
