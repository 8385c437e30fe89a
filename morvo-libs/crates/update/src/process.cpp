#include "morvo_update/process.hpp"

#include "quorvant_core/utf8.hpp"
#include "quorvant_platform/child.hpp"

#include "text.hpp"

#include <signal.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <fmt/format.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>

namespace morvo_update::process {

namespace {

using text::trim;
namespace child = quorvant_platform::child;
using Clock = std::chrono::steady_clock;

constexpr const char* kAppImageVariables[] = {
    "LD_LIBRARY_PATH",        "LD_PRELOAD",     "APPDIR",   "APPIMAGE",   "ARGV0",         "OWD",
    "GDK_PIXBUF_MODULE_FILE", "GIO_MODULE_DIR", "GTK_PATH", "PYTHONHOME", "QT_PLUGIN_PATH"};

// How often a running child and its readers are looked at.
constexpr auto kPoll = std::chrono::milliseconds(15);
// What is read and dropped at a time once a stream's keeping phase has ended.
constexpr std::size_t kDrainPiece = 8192;

// The process's environment with the command's changes applied in order.
std::vector<std::string> environment(const Command& command) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e)
        env.emplace_back(*e);
    for (const auto& [name, value] : command.env) {
        std::erase_if(env, [&name](const std::string& entry) {
            return entry.size() > name.size() && entry.starts_with(name) &&
                   entry[name.size()] == '=';
        });
        if (value) env.push_back(name + "=" + *value);
    }
    return env;
}

child::Spawn spawn_spec(const Command& command) {
    child::Spawn spec;
    spec.argv.push_back(command.program);
    spec.argv.insert(spec.argv.end(), command.args.begin(), command.args.end());
    spec.env = environment(command);
    return spec;
}

// One output stream as its reader leaves it. The reader thread owns it together with the caller,
// so that a reader detached at a time-out can go on draining after the caller has returned.
struct Stream {
    std::string kept;
    std::atomic<bool> done{false};
};

// Keeps the first kOutputLimit bytes and drains the rest. A read error ends the keeping phase;
// the drain then goes on until the end or an error other than an interruption.
std::string read_all(int fd) {
    std::string kept;
    bool keeping = true;
    char drop[kDrainPiece];
    for (;;) {
        if (keeping && kept.size() < kOutputLimit) {
            const std::size_t old = kept.size();
            const std::size_t want = std::min<std::size_t>(kOutputLimit - old, 65536);
            kept.resize(old + want);
            const ssize_t n = ::read(fd, kept.data() + old, want);
            kept.resize(old + (n > 0 ? static_cast<std::size_t>(n) : 0));
            if (n == 0) break;
            if (n < 0 && errno != EINTR) keeping = false;
            continue;
        }
        const ssize_t n = ::read(fd, drop, sizeof drop);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
    }
    return kept;
}

void start_reader(int fd, std::shared_ptr<Stream> stream) {
    std::thread([fd, stream = std::move(stream)] {
        try {
            stream->kept = read_all(fd);
        } catch (...) {
            // Out of memory: the stream counts as empty.
        }
        ::close(fd);
        stream->done.store(true, std::memory_order_release);
    }).detach();
}

void sleep_poll() {
    timespec left{0, std::chrono::nanoseconds(kPoll).count()};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// The system's description of a wait status.
std::string status_text(int status) {
    if (WIFEXITED(status)) return fmt::format("exit status: {}", WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const char* abbrev = ::sigabbrev_np(sig);
        std::string out = abbrev ? fmt::format("signal: {} (SIG{})", sig, abbrev)
                                 : fmt::format("signal: {}", sig);
        if (WCOREDUMP(status)) out += " (core dumped)";
        return out;
    }
    return fmt::format("unrecognised wait status: {} {:#x}", status, status);
}

} // namespace

void clean_appimage_env(Command& command) {
    if (std::getenv("APPIMAGE") == nullptr) return;
    for (const char* name : kAppImageVariables)
        command.remove_env(name);
}

quorvant_core::Result<std::string, Error> run(const std::string& program,
                                              const std::vector<std::string>& args,
                                              std::chrono::nanoseconds limit) {
    Command command{program, args, {}};
    clean_appimage_env(command);
    return run_command(command, program, limit);
}

quorvant_core::Result<std::string, Error>
run_command(const Command& command, std::string_view program, std::chrono::nanoseconds limit) {
    child::Spawn spec = spawn_spec(command);
    spec.out = child::Stdio::Pipe;
    spec.err = child::Stdio::Pipe;
    auto started = child::spawn(spec);
    if (!started)
        return std::unexpected(fmt::format("couldn't start {} ({})", program, started.error()));
    child::Child c = *started;

    auto out = std::make_shared<Stream>();
    auto err = std::make_shared<Stream>();
    try {
        start_reader(c.out, out);
        c.out = -1; // the reader's now
        start_reader(c.err, err);
        c.err = -1;
    } catch (const std::system_error& e) {
        child::close_fd(c.out);
        child::close_fd(c.err);
        child::kill_and_wait(c.pid);
        return std::unexpected(fmt::format("couldn't read the output of {} ({})", program,
                                           child::os_text(e.code().value())));
    }

    const std::string timeout =
        fmt::format("{} didn't finish within {} seconds", program,
                    std::chrono::duration_cast<std::chrono::seconds>(limit).count());
    const auto deadline = Clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(c.pid, &status, WNOHANG);
        if (r == c.pid) break;
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 || Clock::now() >= deadline) {
            // A child that some other wait already collected is not ours to signal: its number
            // may belong to another process by now.
            if (!(r < 0 && errno == ECHILD)) child::kill_and_wait(c.pid);
            return std::unexpected(timeout);
        }
        sleep_poll();
    }

    // A grandchild may hold the pipes after the child's exit: the readers then end by themselves
    // once it lets go, and this call does not wait past its deadline for them.
    while (!out->done.load(std::memory_order_acquire) ||
           !err->done.load(std::memory_order_acquire)) {
        if (Clock::now() >= deadline) return std::unexpected(timeout);
        sleep_poll();
    }

    std::string stdout_text = quorvant_core::utf8::lossy(out->kept);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return stdout_text;
    const std::string stderr_text = quorvant_core::utf8::lossy(err->kept);
    const std::string_view said = trim(stderr_text);
    if (!said.empty()) return std::unexpected(std::string(said));
    return std::unexpected(fmt::format("{} failed ({})", program, status_text(status)));
}

quorvant_core::Result<void, Error> spawn_detached(const Command& command) {
    child::Spawn spec = spawn_spec(command);
    spec.new_session = true;
    spec.close_other_fds = true;
    auto started = child::spawn(spec);
    if (!started) return std::unexpected(fmt::format("couldn't start it ({})", started.error()));
    const pid_t pid = started->pid;
    try {
        std::thread([pid] { (void)child::wait(pid); }).detach();
    } catch (const std::system_error&) {
        // The child runs all the same; without a waiter it stays a zombie once it ends, until
        // this process does.
    }
    return {};
}

} // namespace morvo_update::process
