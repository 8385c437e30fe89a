// The main of every test program.
//
// CTest starts one process per test. Under the sanitizers a large test program spends most of a
// short test's time starting: the address sanitizer registers every instrumented global (about two
// million in the interface's program, nearly all of them the undefined-behaviour sanitizer's own
// records) before main. When the test client (test_client.cpp) asks, the program instead becomes a
// test server: it starts once, then forks a child for each run it is sent, and the child goes on
// into GoogleTest exactly as a fresh process would, with the client's arguments, standard streams
// and working folder. The server runs nothing itself, so no test's state reaches another test.

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

constexpr std::string_view kServeFlag = "--qv-test-server=";
// A server with nothing to do for this long goes away; the next client starts another.
constexpr auto kIdle = std::chrono::seconds(20);

// The arguments a forked child runs with. They live to the end of the process.
std::vector<std::string> g_child_args;
std::vector<char*> g_child_argv;

// A forked child whose main returned, and what it returned.
pid_t g_served_child = -1;
bool g_served_returned = false;
int g_served_result = 0;

bool single_threaded() {
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return false;
    int count = 0;
    while (const dirent* e = ::readdir(tasks)) {
        if (e->d_name[0] != '.') ++count;
    }
    ::closedir(tasks);
    return count == 1;
}

int pidfd_open(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

struct Run {
    int client = -1;  // the connection the request came on
    pid_t child = -1;
    int pidfd = -1;
    std::string name;  // what the run was asked to run, for the time log
    std::chrono::steady_clock::time_point started;
};

// With QV_TEST_CPU_LOG set, each run adds a line to that file: its processor time (its own and
// that of the programs it started and waited for) and its wall time, so that a slow run can be told
// from one that only waits.
void log_cpu(const Run& r, const rusage& use) {
    const char* file = std::getenv("QV_TEST_CPU_LOG");
    if (file == nullptr || *file == '\0') return;
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
    };
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                                  r.started).count();
    if (FILE* f = std::fopen(file, "a")) {
        std::fprintf(f, "%s\t%.0f\t%.0f\t%.0f\n", r.name.c_str(), ms(use.ru_utime),
                     ms(use.ru_stime), wall);
        std::fclose(f);
    }
}

void answer(int fd, char what, std::int32_t value) {
    char msg[1 + sizeof value];
    msg[0] = what;
    std::memcpy(msg + 1, &value, sizeof value);
    (void)::send(fd, msg, sizeof msg, MSG_NOSIGNAL);
}

// A request: "QVT1", then the arguments after the program's path, each ended by a NUL; with it the
// client's standard input, output, error and working folder as four descriptors.
struct Request {
    std::vector<std::string> args;
    int fds[4] = {-1, -1, -1, -1};
};

bool read_request(int fd, Request& out) {
    std::vector<char> data(256 * 1024);
    iovec io{data.data(), data.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(fd, &msg, MSG_CMSG_CLOEXEC);
    if (n <= 0) return false;
    int received = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int f;
            std::memcpy(&f, CMSG_DATA(c) + i * sizeof(int), sizeof f);
            if (received < 4) {
                out.fds[received++] = f;
            } else {
                ::close(f);
            }
        }
    }
    const bool whole = (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0;
    const std::string_view body(data.data(), static_cast<std::size_t>(n));
    if (!whole || received != 4 || !body.starts_with("QVT1")) {
        for (int& f : out.fds) {
            if (f >= 0) ::close(f);
            f = -1;
        }
        return false;
    }
    std::string_view rest = body.substr(4);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\0');
        if (end == std::string_view::npos) return false;
        out.args.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end + 1);
    }
    return true;
}

bool peer_is_us(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == ::geteuid();
}

