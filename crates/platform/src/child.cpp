/*
 * Starts a program with posix_spawn, hands the caller the parent's ends of the standard streams it
 * asked to have piped, and collects the exit status. Everything the child needs is set up before
 * the single spawn call: pipes, file actions, signal state and argument arrays. Each started pid
 * has to be passed on to wait or kill_and_wait, or it stays behind as a zombie.
 */
#include "quorvant_platform/child.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <sys/wait.h>

#include <cerrno>
#include <system_error>

namespace quorvant_platform::child {

std::string os_text(int errnum) {
    return std::generic_category().message(errnum);
}

// Setting the descriptor to -1 makes a second call on the same variable do nothing.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

namespace {

// Owns both ends until one is swapped out, so every early return in spawn closes what was opened.
struct Pipe {
    int fd[2] = {-1, -1};
    ~Pipe() {
        close_fd(fd[0]);
        close_fd(fd[1]);
    }
};

// The array points into the buffers of `texts`, which must outlive it unchanged. The trailing null
// ends the list for exec.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (auto& t : texts)
        out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

} // namespace

quorvant_core::Result<Child, std::string> spawn(const Spawn& spec) {
    if (spec.argv.empty()) return std::unexpected(os_text(EINVAL));
    Pipe pipes[3];
    const Stdio modes[3] = {spec.in, spec.out, spec.err};
    for (int i = 0; i < 3; ++i) {
        // Without close-on-exec the child would inherit the write end of its own standard input
        // and never see it end.
        if (modes[i] == Stdio::Pipe && ::pipe2(pipes[i].fd, O_CLOEXEC) != 0) {
            return std::unexpected(os_text(errno));
        }
    }

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    for (int i = 0; i < 3; ++i) {
        if (modes[i] == Stdio::Pipe) {
            // The child's end: read end for standard input, write end for the outputs. dup2
            // clears close-on-exec on the copy only.
            posix_spawn_file_actions_adddup2(&fa, pipes[i].fd[i == 0 ? 0 : 1], i);
        } else {
            posix_spawn_file_actions_addopen(&fa, i, "/dev/null", i == 0 ? O_RDONLY : O_WRONLY, 0);
        }
    }
    // File actions run in the order added, so the copies on 0 to 2 are already in place when
    // everything from 3 up is closed.
    if (spec.close_other_fds) posix_spawn_file_actions_addclosefrom_np(&fa, 3);
    // The program may block signals in its threads (the print job's writer blocks SIGPIPE); the
    // child must still see them as a freshly started program would.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // Ignored signals stay ignored across exec, so these are put back to their default action
    // explicitly.
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGQUIT, SIGCHLD})
        sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (spec.new_session) flags = static_cast<short>(flags | POSIX_SPAWN_SETSID);
    posix_spawnattr_setflags(&attr, flags);

    std::vector<std::string> args = spec.argv;
    std::vector<std::string> env = spec.env;
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);

    pid_t pid = -1;
    // The error number is the return value, not errno.
    const int rc = spec.search_path
                       ? ::posix_spawnp(&pid, argv[0], &fa, &attr, argv.data(), envp.data())
                       : ::posix_spawn(&pid, argv[0], &fa, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return std::unexpected(os_text(rc));

    Child c;
    c.pid = pid;
    // Swapping takes the parent's end away from Pipe's destructor. The child's ends stay there and
    // close on return; otherwise reading the output would never reach its end.
    if (spec.in == Stdio::Pipe) std::swap(c.in, pipes[0].fd[1]);
    if (spec.out == Stdio::Pipe) std::swap(c.out, pipes[1].fd[0]);
    if (spec.err == Stdio::Pipe) std::swap(c.err, pipes[2].fd[0]);
    return c;
}

// Gives the raw wait status, to be taken apart with WIFEXITED and its kin: on Linux, exit code 3
// arrives as 768.
quorvant_core::Result<int, int> wait(pid_t pid) {
    int status = 0;
    for (;;) {
        if (::waitpid(pid, &status, 0) >= 0) return status;
        if (errno != EINTR) return std::unexpected(errno);
    }
}

// The pid must not have been waited for yet, since the system may reuse its number.
void kill_and_wait(pid_t pid) {
    ::kill(pid, SIGKILL);
    (void)wait(pid);
}

} // namespace quorvant_platform::child
