// qv-bench SUBCOMMAND [options] FILE...
//
// The parent runs each file in a forked child process, so a crash or a hang in one file cannot
// take the run down, and prints exactly one status line per file (`--child` runs one file in
// this process, as a child does):
//   FILE<TAB>ok<TAB>key=value ...
//   FILE<TAB>error<TAB>message
//   FILE<TAB>error<TAB>crashed (signal N)
//   FILE<TAB>error<TAB>timeout
// then "summary<TAB>files=N ok=N error=N ms=T". Exit status 0 unless a file crashed or timed out.

#include "bench.hpp"
#include "quorvant_core/processors.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "quorvant_core/log.hpp"


namespace qv_bench {
namespace {

std::map<std::string_view, Subcommand>& registry() {
    static std::map<std::string_view, Subcommand> r;
    return r;
}

constexpr int kStatusFd = 3;  // the child's status pipe

void usage(FILE* out) {
    std::fprintf(out, "usage: qv-bench SUBCOMMAND [options] FILE...\n"
                      "       qv-bench SUBCOMMAND --timeout S ...  (per-file limit, default 60)\n"
                      "subcommands:\n");
    for (const auto& [name, cmd] : registry()) {
        if (!cmd.hidden) std::fprintf(out, "  %.*s %.*s\n", static_cast<int>(name.size()),
                                      name.data(), static_cast<int>(cmd.usage.size()),
                                      cmd.usage.data());
    }
}

bool parse_args(const Subcommand& cmd, int argc, char** argv, int first, Args& args,
                double& timeout_s) {
    for (int i = first; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--timeout" && i + 1 < argc) {
            timeout_s = std::atof(argv[++i]);
            continue;
        }
        if (a.starts_with("--") && a.size() > 2) {
            bool valued = false;
            for (auto v : cmd.valued_options) valued |= (v == a);
            if (valued) {
                if (i + 1 >= argc) {
                    std::fprintf(stderr, "qv-bench: %s needs a value\n", a.c_str());
                    return false;
                }
                args.options.emplace_back(a, argv[++i]);
            } else {
                args.options.emplace_back(a, "");
            }
            continue;
        }
        args.files.push_back(a);
    }
    return true;
}

std::string escape_field(std::string s) {
    for (auto& c : s) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    return s;
}

// In the child: run one file and write "ok\t..." or "error\t..." to the status pipe.
int run_child(const Subcommand& cmd, const Args& args) {
    std::string line;
    try {
        Fields fields;
        auto err = cmd.run_file(args, args.files.at(0), fields);
        if (err) {
            line = "error\t" + escape_field(*err);
        } else {
            line = "ok\t";
            bool first = true;
            for (const auto& [k, v] : fields) {
                if (!first) line += ' ';
                first = false;
                line += k + "=" + escape_field(v);
            }
        }
    } catch (const std::exception& e) {
        line = std::string("error\tinternal error: ") + escape_field(e.what());
    }
    std::fflush(stdout);
    auto n = write(kStatusFd, line.data(), line.size());
    (void)n;
    return 0;
}

struct ChildOutcome {
    std::string status;  // "ok\t..." or "error\t..."
    bool fatal = false;  // crashed or timed out
};

ChildOutcome run_parent_file(const Subcommand& cmd, const std::string& file, const Args& args,
                             double timeout_s, bool report_rss) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {"error\tcould not create a pipe", false};
    // A forked copy of this process runs the file: it starts with the program already loaded,
    // where running the program again would pay its start (loading and relocating every
    // library) once more per file, which the whole-process comparisons would count.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (fds[0] != kStatusFd) close(fds[0]);
        if (fds[1] != kStatusFd) {
            dup2(fds[1], kStatusFd);
            close(fds[1]);
        }
        Args one = args;
        one.files = {file};
        std::exit(run_child(cmd, one));
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return {"error\tcould not start a child process", false};
    }
    std::string status;
    auto start = std::chrono::steady_clock::now();
    bool timed_out = false;
    char buf[4096];
    while (true) {
        auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
        double left = timeout_s - elapsed.count();
        if (left <= 0) {
            timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        int wait_ms = static_cast<int>(std::min(left * 1000.0, 200.0)) + 1;
        int pr = poll(&p, 1, wait_ms);
        if (pr > 0) {
            auto n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;  // the child closed the pipe: it has ended or is ending
            status.append(buf, static_cast<size_t>(n));
        }
    }
    close(fds[0]);
    int wstatus = 0;
    rusage usage{};
    if (!timed_out) {
        // The pipe closed; the child is exiting. Still bound the wait.
        while (true) {
            pid_t w = wait4(pid, &wstatus, WNOHANG, &usage);
            if (w == pid) break;
            auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
            if (elapsed.count() > timeout_s) {
                timed_out = true;
                kill(pid, SIGKILL);
                break;
            }
            usleep(2000);
        }
    }
    if (timed_out) {
        wait4(pid, &wstatus, 0, &usage);
        return {"error\ttimeout", true};
    }
    if (WIFSIGNALED(wstatus)) {
        return {"error\tcrashed (signal " + std::to_string(WTERMSIG(wstatus)) + ")", true};
    }
    if (status.empty()) {
        int code = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
        // Sanitizers end the process with exit code 1 after a report: that is a crash too.
        return {"error\tcrashed (exit status " + std::to_string(code) + ")", true};
    }
    if (report_rss && status.starts_with("ok\t")) {
        status += (status.size() > 3 ? " " : "") + std::string("rss_kb=") +
                  std::to_string(usage.ru_maxrss);
    }
    return {status, false};
}

