#pragma once
// The real program driven the way a script drives it: `quorvant --control <file>` on the test's
// Xvfb display with a home of its own, and every step run as the quorvant-cli program, whose
// JSON answers the test reads. Tests ask ui.state and ui.inspect what happened instead of
// guessing from screenshots and sleeps.

#include "quorvant_testkit/tool.hpp"

#include "x_server.hpp"

#include "quorvant_core/json.hpp"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvant_cli {
class Connection;
}

namespace quorvant_test {

// One run of quorvant-cli.
struct CliRun {
    int status = -1;  // the exit status, -1 when it did not end normally
    std::string out, err;
    nlohmann::json value;  // standard output parsed, or null
};

// Runs quorvant-cli with `args` (after the program's name); `input` becomes its standard
// input. Never longer than `limit`.
CliRun run_cli(const std::vector<std::string>& args, const std::string& input = "",
               std::chrono::seconds limit = std::chrono::seconds(120));

class ControlledProgram {
public:
    // Starts the program with `args` (files and options) on `display` and waits up to
    // `limit` until it answers ui.state.
    // `extra_env` is set on top of the test's own environment and the program's defaults;
    // `exe`, when given, is the program run instead of the build's (a link to it laid out as
    // an installed copy, say).
    ControlledProgram(const std::string& display, const std::vector<std::string>& args,
                      std::chrono::seconds limit = std::chrono::seconds(120),
                      const std::map<std::string, std::string>& extra_env = {},
                      const std::string& exe = {});
    ~ControlledProgram();
    ControlledProgram(const ControlledProgram&) = delete;
    ControlledProgram& operator=(const ControlledProgram&) = delete;

    // The program answered within the start's limit.
    bool ready() const { return ready_; }
    const std::string& control_file() const { return control_; }
    pid_t pid() const { return child_->pid(); }
    Child& child() { return *child_; }
    const quorvant_testkit::TempDir& dir() const { return dir_; }
    // What the program wrote to standard error so far.
    std::string log() const;

    // quorvant-cli ui --control <file> <command> <args…>.
    CliRun run(const std::string& command, const std::vector<std::string>& args = {},
               const std::string& input = "");
    // The ui.state report, or null when the call failed.
    nlohmann::json state();
    // ui.inspect with these arguments ("--query", "Save", …): its "widgets".
    nlohmann::json inspect(const std::vector<std::string>& args = {});
    // Polls ui.state until `pred` holds; the last state when it did, null otherwise. The polls
    // go over one held connection: the same answer as quorvant-cli's, without a process each.
    nlohmann::json wait_state(const std::function<bool(const nlohmann::json&)>& pred,
                              std::chrono::seconds limit = std::chrono::seconds(60));
    // A screenshot of the window (or of the region "x0,y0,x1,y1") written to `path`.
    CliRun screenshot(const std::string& path, const std::string& region = "");
    // Quits the program and waits for it; its exit status.
    std::optional<int> quit(std::chrono::seconds limit = std::chrono::seconds(60));

private:
    // ui.state over the held connection (opened on first use), or through quorvant-cli when
    // none can be had.
    nlohmann::json polled_state();

    quorvant_testkit::TempDir dir_;
    std::string control_;
    std::unique_ptr<Child> child_;
    bool ready_ = false;
    std::unique_ptr<quorvant_cli::Connection> poll_;
};

// The passes the toolkit's frame-time log ("quorvant_toolkit::frame=debug") wrote in `log` after
// the byte offset `from`: how many, and the longest in milliseconds.
std::pair<int, double> frames_after(const std::string& log, std::size_t from);
// A copy of the corpus file `rel` that the program may write, named `name` in the program's own
// folder (replacing an earlier one of that name).
std::string corpus_copy(const ControlledProgram& p, const std::string& rel, const std::string& name);

}  // namespace quorvant_test
