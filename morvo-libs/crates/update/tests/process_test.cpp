// System tools run under time limits, and programs started to outlive the updater, against the
// real shell and core tools.

#include "morvo_update/process.hpp"
#include "quorvant_testkit/env.hpp"
#include "quorvant_testkit/tool.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace process_test {

namespace {

namespace fs = std::filesystem;
namespace process = morvo_update::process;
using namespace std::chrono_literals;

// The processes whose parent is this one, zombies included.
std::vector<pid_t> my_children() {
    std::vector<pid_t> out;
    DIR* proc = ::opendir("/proc");
    if (!proc) return out;
    while (const dirent* e = ::readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
        if (pid <= 0) continue;
        std::string stat;
        try {
            stat = quorvant_testkit::read_file(fmt::format("/proc/{}/stat", pid));
        } catch (...) {
            continue;
        }
        // "pid (comm) state ppid …", comm may hold spaces and parentheses.
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 &&
            ppid == ::getpid()) {
            out.push_back(pid);
        }
    }
    ::closedir(proc);
    return out;
}

bool alive(pid_t pid) {
    return ::kill(pid, 0) == 0;
}

pid_t read_pid(const std::string& file) {
    for (int i = 0; i < 500; ++i) {
        std::error_code ec;
        if (fs::file_size(file, ec) > 0 && !ec) {
            return static_cast<pid_t>(std::stol(quorvant_testkit::read_file(file)));
        }
        std::this_thread::sleep_for(10ms);
    }
    return -1;
}

TEST(UpdateProcess, OutputsAndStatuses) {
    struct Row {
        const char* name;
        std::vector<std::string> args;  // to /bin/sh
        std::optional<std::string> out; // success with this standard output
        const char* error;
    };
    const std::vector<Row> rows = {
        {"standard output unchanged",
         {"-c", "printf '  two\\n lines  \\n'; echo noise >&2"},
         "  two\n lines  \n",
         nullptr},
        {"arguments reach the program as they are",
         {"-c", "printf '%s|' \"$@\"", "sh", "$(id)", "a b", "*"},
         "$(id)|a b|*|",
         nullptr},
        {"invalid UTF-8 replaced", {"-c", "printf 'ok\\377'"}, "ok\xEF\xBF\xBD", nullptr},
        {"white space on standard error",
         {"-c", "echo \"  \" >&2; exit 1"},
         std::nullopt,
         "/bin/sh failed (exit status: 1)"},
        {"standard error trimmed",
         {"-c", "printf '\\n  it broke \\n\\n' >&2; echo out; exit 3"},
         std::nullopt,
         "it broke"},
        {"killed by a signal, with words",
         {"-c", "echo going >&2; kill -TERM $$"},
         std::nullopt,
         "going"},
        {"killed by a signal, silently",
         {"-c", "kill -TERM $$"},
         std::nullopt,
         "/bin/sh failed (signal: 15 (SIGTERM))"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto got = process::run("/bin/sh", r.args, 20s);
        if (r.out) {
            ASSERT_TRUE(got) << got.error();
            EXPECT_EQ(*got, *r.out);
        } else {
            ASSERT_FALSE(got) << *got;
            EXPECT_EQ(got.error(), r.error);
        }
    }
    const auto missing = process::run("/nonexistent/tool", {}, 5s);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "couldn't start /nonexistent/tool (No such file or directory)");
    // The program is run as given, never looked up on the search path.
    const auto bare = process::run("sh", {"-c", "true"}, 5s);
    ASSERT_FALSE(bare);
    EXPECT_EQ(bare.error(), "couldn't start sh (No such file or directory)");
}

TEST(UpdateProcess, KeepsTheFirst8MiBOfEachStream) {
    auto got = process::run("/bin/sh", {"-c", "head -c 20971520 /dev/zero"}, 120s);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->size(), 8'388'608u);
    EXPECT_EQ(got->find_first_not_of('\0'), std::string::npos);
    // Standard error is bounded the same way, and read while standard output is.
    got = process::run(
        "/bin/sh", {"-c", "head -c 20971520 /dev/zero | tr '\\0' e >&2; echo done; exit 2"}, 120s);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().size(), 8'388'608u);
    EXPECT_EQ(got.error().find_first_not_of('e'), std::string::npos);
}

TEST(UpdateProcess, AToolPastItsLimitIsKilledAndReaped) {
    const auto got = process::run("/bin/sleep", {"5"}, 1s);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "/bin/sleep didn't finish within 1 seconds");
    EXPECT_THAT(my_children(), testing::IsEmpty());
    // The limit is named in whole seconds.
    const auto half = process::run("/bin/sleep", {"5"}, 1500ms);
    ASSERT_FALSE(half);
    EXPECT_EQ(half.error(), "/bin/sleep didn't finish within 1 seconds");
    EXPECT_THAT(my_children(), testing::IsEmpty());
}

