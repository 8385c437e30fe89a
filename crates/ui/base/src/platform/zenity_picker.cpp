// The file dialog as the zenity program: started with an argument list (never through a
// shell), its standard output read as the chosen paths, its exit status as the outcome.

#include "quorvant_ui/platform/picker_backend.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

extern char** environ;

namespace quorvant_ui::platform::pickers {
namespace {

// More than any list of chosen paths; a program that writes more is not a file dialog.
constexpr std::size_t kMaxOutput = 16u << 20;
// How long a dialog that was asked to end may take before it is killed.
constexpr auto kEndGrace = std::chrono::seconds(2);

std::string exit_text(int status, std::string_view err) {
    std::string text;
    if (WIFEXITED(status)) {
        text = fmt::format("zenity ended with status {}", WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        text = fmt::format("zenity was ended by signal {}", WTERMSIG(status));
    } else {
        text = "zenity ended abnormally";
    }
    // GTK prints harmless messages too; the last line is the one that explains a failure.
    std::string_view last = err;
    while (!last.empty() && (last.back() == '\n' || last.back() == '\r')) last.remove_suffix(1);
    if (auto nl = last.rfind('\n'); nl != std::string_view::npos) last.remove_prefix(nl + 1);
    if (last.size() > 300) last = last.substr(0, 300);
    if (!last.empty()) text += fmt::format(" ({})", last);
    return text;
}

std::vector<std::string> split_lines(std::string_view out) {
    std::vector<std::string> paths;
    while (!out.empty()) {
        auto nl = out.find('\n');
        std::string_view line = out.substr(0, nl);
        if (!line.empty()) paths.emplace_back(line);
        if (nl == std::string_view::npos) break;
        out.remove_prefix(nl + 1);
    }
    return paths;
}

std::string read_all(int fd) {
    std::string text;
    if (::lseek(fd, 0, SEEK_SET) != 0) return text;
    char buf[4096];
    ssize_t n;
    while (text.size() < 65536 && (n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, n);
    return text;
}

class Zenity final : public Backend {
public:
    explicit Zenity(std::string program) : program_(std::move(program)) {}

    Answer show(const Ask& ask) override;
    void end() override {
        std::lock_guard lock(mutex_);
        if (child_ > 0) {
            ending_ = true;
            ::kill(child_, SIGTERM);
        }
    }
    const char* name() const override { return "zenity"; }

private:
    std::string program_;
    std::mutex mutex_;
    pid_t child_ = -1;  // while it has not been reaped, so that a signal reaches only it
    bool ending_ = false;
};

Answer Zenity::show(const Ask& ask) {
    std::vector<std::string> args{program_};
    for (auto& a : zenity_arguments(ask)) args.push_back(std::move(a));
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return Answer::failed(fmt::format("no pipe for zenity: {}", std::strerror(errno)));
    }
    // Standard error goes to an anonymous file: it is read only when the dialog failed.
    const int err = ::memfd_create("zenity-stderr", MFD_CLOEXEC);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    if (err >= 0) {
        posix_spawn_file_actions_adddup2(&fa, err, 2);
    } else {
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    }
    // The program blocks its quit signals in every thread; the dialog must still end on them.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    int rc;
    {
        std::lock_guard lock(mutex_);
        ending_ = false;
        rc = ::posix_spawnp(&pid, argv[0], &fa, &attr, argv.data(), environ);
        if (rc == 0) child_ = pid;
    }
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        if (err >= 0) ::close(err);
        return Answer::failed(fmt::format("couldn't start {}: {}", program_, std::strerror(rc)));
    }

    std::string output;
    bool too_much = false;
    std::optional<std::chrono::steady_clock::time_point> kill_at;
    for (;;) {
        pollfd pfd{out[0], POLLIN, 0};
        const int pr = ::poll(&pfd, 1, 100);
        if (pr < 0 && errno != EINTR) break;
        if (pr > 0) {
            char buf[65536];
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            output.append(buf, static_cast<std::size_t>(n));
            if (output.size() > kMaxOutput) {
                too_much = true;
                ::kill(pid, SIGKILL);
                break;
            }
            continue;
        }
        // A dialog asked to end that is still up after a grace period is killed.
        std::lock_guard lock(mutex_);
        if (ending_ && !kill_at) kill_at = std::chrono::steady_clock::now() + kEndGrace;
        if (kill_at && std::chrono::steady_clock::now() > *kill_at) ::kill(pid, SIGKILL);
    }
    ::close(out[0]);

    // Wait without reaping first: until the child is reaped its id cannot be reused, so `end`
    // can never signal another process.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    {
        std::lock_guard lock(mutex_);
        child_ = -1;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const std::string err_text = err >= 0 ? read_all(err) : std::string();
    if (err >= 0) ::close(err);

    if (too_much) return Answer::failed("zenity wrote more than a list of paths");
    if (WIFEXITED(status) && WEXITSTATUS(status) == 1) return {};
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return Answer::chosen(split_lines(output));
    return Answer::failed(exit_text(status, err_text));
}

}  // namespace

std::optional<std::string> any_case_glob(std::string_view ext) {
    if (ext.empty()) return std::nullopt;
    std::string out = "*.";
    for (char c : ext) {
        const bool lower = c >= 'a' && c <= 'z', upper = c >= 'A' && c <= 'Z';
        if (lower || upper) {
            out += '[';
            out += static_cast<char>(lower ? c : c - 'A' + 'a');
            out += static_cast<char>(lower ? c - 'a' + 'A' : c);
            out += ']';
        } else if ((c >= '0' && c <= '9') || c == '-' || c == '_' || c == '+' || c == '~') {
            out += c;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

std::vector<std::string> zenity_arguments(const Ask& ask) {
    std::vector<std::string> args{"--file-selection"};
    switch (ask.kind) {
        case AskKind::PickFile: break;
        case AskKind::PickFiles:
            args.emplace_back("--multiple");
            args.emplace_back("--separator=\n");
            break;
        case AskKind::PickFolder: args.emplace_back("--directory"); break;
        case AskKind::SaveFile:
            args.emplace_back("--save");
            args.emplace_back("--confirm-overwrite");
            break;
    }
    if (ask.title) args.push_back("--title=" + *ask.title);
    // A folder ends in a slash, so that the dialog starts inside it; a name alone is taken
    // from the working folder.
    std::string start;
    if (ask.folder && !ask.folder->empty()) {
        start = *ask.folder;
        if (start.back() != '/') start += '/';
    }
    if (ask.file_name) start += *ask.file_name;
    if (!start.empty()) args.push_back("--filename=" + start);
    for (const auto& [label, exts] : ask.filters) {
        std::string patterns;
        for (const auto& ext : exts) {
            if (auto p = any_case_glob(ext)) {
                if (!patterns.empty()) patterns += ' ';
                patterns += *p;
            }
        }
        if (patterns.empty()) continue;
        // zenity cuts the name at its first bar.
        std::string name = label;
        for (char& c : name) {
            if (c == '|') c = '/';
        }
        args.push_back("--file-filter=" + name + " | " + patterns);
    }
    return args;
}

std::shared_ptr<Backend> zenity_backend(std::string program) {
    return std::make_shared<Zenity>(std::move(program));
}

}  // namespace quorvant_ui::platform::pickers
