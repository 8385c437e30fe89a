/*
 * Searches PATH for programs and runs one helper process at a time for the caller, blocking until
 * it is done. A run sets up the child's three standard streams, spawns it, writes the input and
 * closes that pipe so the child sees its end. It then gathers output if asked, reaps the child and
 * reads back its error text. Closing the unused pipe ends in the parent is what lets both sides
 * notice the end of a stream.
 */
#include "child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace quorvant_toolkit {

bool program_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string p(path);
    std::size_t start = 0;
    // The last entry has no colon after it, so its end is the string's length and the next start
    // lies past it, ending the loop. Empty entries are skipped.
    while (start <= p.size()) {
        std::size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        std::string dir = p.substr(start, end - start);
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

ChildResult run_child(const std::vector<std::string>& argv, const std::vector<std::uint8_t>& input,
                      bool capture, double timeout_seconds) {
    ChildResult res;
    if (argv.empty()) return res;
    int in_pipe[2] = {-1, -1};
    int out_pipe[2] = {-1, -1};
    // Close-on-exec keeps the original descriptors out of the child, which gets only the copies
    // made by dup2. If it inherited the write end of its own input, it would never see that input
    // end.
    if (::pipe2(in_pipe, O_CLOEXEC) != 0) return res;
    if (capture && ::pipe2(out_pipe, O_CLOEXEC) != 0) {
        ::close(in_pipe[0]);
        ::close(in_pipe[1]);
        return res;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in_pipe[0], 0);
    if (capture) posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
    else posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    // Standard error goes to an anonymous file rather than a pipe: a helper that stays behind
    // keeps its copy open, and a pipe would then never reach its end.
    const int err_fd = ::memfd_create("child-stderr", MFD_CLOEXEC);
    if (err_fd >= 0) posix_spawn_file_actions_adddup2(&fa, err_fd, 2);
    else posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    // The pointers refer to the strings in argv, which must outlive the spawn call. The list has
    // to end in a null pointer.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(in_pipe[0]);
    // While the parent held this write end, reading the output could never reach its end.
    if (capture) ::close(out_pipe[1]);
    if (rc != 0) {
        ::close(in_pipe[1]);
        if (capture) ::close(out_pipe[0]);
        if (err_fd >= 0) ::close(err_fd);
        return res;
    }
    res.started = true;
    // A child that exits early must not kill us with SIGPIPE.
    struct sigaction ign {}, old {};
    ign.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ign, &old);
    std::size_t written = 0;
    while (written < input.size()) {
        ssize_t n = ::write(in_pipe[1], input.data() + written, input.size() - written);
        // A child that closes its input early ends only the feeding; its output and exit code are
        // still collected.
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    ::close(in_pipe[1]);
    ::sigaction(SIGPIPE, &old, nullptr);

    // The time limit counts from here, after the input has been written.
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(static_cast<long long>(timeout_seconds * 1000));
    bool killed = false;
    if (capture) {
        std::uint8_t buf[65536];
        for (;;) {
            // Recomputed on each turn, so interrupted polls and output arriving in pieces do not
            // extend the limit. Less than a millisecond left rounds down to zero and counts as
            // expired.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                ::kill(pid, SIGKILL);
                killed = true;
                break;
            }
            pollfd pfd{out_pipe[0], POLLIN, 0};
            int pr = ::poll(&pfd, 1, static_cast<int>(left.count()));
            if (pr < 0 && errno == EINTR) continue;
            if (pr <= 0) continue;
            ssize_t n = ::read(out_pipe[0], buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            // Zero means that every holder of the write end has closed it, which may happen before
            // the child exits.
            if (n <= 0) break;
            res.out.insert(res.out.end(), buf, buf + n);
        }
        ::close(out_pipe[0]);
    }
    int status = 0;
    // Polls every 2 ms instead of blocking, so the deadline also holds when no output is captured.
    // After a kill the loop goes on until the child is reaped, which avoids leaving a zombie.
    for (;;) {
        pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid) break;
        if (w < 0 && errno != EINTR) break;
        if (std::chrono::steady_clock::now() > deadline && !killed) {
            ::kill(pid, SIGKILL);
            killed = true;
        }
        ::usleep(2000);
    }
    // A child ended by a signal keeps the exit code -1, but output read before that stays in the
    // result.
    if (!killed && WIFEXITED(status)) res.exit_code = WEXITSTATUS(status);
    if (err_fd >= 0) {
        char buf[4096];
        // The child shares this descriptor's file offset, and its writes have moved it forward.
        // Reading at offset 0 gets the text from its start.
        const ssize_t n = ::pread(err_fd, buf, sizeof buf, 0);
        if (n > 0) res.err.assign(buf, static_cast<std::size_t>(n));
        ::close(err_fd);
    }
    return res;
}

}  // namespace quorvant_toolkit
