#include "child.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

extern char** environ;

namespace morvo_print::child {

std::string os_text(int errnum) { return std::generic_category().message(errnum); }

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

namespace {

// The inherited environment with the command's additions set over it.
std::vector<std::string> environment(const Command& command) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        const std::string_view name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& [k, v] : command.env) replaced = replaced || k == name;
        if (!replaced) env.emplace_back(entry);
    }
    for (std::size_t i = 0; i < command.env.size(); ++i) {
        bool later = false;
        for (std::size_t j = i + 1; j < command.env.size(); ++j) {
            later = later || command.env[j].first == command.env[i].first;
        }
        if (!later) env.push_back(command.env[i].first + "=" + command.env[i].second);
    }
    return env;
}

struct Pipe {
    int fd[2] = {-1, -1};
    ~Pipe() {
        close_fd(fd[0]);
        close_fd(fd[1]);
    }
};

}  // namespace

quorvant_core::Result<Child, std::string> spawn(const Command& command, Stdio in, Stdio out,
                                                Stdio err) {
    Pipe pipes[3];
    const Stdio modes[3] = {in, out, err};
    for (int i = 0; i < 3; ++i) {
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
            posix_spawn_file_actions_addopen(&fa, i, "/dev/null", i == 0 ? O_RDONLY : O_WRONLY,
                                             0);
        }
    }
    // The program may block signals in its threads (the print job's writer blocks SIGPIPE); the
    // command must still see them as a freshly started program would.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGQUIT, SIGCHLD}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> args{command.program};
    args.insert(args.end(), command.args.begin(), command.args.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = environment(command);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, argv[0], &fa, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return std::unexpected(os_text(rc));

    Child c;
    c.pid = pid;
    if (in == Stdio::Pipe) std::swap(c.in, pipes[0].fd[1]);
    if (out == Stdio::Pipe) std::swap(c.out, pipes[1].fd[0]);
    if (err == Stdio::Pipe) std::swap(c.err, pipes[2].fd[0]);
    return c;
}

quorvant_core::Result<int, int> wait(pid_t pid) {
    int status = 0;
    for (;;) {
        if (::waitpid(pid, &status, 0) >= 0) return status;
        if (errno != EINTR) return std::unexpected(errno);
    }
}

void kill_and_wait(pid_t pid) {
    ::kill(pid, SIGKILL);
    (void)wait(pid);
}

}  // namespace morvo_print::child
