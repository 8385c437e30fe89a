// Runs one test of a test program for CTest: `qv_test_client PROGRAM ARGS…`.
//
// With QV_TEST_SERVERS naming a folder (scripts/test makes one for its run), a run of one test
// (`--gtest_filter=…`) is sent to a server of that program (see test_main.cpp), started here if
// none is running, which forks a child that runs the test with this process's arguments, standard
// streams and working folder; the child's exit status becomes this process's. One server serves a
// program as built and an environment exactly equal, so a rebuilt program or a test given other
// variables gets its own. Anything else, or anything that goes wrong before the child starts, runs
// the program directly, as CTest would have.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace {

[[noreturn]] void run_directly(char** argv) {
    ::execv(argv[0], argv);
    std::fprintf(stderr, "qv_test_client: cannot run %s: %s\n", argv[0], std::strerror(errno));
    std::exit(127);
}

std::uint64_t mix(std::uint64_t h, std::string_view bytes) {
    for (const unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    // A separator after each part, so that "ab","c" and "a","bc" differ.
    return (h ^ 0x1ff) * 0x100000001b3ull;
}

std::uint64_t mix_number(std::uint64_t h, std::uint64_t v) {
    return mix(h, std::string_view(reinterpret_cast<const char*>(&v), sizeof v));
}

int connect_to(const std::string& path) {
    const int s = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (::connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return s;
    ::close(s);
    return -1;
}

void start_server(const char* program, const std::string& path) {
    const std::string flag = "--qv-test-server=" + path;
    const pid_t first = ::fork();
    if (first < 0) return;
    if (first == 0) {
        // Detached twice, so that the server belongs to no test's process tree and holds none of
        // CTest's pipes: CTest waits for those to close.
        ::setsid();
        if (::fork() != 0) _exit(0);
        const int null = ::open("/dev/null", O_RDWR);
        for (int i = 0; i < 3; ++i) ::dup2(null, i);
        ::close_range(3, ~0u, 0);
        ::execl(program, program, flag.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ::waitpid(first, nullptr, 0);
}

bool send_request(int s, char** args) {
    std::string body = "QVT1";
    for (char** a = args; *a != nullptr; ++a) {
        body += *a;
        body += '\0';
    }
    const int cwd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (cwd < 0) return false;
    const int fds[4] = {0, 1, 2, cwd};
    iovec io{body.data(), body.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof fds)];
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof fds);
    std::memcpy(CMSG_DATA(c), fds, sizeof fds);
    const bool sent = ::sendmsg(s, &msg, MSG_NOSIGNAL) == static_cast<ssize_t>(body.size());
    ::close(cwd);
    return sent;
}

// One answer: a letter and a number. False when the server closed the connection instead.
bool read_answer(int s, char& what, std::int32_t& value) {
    char msg[1 + sizeof value];
    ssize_t n;
    do {
        n = ::recv(s, msg, sizeof msg, 0);
    } while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(sizeof msg)) return false;
    what = msg[0];
    std::memcpy(&value, msg + 1, sizeof value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: qv_test_client PROGRAM [ARGS...]\n");
        return 2;
    }
    char** program_argv = argv + 1;
    const char* dir = std::getenv("QV_TEST_SERVERS");
    const bool one_test = std::any_of(argv + 2, argv + argc, [](const char* a) {
        return std::string_view(a).starts_with("--gtest_filter=");
    });
    if (dir == nullptr || *dir == '\0' || !one_test) run_directly(program_argv);

    char real[PATH_MAX];
    struct stat st{};
    if (::realpath(argv[1], real) == nullptr || ::stat(real, &st) != 0) run_directly(program_argv);
    std::uint64_t key = 0xcbf29ce484222325ull;
    key = mix(key, std::string_view(real));
    key = mix_number(key, static_cast<std::uint64_t>(st.st_dev));
    key = mix_number(key, static_cast<std::uint64_t>(st.st_ino));
    key = mix_number(key, static_cast<std::uint64_t>(st.st_size));
    key = mix_number(key, static_cast<std::uint64_t>(st.st_mtim.tv_sec));
    key = mix_number(key, static_cast<std::uint64_t>(st.st_mtim.tv_nsec));
    std::vector<std::string_view> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    std::sort(env.begin(), env.end());
    for (std::string_view e : env) key = mix(key, e);
    std::string name = real;
    name = name.substr(name.rfind('/') + 1);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(key));
    const std::string path = std::string(dir) + "/" + name.substr(0, 40) + "-" + hex;
    if (path.size() + 1 > sizeof(sockaddr_un::sun_path)) run_directly(program_argv);

    int s = connect_to(path);
    if (s < 0) {
        // One client at a time starts the server; the others wait on the lock and then find it.
        const int lock = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock < 0 || ::flock(lock, LOCK_EX) != 0) run_directly(program_argv);
        s = connect_to(path);
        if (s < 0) {
            start_server(real, path);
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (s < 0 && std::chrono::steady_clock::now() < give_up) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                s = connect_to(path);
            }
        }
        ::close(lock);
        if (s < 0) run_directly(program_argv);
    }

    char what = 0;
    std::int32_t value = 0;
    if (!send_request(s, argv + 2) || !read_answer(s, what, value) || what != 'S') {
        // Refused, or the server went before it started the run: nothing of the test ran yet.
        ::close(s);
        run_directly(program_argv);
    }
    if (!read_answer(s, what, value) || what != 'X') {
        std::fprintf(stderr, "qv_test_client: the test server stopped during the run\n");
        return 1;
    }
    const int status = value;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) {
        // End the way the run ended, so that CTest reports the same signal; its core file, if the
        // system writes one, came from the run.
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        ::signal(WTERMSIG(status), SIG_DFL);
        ::raise(WTERMSIG(status));
    }
    return 1;
}
