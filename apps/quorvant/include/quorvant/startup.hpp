#pragma once
// How the program starts: logging, the failure hook, the command line, the settings folder and
// log file, the renderer choice, the quit events and the window runs.

#include "quorvant/apple_events.hpp"
#include "quorvant/command_line.hpp"
#include "quorvant/hand_off.hpp"
#include "quorvant_core/result.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>

namespace quorvant {

struct CreatorDeps;

// Why a window run failed.
struct RunError {
    enum class Kind {
        GpuStart,  // the GL 3.3 context could not be made or initialised
        Other,
    };
    Kind kind = Kind::Other;
    std::string text;
    std::string message() const { return text; }
};

// Writes the text and a line feed to standard output under the output lock; errors ignored.
void print_and_exit(std::string_view text);

// Installs the handler of unexpected internal failures (std::set_terminate).
void install_failure_hook();
// What the handler does with the failure's description: logs "internal error: …" at error
// with target quorvant when the logger takes such a record, else writes "quorvant: internal
// error: …" and a line feed straight to standard error.
void report_internal_failure(std::string_view description);

// The settings folder of the application name (the XDG data folder; none without a home).
std::optional<std::filesystem::path> settings_dir_for(std::string_view app_name);

// Moves the former application's settings folder to the new one when the former is a folder
// and nothing exists at the new path. Logs the outcome; never fails start-up.
void move_former_settings(const std::optional<std::filesystem::path>& former,
                          const std::optional<std::filesystem::path>& current);

// The single running copy: hands the launch's files and view options to the window already
// running on the settings folder and answers true (the launch ends), or makes this launch that
// window, leaving the listener set. False without a listener when no safe meeting place exists.
bool hand_off_or_listen(const std::filesystem::path& settings, const Launch& launch,
                        apple_events::AppleEvents& events,
                        std::unique_ptr<hand_off::Listener>& listener);

// Runs the window once with the GPU back end (true) or the OpenGL painter (false), with a
// fresh application creator; `started` tells whether that creator ran.
using RunWindow = std::function<quorvant_core::Result<void, RunError>(bool gpu, bool& started)>;

// The first run and, when the GPU back end failed to start before the application existed
// and no renderer was named, the retry with OpenGL.
quorvant_core::Result<void, RunError> run_with_retry(RendererChoice choice,
                                                     const RunWindow& run);

// Draws a small SVG icon on a thread of its own and throws the pixels away. The SVG library's
// first drawing in a process sets up its types and parsers, some 5 ms; the interface's icons are
// SVG and the first frame draws dozens of them on the main thread, so this first drawing is done
// while the window starts instead. Waits for the thread when it goes away. Start it only after
// the events start (quorvant_toolkit::after_events_start), as every start-up thread.
class SvgWarmUp {
public:
    SvgWarmUp();
    ~SvgWarmUp();
    SvgWarmUp(const SvgWarmUp&) = delete;
    SvgWarmUp& operator=(const SvgWarmUp&) = delete;

    // The icon it draws, for tests.
    static std::string_view icon();

private:
    std::thread thread_;
};

// quorvant::main: the whole start-up over `args` (the arguments after the program's name).
quorvant_core::Result<void, RunError> main(std::span<const std::string> args);
// The same with the application creator's seams (a test-only program gives its own).
quorvant_core::Result<void, RunError> main(std::span<const std::string> args,
                                           const CreatorDeps& deps);

// The process entry: blocks the quit signals, runs quorvant::main and turns its result into
// the exit status (0, or 1 after "Error: …" on standard error).
int run_process(int argc, char** argv);
int run_process(int argc, char** argv, const CreatorDeps& deps);

}  // namespace quorvant
