/*
 * Asks an external program for the NSQuitAlwaysKeepsWindows setting and tells whether it is on.
 * The program is spawned with its output going to a pipe, polled until it exits or the time limit
 * passes, and only then is its output read, trimmed and compared. A failed start, a late end, a
 * nonzero status or invalid UTF-8 gives false, the same answer as a setting that is off.
 */
#include "quorvant/system_prefs.hpp"

#include "quorvant_core/utf8.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string_view>
#include <thread>

extern char** environ;

namespace quorvant {
namespace {

constexpr auto kPoll = std::chrono::milliseconds(5);
constexpr auto kTimeout = std::chrono::milliseconds(500);
constexpr std::size_t kMaxOutput = 256;

std::string_view trim(std::string_view s) {
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

bool system_keeps_windows(const std::string& program) {
    int out[2];
    // Both ends close on exec; the child keeps just the copy that dup2 makes as its standard
    // output, since dup2 clears that flag.
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The child must not inherit the blocked quit signals of this process.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    // Without this flag the mask set above would be ignored.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    std::string a0 = program, a1 = "read", a2 = "-g", a3 = "NSQuitAlwaysKeepsWindows";
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn does not search PATH, and it returns the error number instead of setting errno.
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        return false;
    }

    int status = 0;
    bool ended = false;
    // A steady clock keeps changes to the system time from stretching or cutting the wait, which
    // takes about 100 polls at most.
    auto deadline = std::chrono::steady_clock::now() + kTimeout;
    while (true) {
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            ended = true;
            break;
        }
        if (r < 0 && errno != EINTR) break;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(kPoll);
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        // Collects the killed child so that no zombie is left; only an interrupted wait is
        // repeated.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ::close(out[0]);
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ::close(out[0]);
        return false;
    }
    // The program has ended: read what it left in the pipe without waiting for anyone who
    // might still hold the pipe open.
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);
    std::string text;
    char buf[kMaxOutput];
    // Each read asks for just the room left, so text stays within 256 bytes: after 200 bytes the
    // next read asks for 56. End of data and an empty pipe that is still held open both end the
    // loop.
    while (text.size() < kMaxOutput) {
        auto n = ::read(out[0], buf, kMaxOutput - text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    if (!quorvant_core::utf8::is_valid(text)) return false;
    // Output of "1" and a newline matches after trimming. The comparison is exact, so "Yes" counts
    // as off. The view points into text, which must outlive it.
    auto t = trim(text);
    return t == "1" || t == "true" || t == "yes" || t == "YES";
}

}  // namespace quorvant