TEST(UpdateProcess, AGrandchildHoldingThePipesDoesNotHoldTheCall) {
    quorvant_testkit::TempDir dir;
    const std::string pid_file = dir.file("pid");
    // The shell exits at once; its background sleep keeps both output pipes open.
    const auto got =
        process::run("/bin/sh", {"-c", "sleep 30 & echo $! > '" + pid_file + "'; exit 0"}, 1s);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "/bin/sh didn't finish within 1 seconds");
    const pid_t grandchild = read_pid(pid_file);
    ASSERT_GT(grandchild, 0);
    // The call came back while the grandchild still held the pipes.
    EXPECT_TRUE(alive(grandchild));
    ::kill(grandchild, SIGKILL);
}

TEST(UpdateProcess, AppImageVariablesAreRemovedOnlyUnderAnAppImage) {
    const std::vector<std::string> kAppImage = {"LD_LIBRARY_PATH",
                                                "LD_PRELOAD",
                                                "APPDIR",
                                                "APPIMAGE",
                                                "ARGV0",
                                                "OWD",
                                                "GDK_PIXBUF_MODULE_FILE",
                                                "GIO_MODULE_DIR",
                                                "GTK_PATH",
                                                "PYTHONHOME",
                                                "QT_PLUGIN_PATH"};
    quorvant_testkit::ScopedEnv env;
    for (const auto& name : kAppImage) {
        // Values that do no harm to the tools the test runs.
        env.set(name, name == "LD_PRELOAD" ? "" : "/nonexistent/" + name);
    }
    env.set("QV_KEPT", "kept");
    const auto names_in = [](const std::string& printed) {
        std::set<std::string> out;
        for (std::size_t at = 0; at < printed.size();) {
            const auto nl = printed.find('\n', at);
            const std::string line = printed.substr(at, nl - at);
            out.insert(line.substr(0, line.find('=')));
            at = nl == std::string::npos ? printed.size() : nl + 1;
        }
        return out;
    };

    auto got = process::run("/usr/bin/env", {}, 10s);
    ASSERT_TRUE(got) << got.error();
    auto names = names_in(*got);
    for (const auto& name : kAppImage)
        EXPECT_FALSE(names.contains(name)) << name;
    EXPECT_TRUE(names.contains("QV_KEPT"));

    // Not an AppImage: the same variables reach the tool.
    env.unset("APPIMAGE");
    got = process::run("/usr/bin/env", {}, 10s);
    ASSERT_TRUE(got) << got.error();
    names = names_in(*got);
    EXPECT_TRUE(names.contains("LD_LIBRARY_PATH"));
    EXPECT_TRUE(names.contains("QT_PLUGIN_PATH"));
    process::Command command{"/usr/bin/env", {}, {}};
    process::clean_appimage_env(command);
    EXPECT_THAT(command.env, testing::IsEmpty());
}

TEST(UpdateProcess, CommandEnvironmentChangesApplyInOrder) {
    quorvant_testkit::ScopedEnv env;
    env.set("QV_GONE", "x").set("QV_OVER", "inherited");
    process::Command command{"/bin/sh", {"-c", "echo \"${QV_GONE-unset}|$QV_OVER|$QV_NEW\""}, {}};
    command.remove_env("QV_GONE")
        .set_env("QV_OVER", "one")
        .set_env("QV_NEW", "a")
        .set_env("QV_OVER", "two");
    const auto got = process::run_command(command, "the shell", 10s);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, "unset|two|a\n");
}

TEST(UpdateProcess, ADetachedChildInheritsNothingAndIsReaped) {
    quorvant_testkit::TempDir dir;
    // What the window would hold: a listening socket and an open file, neither close-on-exec.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    const int file = ::open(dir.file("open.txt").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(file, 0);

    const std::string pid_file = dir.file("pid");
    const std::string go = dir.file("go");
    process::Command command{
        "/bin/sh",
        {"-c", "echo $$ > '" + pid_file + "'; while [ ! -e '" + go + "' ]; do sleep 0.05; done"},
        {}};
    ASSERT_TRUE(process::spawn_detached(command));
    const pid_t pid = read_pid(pid_file);
    ASSERT_GT(pid, 0);

    std::set<std::string> fds;
    for (const auto& e : fs::directory_iterator(fmt::format("/proc/{}/fd", pid))) {
        fds.insert(e.path().filename().string());
        EXPECT_EQ(fs::read_symlink(e.path()), "/dev/null") << e.path();
    }
    EXPECT_EQ(fds, (std::set<std::string>{"0", "1", "2"}));
    // "pid (comm) state ppid pgrp session …": a session of its own.
    const std::string stat = quorvant_testkit::read_file(fmt::format("/proc/{}/stat", pid));
    char state = 0;
    int ppid = 0, pgrp = 0, session = 0;
    ASSERT_EQ(std::sscanf(stat.c_str() + stat.rfind(')') + 1, " %c %d %d %d", &state, &ppid, &pgrp,
                          &session),
              4);
    EXPECT_EQ(session, pid);
    EXPECT_NE(session, ::getsid(0));

    quorvant_testkit::write_file(go, "");
    // Once it ends, the waiter collects it: no zombie stays behind.
    bool gone = false;
    for (int i = 0; i < 1000 && !gone; ++i) {
        gone = !fs::exists(fmt::format("/proc/{}", pid));
        if (!gone) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(gone);
    ::close(listener);
    ::close(file);

    const auto missing = process::spawn_detached({"/nonexistent/relaunch", {}, {}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "couldn't start it (No such file or directory)");
}

} // namespace

} // namespace process_test