// Serves runs until idle. Returns true in a forked child, whose arguments are then in
// g_child_argv; false when the server ends.
bool serve(const char* program, const std::string& path) {
    ::signal(SIGPIPE, SIG_IGN);
    const int listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (listener < 0 || path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // The client that started us holds the socket's lock, so no other server is binding now; what
    // is at the path is a dead server's socket.
    ::unlink(path.c_str());
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 128) != 0) {
        return false;
    }
    struct stat mine{};
    ::stat(path.c_str(), &mine);
    // Forking is only sound while this process has one thread: a child would lose the others and
    // any lock they held. A program whose start made threads answers no, and its clients run it
    // the usual way.
    const bool can_fork = single_threaded() && [] {
        const int probe = pidfd_open(::getpid());
        if (probe < 0) return false;
        ::close(probe);
        return true;
    }();

    std::vector<int> waiting;  // connections whose request has not come yet
    std::vector<Run> runs;
    auto last_busy = std::chrono::steady_clock::now();
    for (;;) {
        std::vector<pollfd> polls;
        polls.push_back({listener, POLLIN, 0});
        for (int w : waiting) polls.push_back({w, POLLIN, 0});
        for (const Run& r : runs) {
            polls.push_back({r.pidfd, POLLIN, 0});
            polls.push_back({r.client, 0, 0});  // hang-up and errors are always reported
        }
        const int ready = ::poll(polls.data(), polls.size(), 1000);
        const auto now = std::chrono::steady_clock::now();
        if (!runs.empty() || !waiting.empty()) last_busy = now;
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) {
            struct stat there{};
            const bool still_ours = ::stat(path.c_str(), &there) == 0 &&
                                    there.st_ino == mine.st_ino && there.st_dev == mine.st_dev;
            if (!still_ours) break;  // the run's folder went, or another server took the path
            if (runs.empty() && waiting.empty() && now - last_busy > kIdle) break;
            continue;
        }

        std::size_t at = 1;
        std::vector<int> still_waiting;
        std::vector<int> requests;
        for (int w : waiting) {
            const short got = polls[at++].revents;
            if (got & POLLIN) {
                requests.push_back(w);
            } else if (got & (POLLHUP | POLLERR | POLLNVAL)) {
                ::close(w);
            } else {
                still_waiting.push_back(w);
            }
        }
        std::vector<Run> still_running;
        for (Run& r : runs) {
            const short ended = polls[at++].revents;
            const short gone = polls[at++].revents;
            if (ended & POLLIN) {
                int status = 0;
                rusage use{};
                if (::wait4(r.child, &status, 0, &use) == r.child) {
                    log_cpu(r, use);
                    answer(r.client, 'X', status);
                }
                ::close(r.pidfd);
                ::close(r.client);
            } else if (gone & (POLLHUP | POLLERR | POLLNVAL)) {
                // The client was stopped (CTest's time limit): the run and whatever it started go.
                ::kill(-r.child, SIGKILL);
                ::kill(r.child, SIGKILL);
                ::waitpid(r.child, nullptr, 0);
                ::close(r.pidfd);
                ::close(r.client);
            } else {
                still_running.push_back(r);
            }
        }
        runs = std::move(still_running);
        waiting = std::move(still_waiting);
        if (polls[0].revents & POLLIN) {
            const int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                if (peer_is_us(c)) {
                    waiting.push_back(c);
                } else {
                    ::close(c);
                }
            }
        }

        for (int c : requests) {
            Request req;
            if (!read_request(c, req)) {
                ::close(c);
                continue;
            }
            if (!can_fork) {
                answer(c, 'N', 0);
                for (int f : req.fds) ::close(f);
                ::close(c);
                continue;
            }
            std::fflush(nullptr);
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(listener);
                for (int w : waiting) ::close(w);
                for (int w : requests) ::close(w);
                for (const Run& r : runs) {
                    ::close(r.client);
                    ::close(r.pidfd);
                }
                ::setpgid(0, 0);
                for (int i = 0; i < 3; ++i) ::dup2(req.fds[i], i);
                const bool moved = ::fchdir(req.fds[3]) == 0;
                for (int f : req.fds) ::close(f);
                if (!moved) _exit(126);
                ::signal(SIGPIPE, SIG_DFL);
                sigset_t none;
                sigemptyset(&none);
                ::sigprocmask(SIG_SETMASK, &none, nullptr);
                g_child_args.assign(1, program);
                g_child_args.insert(g_child_args.end(), req.args.begin(), req.args.end());
                for (std::string& a : g_child_args) g_child_argv.push_back(a.data());
                g_child_argv.push_back(nullptr);
                g_served_child = ::getpid();
                return true;
            }
            for (int f : req.fds) ::close(f);
            const int pidfd = child > 0 ? pidfd_open(child) : -1;
            if (pidfd < 0) {
                if (child > 0) {
                    ::kill(child, SIGKILL);
                    ::waitpid(child, nullptr, 0);
                }
                answer(c, 'N', 0);
                ::close(c);
                continue;
            }
            // The child runs in a process group of its own so that a stopped run takes the
            // programs it started with it; set here too, before anyone can signal the group.
            ::setpgid(child, child);
            answer(c, 'S', child);
            std::string name = program;
            for (const std::string& a : req.args) name += " " + a;
            runs.push_back({c, child, pidfd, std::move(name), std::chrono::steady_clock::now()});
        }
    }
    for (const Run& r : runs) {
        ::kill(-r.child, SIGKILL);
        ::waitpid(r.child, nullptr, 0);
    }
    if (struct stat there{}; ::stat(path.c_str(), &there) == 0 && there.st_ino == mine.st_ino) {
        ::unlink(path.c_str());
    }
    return false;
}

#if defined(__SANITIZE_ADDRESS__)
// False when the run was told not to check for leaks at exit: it then ends the usual way.
bool leak_check_at_exit() {
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS"}) {
        const char* o = std::getenv(name);
        if (o != nullptr && std::strstr(o, "leak_check_at_exit=0") != nullptr) return false;
    }
    return true;
}

// Runs in the exit once the static objects are gone: a finalizer of the program, which the loader
// runs before the sanitizer's own (their priority puts them last). Those unregister every
// instrumented global again, writing its shadow, and the leak check runs only after them and the
// libraries' clean-up. In a forked child that shadow is shared with the server, and copying it cost
// about 15 % of a short served run in the interface's program, for a process about to end. A
// served run that returned from main runs the same leak check here, with its static objects and
// their workers already gone, and ends with main's result; a leak fails it as it would have.
__attribute__((destructor)) void end_served_run() {
    if (!g_served_returned || ::getpid() != g_served_child || !leak_check_at_exit()) return;
    std::fflush(nullptr);
    __lsan_do_leak_check();
    _exit(g_served_result);
}
#endif

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]).starts_with(kServeFlag)) {
        const std::string path(std::string_view(argv[1]).substr(kServeFlag.size()));
        if (!serve(argv[0], path)) return 0;
        argc = static_cast<int>(g_child_argv.size()) - 1;
        argv = g_child_argv.data();
    }
    testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (g_served_child == ::getpid()) {
        g_served_result = result;
        g_served_returned = true;
    }
    return result;
}
