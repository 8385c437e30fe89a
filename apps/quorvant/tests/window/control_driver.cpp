/*
 * Starts the program under test in a home of its own and steers it from outside, mostly by running
 * the command-line client once per command and reading its JSON answer. Construction returns once
 * the program has answered a first state request, has ended, or the time is up, so a test checks
 * readiness before anything else. Waiting for a state polls over one held connection and falls
 * back to the client when that fails. The held connection is dropped before the program is asked
 * to quit.
 */
#include "control_driver.hpp"

#include "quorvant_cli/connection.hpp"
#include "quorvant_cli/control_file.hpp"
#include "quorvant_testkit/corpus.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

extern char** environ;

namespace quorvant_test {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

}  // namespace

// Standard input, output and error are files in a temporary folder, not pipes, so a client that
// writes a lot can't block on a full pipe while this loop only watches for its exit.
CliRun run_cli(const std::vector<std::string>& args, const std::string& input,
               std::chrono::seconds limit) {
    CliRun r;
    quorvant_testkit::TempDir io;
    const std::string in = io.file("in"), out = io.file("out"), err = io.file("err");
    quorvant_testkit::write_file(in, input);
    std::vector<std::string> a = {QV_QUORVANT_CLI_EXE};
    a.insert(a.end(), args.begin(), args.end());
    // These pointers point into the strings of `a`, so `a` must not change or go away before the
    // spawn. The null pointer ends the list, as posix_spawn requires.
    std::vector<char*> argv;
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        r.err = "quorvant-cli could not be started";
        return r;
    }
    const auto until = Steady::now() + limit;
    int st = 0;
    for (;;) {
        if (::waitpid(pid, &st, WNOHANG) == pid) break;
        // After the kill the blocking waitpid reaps the child, so no zombie is left. The result
        // then keeps status -1, and the output written so far isn't read.
        if (Steady::now() > until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &st, 0);
            r.err = "quorvant-cli did not end in time";
            return r;
        }
        std::this_thread::sleep_for(5ms);
    }
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = quorvant_testkit::read_file(out);
    r.err = quorvant_testkit::read_file(err);
    // With exceptions turned off, empty or non-JSON output gives a discarded value, which becomes
    // null here, so callers only have to test for null or an object.
    r.value = nlohmann::json::parse(r.out, nullptr, false);
    if (r.value.is_discarded()) r.value = nullptr;
    return r;
}

