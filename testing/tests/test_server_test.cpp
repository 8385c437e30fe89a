// The test client and the test programs' servers: a test run through a server must behave as the
// program run directly would, for CTest and for the test.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "quorvant_testkit/env.hpp"
#include "quorvant_testkit/tool.hpp"

extern char** environ;

namespace test_server_test {
namespace tk = quorvant_testkit;

// What a run of the probes below tells about the process it ran in.
TEST(TestServerProbe, DISABLED_Reports) {
    const auto cwd = std::filesystem::current_path().string();
    const char* mark = std::getenv("QV_PROBE_MARK");
    std::printf("cwd=%s\nmark=%s\npid=%d\nppid=%d\n", cwd.c_str(), mark ? mark : "", ::getpid(),
                ::getppid());
    std::fflush(stdout);
}
TEST(TestServerProbe, DISABLED_Fails) { ADD_FAILURE() << "the probe fails"; }
TEST(TestServerProbe, DISABLED_Aborts) { std::abort(); }
// Blocks no pointer keeps: at most the last can linger in a register or a stale stack slot.
static void* volatile g_probe_sink = nullptr;
TEST(TestServerProbe, DISABLED_Leaks) {
    std::printf("ppid=%d\n", ::getppid());
    std::fflush(stdout);
    for (int i = 0; i < 64; ++i) g_probe_sink = std::malloc(1000);
    g_probe_sink = nullptr;
}
TEST(TestServerProbe, DISABLED_WaitsToBeStopped) {
    const char* file = std::getenv("QV_PROBE_PID_FILE");
    ASSERT_NE(file, nullptr);
    tk::write_file(file, std::to_string(::getpid()));
    std::this_thread::sleep_for(std::chrono::seconds(120));
}

namespace {

struct Ran {
    int status = -1;  // as waitpid gives it
    std::string out;
};

std::string self() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// Starts the client on one probe in `cwd`; the environment is this process's with `env` applied.
pid_t start(const std::string& probe, const std::string& cwd, int out_fd) {
    const std::string filter = "--gtest_filter=TestServerProbe.DISABLED_" + probe;
    const std::string exe = self();
    std::vector<std::string> args = {QV_TEST_CLIENT_EXE, exe, filter,
                                     "--gtest_also_run_disabled_tests"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

Ran run(const std::string& probe, const std::string& cwd) {
    tk::TempDir out_dir;
    const std::string out_path = out_dir.file("out");
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Ran r;
    const pid_t pid = start(probe, cwd, out);
    ::close(out);
    if (pid > 0) ::waitpid(pid, &r.status, 0);
    r.out = tk::read_file(out_path);
    return r;
}

std::string field(const std::string& out, const std::string& name) {
    const auto at = out.find("\n" + name + "=");
    const auto start = at == std::string::npos ? (out.starts_with(name + "=") ? 0 : out.npos)
                                               : at + 1;
    if (start == std::string::npos) return "";
    const auto end = out.find('\n', start);
    return out.substr(start + name.size() + 1, end - start - name.size() - 1);
}

bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

bool gone_within(pid_t pid, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (alive(pid)) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string cmdline(pid_t pid) { return tk::read_file("/proc/" + std::to_string(pid) + "/cmdline"); }

}  // namespace

TEST(TestServer, ARunIsServedAsTheProgramRunDirectlyWouldBe) {
    tk::TempDir servers, cwd;
    tk::ScopedEnv env;
    env.set("QV_TEST_SERVERS", servers.path()).set("QV_PROBE_MARK", "first");

    const Ran first = run("Reports", cwd.path());
    ASSERT_TRUE(WIFEXITED(first.status) && WEXITSTATUS(first.status) == 0) << first.out;
    EXPECT_EQ(field(first.out, "cwd"), std::filesystem::canonical(cwd.path()).string());
    EXPECT_EQ(field(first.out, "mark"), "first");
    EXPECT_NE(first.out.find("[  PASSED  ] 1 test"), std::string::npos) << first.out;
    const pid_t server = std::stoi(field(first.out, "ppid"));
    EXPECT_NE(cmdline(server).find("--qv-test-server="), std::string::npos);

    // The next run of the same program in the same environment is served by the same server, in
    // a process of its own.
    const Ran second = run("Reports", cwd.path());
    ASSERT_TRUE(WIFEXITED(second.status) && WEXITSTATUS(second.status) == 0) << second.out;
    EXPECT_EQ(std::stoi(field(second.out, "ppid")), server);
    EXPECT_NE(field(second.out, "pid"), field(first.out, "pid"));

    // Another environment is another server: a variable the program read when it started must
    // be the one the test was given.
    env.set("QV_PROBE_MARK", "second");
    const Ran other = run("Reports", cwd.path());
    EXPECT_EQ(field(other.out, "mark"), "second");
    const pid_t other_server = std::stoi(field(other.out, "ppid"));
    EXPECT_NE(other_server, server);

    // A failing test and a crashing one end the client as they would have ended the program.
    const Ran failed = run("Fails", cwd.path());
    EXPECT_TRUE(WIFEXITED(failed.status) && WEXITSTATUS(failed.status) == 1) << failed.out;
    EXPECT_NE(failed.out.find("the probe fails"), std::string::npos);
    const Ran aborted = run("Aborts", cwd.path());
    EXPECT_TRUE(WIFSIGNALED(aborted.status) && WTERMSIG(aborted.status) == SIGABRT)
        << aborted.status;
#if defined(__SANITIZE_ADDRESS__)
    // A leak fails a served run as it fails the program run directly.
    if (const char* o = std::getenv("ASAN_OPTIONS"); o == nullptr ||
                                                     std::string(o).find("detect_leaks=0") ==
                                                         std::string::npos) {
        const Ran leaked = run("Leaks", cwd.path());
        EXPECT_EQ(field(leaked.out, "ppid"), std::to_string(other_server));
        EXPECT_FALSE(WIFEXITED(leaked.status) && WEXITSTATUS(leaked.status) == 0)
            << leaked.status;
    }
#endif

    // With the run's folder gone, its servers go too.
    std::filesystem::remove_all(servers.path());
    EXPECT_TRUE(gone_within(server, std::chrono::seconds(10)));
    EXPECT_TRUE(gone_within(other_server, std::chrono::seconds(10)));
}

TEST(TestServer, StoppingTheClientStopsItsRun) {
    tk::TempDir servers, cwd;
    tk::ScopedEnv env;
    const std::string pid_file = cwd.file("probe.pid");
    env.set("QV_TEST_SERVERS", servers.path()).set("QV_PROBE_PID_FILE", pid_file);
    const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t client = start("WaitsToBeStopped", cwd.path(), out);
    ::close(out);
    ASSERT_GT(client, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (tk::read_file(pid_file).empty() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string written = tk::read_file(pid_file);
    ASSERT_FALSE(written.empty());
    const pid_t probe = std::stoi(written);
    EXPECT_NE(probe, client);  // served, not run in the client's own process
    ::kill(client, SIGKILL);  // what CTest does when a test runs past its time
    ::waitpid(client, nullptr, 0);
    EXPECT_TRUE(gone_within(probe, std::chrono::seconds(10)));
}

TEST(TestServer, WithoutTheFolderTheProgramRunsInTheClientsProcess) {
    tk::TempDir cwd;
    tk::ScopedEnv env;
    env.unset("QV_TEST_SERVERS");
    tk::TempDir out_dir;
    const std::string out_path = out_dir.file("out");
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t client = start("Reports", cwd.path(), out);
    ::close(out);
    int status = -1;
    ::waitpid(client, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(field(tk::read_file(out_path), "pid"), std::to_string(client));
}

}  // namespace test_server_test
