#pragma once
// An Xvfb display for tests that need a real window, and a child process started with its own
// environment. Without Xvfb a test skips, or fails under CI.

#include "quorvant_testkit/tool.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace quorvant_test {

inline bool under_ci() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

// Starts Xvfb on a free display (it picks the number and writes it to a pipe).
class XServer {
public:
    // The screen as Xvfb's "-screen 0" takes it: width x height x depth.
    explicit XServer(std::string screen = "1920x1200x24") {
        if (!quorvant_testkit::tool_exists("Xvfb")) return;
        int fds[2];
        if (::pipe(fds) != 0) return;
        std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args{"Xvfb", "-displayfd", fd, "-screen", "0", screen,
                                      "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (rc != 0) {
            pid_ = -1;
            ::close(fds[0]);
            return;
        }
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
        ::close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~XServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    const std::string& display() const { return display_; }
    bool ok() const { return !display_.empty(); }

private:
    pid_t pid_ = -1;
    std::string display_;
};

#define QV_REQUIRE_X(server)                                                  \
    do {                                                                      \
        if (!(server).ok()) {                                                 \
            if (::quorvant_test::under_ci()) FAIL() << "Xvfb is missing";     \
            GTEST_SKIP() << "Xvfb is missing";                                \
        }                                                                     \
    } while (0)

// The first of `tools` that is not on PATH, or empty.
inline std::string missing_tool(std::initializer_list<const char*> tools) {
    for (const char* tool : tools) {
        if (!quorvant_testkit::tool_exists(tool)) return tool;
    }
    return {};
}

// The peer tools a test drives or compares against: without one it skips, or fails under CI.
#define QV_REQUIRE_TOOLS(...)                                                               \
    do {                                                                                    \
        const std::string qv_missing_ = ::quorvant_test::missing_tool({__VA_ARGS__});       \
        if (!qv_missing_.empty()) {                                                         \
            if (::quorvant_test::under_ci()) FAIL() << qv_missing_ << " is missing";        \
            GTEST_SKIP() << qv_missing_ << " is missing";                                   \
        }                                                                                   \
    } while (0)

// A child process with extra environment variables; its output goes to files.
class Child {
public:
    Child(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
          const std::string& out_path, const std::string& err_path) {
        std::map<std::string, std::string> all;
        for (char** e = environ; *e; ++e) {
            std::string kv = *e;
            auto eq = kv.find('=');
            if (eq != std::string::npos) all[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
        for (const auto& [k, v] : env) all[k] = v;
        std::vector<std::string> envs;
        for (const auto& [k, v] : all) envs.push_back(k + "=" + v);
        std::vector<char*> envp, argv;
        for (auto& e : envs) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> a = args;
        for (auto& s : a) argv.push_back(s.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    pid_t pid() const { return pid_; }
    void signal(int sig) const { ::kill(pid_, sig); }
    // The exit status, or -1 when it was killed by a signal; none while it runs past `limit`.
    std::optional<int> wait(std::chrono::seconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (!status_) {
            int st = 0;
            pid_t r = ::waitpid(pid_, &st, WNOHANG);
            if (r == pid_) {
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
                break;
            }
            if (std::chrono::steady_clock::now() > end) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return status_;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Waits until the file contains `text` (generous: a loaded machine starts windows slowly).
inline bool wait_for_text(const std::string& path, const std::string& text,
                          std::chrono::seconds limit = std::chrono::seconds(90)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (quorvant_testkit::read_file(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The environment of a program a test starts on `x`: settings and data under `dir` (so
// parallel tests never share them), debug logs of our own targets, and sanitizer reports that
// end the run. `extra` adds or replaces variables.
inline std::map<std::string, std::string> program_env(
    const XServer& x, const quorvant_testkit::TempDir& dir,
    const std::map<std::string, std::string>& extra = {}) {
    std::map<std::string, std::string> env{
        {"DISPLAY", x.display()},
        {"XDG_DATA_HOME", dir.file("data")},
        {"HOME", dir.path()},
        {"QUORVANT_LOG", "warn,quorvant*=debug"},
        {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"},
    };
    for (const auto& [k, v] : extra) env[k] = v;
    return env;
}

}  // namespace quorvant_test