ControlledProgram::ControlledProgram(const std::string& display,
                                     const std::vector<std::string>& args,
                                     std::chrono::seconds limit,
                                     const std::map<std::string, std::string>& extra_env,
                                     const std::string& exe) {
    const std::string folder = dir_.file("control");
    ::mkdir(folder.c_str(), 0700);
    control_ = folder + "/control.json";
    std::vector<std::string> argv = {exe.empty() ? std::string(QV_QUORVANT_EXE) : exe, "--control", control_};
    argv.insert(argv.end(), args.begin(), args.end());
    std::map<std::string, std::string> env{
        {"DISPLAY", display},
        {"HOME", dir_.path()},
        {"XDG_DATA_HOME", dir_.file("data")},
        {"XDG_CONFIG_HOME", dir_.file("config")},
        {"QUORVANT_LOG", "warn"},
        // SDL's D-Bus connection is never given back; the leak check would fail every run.
        {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"},
    };
    // Assigned last, so an entry here replaces a default of the same name, such as QUORVANT_LOG.
    for (const auto& [k, v] : extra_env) env[k] = v;
    child_ = std::make_unique<Child>(argv, env, dir_.file("out"), dir_.file("err"));
    const auto until = Steady::now() + limit;
    while (Steady::now() < until && child_->pid() > 0) {
        // The file is looked for first, so no client process is started before there is anything
        // to connect to. A failed state request isn't final: the loop tries again after 100 ms.
        if (std::filesystem::exists(control_) && run("state").status == 0) {
            ready_ = true;
            break;
        }
        if (child_->wait(std::chrono::seconds(0))) break;  // it ended
        std::this_thread::sleep_for(100ms);
    }
}

ControlledProgram::~ControlledProgram() {
    // A connection left open would hold the program's exit up.
    poll_.reset();
    if (child_ && child_->pid() > 0 && !child_->wait(std::chrono::seconds(0))) {
        // A window that asks to save first stays open until it is answered: nobody will, so
        // it ends at once instead of holding the test for the whole wait below.
        bool asks = false;
        // A program that never became ready isn't asked to quit; it gets the 20 seconds below and
        // is then killed.
        if (ready_) {
            const CliRun r = run("quit");
            asks = r.status == 0 && r.value.is_object() && r.value.value("needs_confirmation", false);
        }
        if (asks || !child_->wait(std::chrono::seconds(20))) child_->signal(SIGKILL);
    }
}

std::string ControlledProgram::log() const { return quorvant_testkit::read_file(dir_.file("err")); }

CliRun ControlledProgram::run(const std::string& command, const std::vector<std::string>& args,
                              const std::string& input) {
    std::vector<std::string> all = {"ui", "--control", control_, command};
    all.insert(all.end(), args.begin(), args.end());
    return run_cli(all, input);
}

nlohmann::json ControlledProgram::state() {
    CliRun r = run("state");
    return r.status == 0 ? r.value : nlohmann::json();
}

// A failed call and a query that matches nothing both give an empty array, so callers can loop
// over the result without a check.
nlohmann::json ControlledProgram::inspect(const std::vector<std::string>& args) {
    CliRun r = run("inspect", args);
    if (r.status != 0 || !r.value.is_object()) return nlohmann::json::array();
    return r.value.value("widgets", nlohmann::json::array());
}

nlohmann::json ControlledProgram::polled_state() {
    if (!poll_) {
        if (auto file = quorvant_cli::read_control_file(control_)) {
            if (auto c = quorvant_cli::Connection::open(file->port, file->token)) {
                poll_ = std::make_unique<quorvant_cli::Connection>(std::move(*c));
            }
        }
    }
    if (poll_) {
        // A failed call drops the connection: this poll is answered through the client, and the
        // next one reads the control file again and connects anew.
        if (auto r = poll_->call("ui.state", nullptr)) return std::move(*r);
        poll_.reset();
    }
    return state();
}

nlohmann::json ControlledProgram::wait_state(const std::function<bool(const nlohmann::json&)>& pred,
                                             std::chrono::seconds limit) {
    // Each ui.state draws the window once more to answer. Most waits end within a second,
    // where the first polls come quickly; a long wait (a worker's result, an autosave) polls
    // less often, so the window isn't redrawn twenty times a second for nothing.
    const auto start = Steady::now();
    const auto until = start + limit;
    while (Steady::now() < until) {
        nlohmann::json s = polled_state();
        // `pred` sees objects only, so it may look up keys without testing for null first.
        if (s.is_object() && pred(s)) return s;
        const auto now = Steady::now();
        const auto gap = now - start < 1s ? 50ms : now - start < 5s ? 100ms : 250ms;
        // The sleep is cut to the time left, and to zero if the poll itself ran past the end. With
        // a 60 s limit and 59.9 s gone, it sleeps 100 ms instead of 250.
        std::this_thread::sleep_for(std::min<Steady::duration>(gap, std::max<Steady::duration>(until - now, 0ms)));
    }
    return nullptr;
}

CliRun ControlledProgram::screenshot(const std::string& path, const std::string& region) {
    std::vector<std::string> args = {"--out", path};
    if (!region.empty()) {
        args.push_back("--region");
        args.push_back(region);
    }
    return run("screenshot", args);
}

// The quit command's own result isn't looked at; what counts is whether the process ends within
// `limit`.
std::optional<int> ControlledProgram::quit(std::chrono::seconds limit) {
    poll_.reset();
    run("quit");
    return child_->wait(limit);
}

std::pair<int, double> frames_after(const std::string& log, std::size_t from) {
    double longest = 0;
    int count = 0;
    // substr throws when the offset lies past the end, so it is clamped; an offset at or past the
    // end gives {0, 0}.
    std::istringstream lines(log.substr(std::min(from, log.size())));
    std::string line;
    while (std::getline(lines, line)) {
        const auto pass = line.find("pass ");
        const auto took = line.find(" took ");
        if (pass == std::string::npos || took == std::string::npos) continue;
        // " took " is 6 characters long, so parsing starts at the number and stops at the first
        // character that can't belong to it: "pass 7 took 12.5 ms" gives 12.5.
        const double ms = std::strtod(line.c_str() + took + 6, nullptr);
        if (ms > 50) std::printf("slow pass %d: %.1f ms\n", count, ms);
        longest = std::max(longest, ms);
        ++count;
    }
    return {count, longest};
}

std::string corpus_copy(const ControlledProgram& p, const std::string& rel, const std::string& name) {
    const std::string copy = p.dir().file(name);
    std::filesystem::copy_file(quorvant_testkit::corpus_dir() / rel, copy,
                               std::filesystem::copy_options::overwrite_existing);
    // copy_file carries the source's permissions over, so a read-only corpus file would give a
    // read-only copy; this makes it writable for the owner.
    std::filesystem::permissions(copy, std::filesystem::perms(0644));
    return copy;
}

}  // namespace quorvant_test
