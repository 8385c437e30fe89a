/*
 * Asks xdg-mime which desktop entry opens PDF files, or tells it to use another one, and finds a
 * readable name for the answer. Both requests go through run, which starts the tool without a
 * shell, collects its standard output under a deadline and reaps it, blocking the calling thread
 * meanwhile. The answer is a desktop file name, which entry_name looks up in the XDG application
 * folders. Separately, installed_entry works out from the executable's path whether this copy was
 * installed together with a desktop entry.
 */
#include "quorvant_platform/desktop_entry.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quorvant_platform::desktop_entry {
namespace {

// Limits what run keeps, not what it reads: the excess is still drained, so a talkative child
// doesn't block on a full pipe.
constexpr std::size_t kMaxOutput = 64 * 1024;

std::string trimmed(std::string_view s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return std::string(s);
}

// A tool that is not on PATH is the common case on a minimal system: say so plainly.
std::string not_run_text(const Ran& r, std::string_view tool) {
    // A failure text means the tool gave no usable exit status, so it comes before the status.
    if (!r.failure.empty()) return r.failure;
    return fmt::format("{} exited with status {}", tool, r.exit_code);
}

// The order is the precedence: the user's own folder first, then the system list, and entry_name
// stops at the first match. Relative paths are passed over, and a relative XDG_DATA_HOME falls
// back to HOME.
std::vector<std::filesystem::path> application_dirs() {
    std::vector<std::filesystem::path> out;
    const char* data_home = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (data_home && *data_home == '/') out.emplace_back(std::filesystem::path(data_home) / "applications");
    else if (home && *home == '/') out.emplace_back(std::filesystem::path(home) / ".local/share/applications");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string_view list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    while (!list.empty()) {
        const auto colon = list.find(':');
        const std::string_view one = list.substr(0, colon);
        // "/a::b:/c" gives /a/applications and /c/applications; the empty piece and the relative
        // "b" are dropped.
        if (!one.empty() && one.front() == '/') out.emplace_back(std::filesystem::path(one) / "applications");
        // Needed for the last piece: npos + 1 wraps to 0, so nothing would be removed and the loop
        // would never end.
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
    }
    return out;
}

// The untranslated Name of the [Desktop Entry] group, or empty.
std::string name_in(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    bool in_entry = false;
    while (std::getline(in, line)) {
        // Each group header switches the flag, so a Name in a later group, such as a desktop
        // action, isn't taken for the program's name.
        if (!line.empty() && line.front() == '[') {
            in_entry = line == "[Desktop Entry]";
            continue;
        }
        // Translated keys such as "Name[de]=" don't match this prefix.
        if (in_entry && line.starts_with("Name=")) return trimmed(std::string_view(line).substr(5));
    }
    return {};
}

}  // namespace

// Falls back to the file name without its suffix, so "viewer.desktop" gives "viewer" when no entry
// is found or the one found has no name.
std::string entry_name(std::string_view entry) {
    std::string fallback(entry);
    if (fallback.ends_with(".desktop")) fallback.resize(fallback.size() - 8);
    // A name from xdg-mime is a file name; anything with a separator is not looked up.
    if (entry.empty() || entry.find('/') != std::string_view::npos) return fallback;
    for (const auto& dir : application_dirs()) {
        const auto file = dir / entry;
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // The first regular file decides even when it has no name; later folders are hidden by it,
        // not searched.
        std::string name = name_in(file);
        return name.empty() ? fallback : name;
    }
    return fallback;
}

