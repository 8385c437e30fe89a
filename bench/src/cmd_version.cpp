// `qv-bench version`, and hidden subcommands that let the harness test itself.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "bench.hpp"

namespace qv_bench {
namespace {

int version(const Args&) {
    std::printf("qv-bench 0.15.0\n");
    return 0;
}

// Reads the file and reports its size; "crash" in the name crashes, "hang" hangs: the
// harness's own tests use these to check status lines.
std::optional<std::string> selftest(const Args&, const std::string& file, Fields& fields) {
    auto start = now_ms();
    if (file.find("crash") != std::string::npos) raise(SIGSEGV);
    if (file.find("hang") != std::string::npos) {
        while (true) pause();
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) return "cannot read the file";
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    fields.emplace_back("bytes", std::to_string(bytes.size()));
    fields.emplace_back("ms", std::to_string(static_cast<long>(now_ms() - start)));
    return std::nullopt;
}

const Registrar kVersion{{.name = "version", .usage = "", .run_whole = version}};
const Registrar kSelftest{{.name = "_selftest",
                           .usage = "FILE...",
                           .run_file = selftest,
                           .report_rss = true,
                           .hidden = true}};

}  // namespace
}  // namespace qv_bench