// Replaces this process with the program beside this one; returns only when that fails.
int run_sibling(std::string_view program, int argc, char** argv) {
    std::string self(4096, '\0');
    const auto n = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (n <= 0) {
        std::fprintf(stderr, "qv-bench: cannot find its own folder\n");
        return 2;
    }
    self.resize(static_cast<std::size_t>(n));
    std::string path = self.substr(0, self.rfind('/') + 1);
    path.append(program);
    std::vector<char*> args(argv, argv + argc);
    args[0] = path.data();
    args.push_back(nullptr);
    execv(path.c_str(), args.data());
    std::fprintf(stderr, "qv-bench: cannot run %s\n", path.c_str());
    return 2;
}

}  // namespace

void prefault(void* data, std::size_t size) {
    // Whole pages inside the range only: the ends may share a page with other memory.
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto from = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
    if (to <= from) return;
#ifdef MADV_POPULATE_WRITE
    // One call maps every page of the range, where touching each page in turn costs a fault
    // apiece. Older kernels refuse it; the pages are then faulted in as they are touched.
    madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#endif
}

std::optional<std::string> Args::get(std::string_view name) const {
    for (const auto& [k, v] : options) {
        if (k == name) return v;
    }
    return std::nullopt;
}

void register_subcommand(Subcommand cmd) { registry()[cmd.name] = std::move(cmd); }

std::shared_ptr<const std::vector<std::uint8_t>> read_file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return nullptr;
    // One read of the whole file: a character-by-character copy costs tens of milliseconds per
    // megabyte, which the timed runs of the side-by-side scripts would count.
    const std::streamoff size = in.tellg();
    if (size < 0) return nullptr;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(size));
    prefault(bytes.data(), bytes.capacity());
    bytes.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
        return nullptr;
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace qv_bench

int main(int argc, char** argv) {
    using namespace qv_bench;
    // The program's allocator settings, so that what is measured here is what it does.
    quorvant_core::set_allocator_for_threads();
    quorvant_core::log::set_filter("error");
    bool child = argc > 1 && std::string_view(argv[1]) == "--child";
    int sub_index = child ? 2 : 1;
    if (argc <= sub_index || std::string_view(argv[sub_index]) == "-h" ||
        std::string_view(argv[sub_index]) == "--help") {
        usage(argc <= sub_index ? stderr : stdout);
        return argc <= sub_index ? 2 : 0;
    }
    auto it = registry().find(argv[sub_index]);
    if (it == registry().end()) {
        std::fprintf(stderr, "qv-bench: unknown subcommand %s\n", argv[sub_index]);
        usage(stderr);
        return 2;
    }
    const Subcommand& cmd = it->second;
    if (!cmd.program.empty()) return run_sibling(cmd.program, argc, argv);
    Args args;
    double timeout_s = 60;
    if (!parse_args(cmd, argc, argv, sub_index + 1, args, timeout_s)) return 2;
    if (cmd.run_whole) return cmd.run_whole(args);
    if (child) return run_child(cmd, args);
    if (args.files.empty()) {
        std::fprintf(stderr, "qv-bench %s: no files given\n", argv[sub_index]);
        return 2;
    }
    FILE* status_out = cmd.data_on_stdout ? stderr : stdout;
    auto start = now_ms();
    int ok = 0, errors = 0;
    bool fatal = false;
    for (const auto& file : args.files) {
        std::fflush(stdout);
        auto outcome = run_parent_file(cmd, file, args, timeout_s, cmd.report_rss);
        fatal |= outcome.fatal;
        if (outcome.status.starts_with("ok")) ++ok; else ++errors;
        std::fprintf(status_out, "%s\t%s\n", file.c_str(), outcome.status.c_str());
        std::fflush(status_out);
    }
    std::fprintf(status_out, "summary\tfiles=%zu ok=%d error=%d ms=%.0f\n", args.files.size(), ok,
                 errors, now_ms() - start);
    return fatal ? 1 : 0;
}