// For /opt/x/bin/app and the id "a.b" this looks for /opt/x/share/applications/a.b.desktop and
// returns only "a.b.desktop". An executable outside a folder named "bin" gives none.
std::optional<std::string> installed_entry(std::string_view app_id, const std::filesystem::path& exe) {
    namespace fs = std::filesystem;
    if (app_id.empty() || exe.empty() || !exe.is_absolute()) return std::nullopt;
    const fs::path bin = exe.parent_path();
    if (bin.filename() != "bin") return std::nullopt;
    std::string name = fmt::format("{}.desktop", app_id);
    const fs::path entry = bin.parent_path() / "share" / "applications" / name;
    struct stat st {};
    if (::stat(entry.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return name;
}

// Empty on failure, which installed_entry answers with none.
std::filesystem::path running_executable() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return p;
}

Ran run(std::span<const std::string> argv, std::chrono::milliseconds limit) {
    Ran r;
    if (argv.empty()) {
        r.failure = "nothing to run";
        return r;
    }
    int pipe_fd[2];
    // The child keeps only the copy on descriptor 1. The parent closes its own write end right
    // after spawning, since read would otherwise never report the end of the output.
    if (::pipe2(pipe_fd, O_CLOEXEC) != 0) {
        r.failure = fmt::format("couldn't run {}: {}", argv[0], std::strerror(errno));
        return r;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // posix_spawnp takes char* for historical reasons but doesn't change the strings; they must
    // stay alive until it returns.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, pipe_fd[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(pipe_fd[1]);
    if (rc != 0) {
        ::close(pipe_fd[0]);
        r.failure = rc == ENOENT ? fmt::format("{} isn't installed", argv[0])
                                 : fmt::format("couldn't run {}: {}", argv[0], std::strerror(rc));
        return r;
    }

    // A steady clock keeps changes of the system time from stretching or cutting the limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool timed_out = false;
    char buf[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        pollfd p{pipe_fd[0], POLLIN, 0};
        // Waiting at most a second at a time keeps the value within int for any limit; a wait that
        // ends without data goes back to the deadline test.
        const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) continue;
        const ssize_t got = ::read(pipe_fd[0], buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // end of output: the program closed it or ended
        // With 65,000 bytes kept and 4,096 read, room is 536: that much is appended, and later
        // reads add nothing.
        const std::size_t room = kMaxOutput - std::min(kMaxOutput, r.out.size());
        r.out.append(buf, std::min(room, static_cast<std::size_t>(got)));
    }
    ::close(pipe_fd[0]);
    // Killed before waitpid, while the pid still belongs to the child; the wait below then reaps
    // it.
    if (timed_out) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timed_out) {
        // Whole seconds, rounded down but at least 1: 2,500 ms reads as "2 s" and 500 ms as "1 s".
        r.failure = fmt::format("{} didn't answer within {} s", argv[0],
                                std::max<long long>(1, limit.count() / 1000));
    } else if (WIFEXITED(status)) {
        r.exit_code = WEXITSTATUS(status);
        // posix_spawnp reports a missing program through the child on some C libraries.
        if (r.exit_code == 127 && r.out.empty()) r.failure = fmt::format("{} isn't installed", argv[0]);
    } else {
        r.failure = fmt::format("{} ended abnormally", argv[0]);
    }
    return r;
}

// Only the first PDF type is asked about, though make_default sets them all.
Association query_default(std::string_view entry, std::chrono::milliseconds limit) {
    Association a;
    const std::string argv[] = {"xdg-mime", "query", "default", std::string(kPdfTypes[0])};
    const Ran r = run(argv, limit);
    // When run fails before an exit status is known, exit_code keeps its initial value, so this
    // test relies on that not being 0.
    if (r.exit_code != 0) {
        a.error = not_run_text(r, "xdg-mime");
        return a;
    }
    a.current = trimmed(r.out);
    // Success with empty output means no default is set, which is a state of its own and not an
    // error.
    if (a.current.empty()) a.state = State::None;
    else a.state = a.current == entry ? State::Ours : State::Other;
    if (!a.current.empty()) a.current_name = entry_name(a.current);
    return a;
}

// None means success, judged by the exit status alone; otherwise the text says what failed. The
// name must be a bare file name ending in ".desktop", so an empty name or a path is refused before
// anything runs.
std::optional<std::string> make_default(std::string_view entry, std::chrono::milliseconds limit) {
    if (entry.empty() || entry.find('/') != std::string_view::npos || !entry.ends_with(".desktop"))
        return fmt::format("“{}” isn't a desktop entry name", entry);
    std::vector<std::string> argv = {"xdg-mime", "default", std::string(entry)};
    for (auto type : kPdfTypes) argv.emplace_back(type);
    const Ran r = run(argv, limit);
    if (r.exit_code != 0) return not_run_text(r, "xdg-mime");
    return std::nullopt;
}

}  // namespace quorvant_platform::desktop_entry
