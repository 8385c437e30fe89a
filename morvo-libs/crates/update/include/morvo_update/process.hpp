#pragma once
// The updater's only way to start other programs: system tools run to completion under a time
// limit, and programs that must outlive the updater. Programs are started with an argument
// vector, never through a shell, and the program path is used as given (no search path).

#include "quorvant_core/result.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvo_update::process {

// Errors are ready-to-show English sentences.
using Error = std::string;

// A program with its arguments and the changes to make to the inherited environment. The child
// inherits the working folder.
struct Command {
    std::string program;
    std::vector<std::string> args;
    // Applied in order over the process's environment: a value sets the variable, none removes it.
    std::vector<std::pair<std::string, std::optional<std::string>>> env;

    Command& arg(std::string a) {
        args.push_back(std::move(a));
        return *this;
    }
    Command& set_env(std::string name, std::string value) {
        env.emplace_back(std::move(name), std::move(value));
        return *this;
    }
    Command& remove_env(std::string name) {
        env.emplace_back(std::move(name), std::nullopt);
        return *this;
    }
};

// Most of each output stream `run_command` keeps: 8 MiB. The rest is read and dropped, so that a
// runaway tool neither fills the memory nor stalls on a full pipe.
inline constexpr std::size_t kOutputLimit = 8u << 20;

// Runs `program` with `args` (environment cleaned by `clean_appimage_env`) through `run_command`.
quorvant_core::Result<std::string, Error> run(const std::string& program,
                                              const std::vector<std::string>& args,
                                              std::chrono::nanoseconds limit);

// Runs `command` with standard input from the null device and returns its standard output
// (invalid UTF-8 replaced, not trimmed) when it exits with status 0. Otherwise the error is its
// trimmed standard error, or "{program} failed ({status})" when that is empty, the status being
// "exit status: N" or the signal, as in "signal: 15 (SIGTERM)". A child still running at
// `limit` is killed (SIGKILL) and reaped: "{program} didn't finish within {seconds} seconds",
// whole seconds of the limit; the call also returns then when a grandchild still holds the
// output pipes. Start failures: "couldn't start {program} ({e})". `program` is the name shown
// in messages. Blocks the calling thread; several calls may run at once on different threads.
quorvant_core::Result<std::string, Error>
run_command(const Command& command, std::string_view program, std::chrono::nanoseconds limit);

// Starts `command` so that it outlives this process: standard streams on the null device, a
// session of its own, and no descriptor of this process above standard error. A detached thread
// reaps it when it ends. Fails with "couldn't start it ({e})".
quorvant_core::Result<void, Error> spawn_detached(const Command& command);

// When this process runs as an AppImage (APPIMAGE is set, whatever its value), removes from
// `command`'s environment the variables the AppImage runtime sets for the program itself, so
// that system tools start cleanly: LD_LIBRARY_PATH, LD_PRELOAD, APPDIR, APPIMAGE, ARGV0, OWD,
// GDK_PIXBUF_MODULE_FILE, GIO_MODULE_DIR, GTK_PATH, PYTHONHOME, QT_PLUGIN_PATH.
void clean_appimage_env(Command& command);

} // namespace morvo_update::process
