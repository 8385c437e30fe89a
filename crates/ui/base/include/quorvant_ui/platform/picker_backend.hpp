#pragma once
// What shows a file dialog, and the "file-picker" thread that waits for it. A back-end blocks
// its calling thread until the user closes the dialog; the runner starts one such thread per
// dialog (one at a time: the application claims its showing flag before asking), hands the
// answer on to the frame, and ends the dialog on screen when the program quits or the
// application goes away.

#include "quorvant_core/result.hpp"
#include "quorvant_ui/platform/pickers.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quorvant_ui::platform::pickers {

// How a dialog ended. Paths are bytes as the file system has them.
struct Answer {
    enum class Kind : std::uint8_t { Chosen, Cancelled, Failed };
    Kind kind = Kind::Cancelled;
    std::vector<std::string> paths;  // Chosen only; never empty then
    std::string error;               // Failed only: what went wrong, for the log

    static Answer chosen(std::vector<std::string> p) {
        return p.empty() ? Answer{} : Answer{Kind::Chosen, std::move(p), {}};
    }
    static Answer failed(std::string e) { return Answer{Kind::Failed, {}, std::move(e)}; }
};

class Backend {
public:
    virtual ~Backend() = default;
    // Shows the dialog and waits for it, on the calling (picker) thread.
    virtual Answer show(const Ask& ask) = 0;
    // Ends the dialog on screen, if any, so that `show` returns soon; any thread.
    virtual void end() = 0;
    // For the log: which back-end this is.
    virtual const char* name() const = 0;
};

// The arguments of the zenity program for one ask, after the program's name. Every value is
// passed as "--option=value" inside one argument, so that no title or path can become an
// option of its own; no shell ever sees them.
std::vector<std::string> zenity_arguments(const Ask& ask);

// The zenity program (`program`, looked up on PATH) as a back-end. Exit status 1 is a cancel;
// any other failure is Failed with the reason.
std::shared_ptr<Backend> zenity_backend(std::string program = "zenity");

// The desktop portal's file chooser on the bus at `bus_address` (none: the session bus the
// environment names), when a portal there answers for it; none otherwise. The connection is
// the back-end's own.
std::shared_ptr<Backend> portal_backend(std::optional<std::string> bus_address = std::nullopt);

// A file-name pattern that matches ".ext" in any letter case ("pdf" → "*.[pP][dD][fF]"); none
// when the extension holds a character that would mean something in a pattern.
std::optional<std::string> any_case_glob(std::string_view ext);

// The back-end for this desktop: the file-chooser portal when one answers on the session bus,
// else zenity. Decided on the first dialog (it asks the bus), on the picker thread.
std::shared_ptr<Backend> system_backend();

// Starts a thread with `body`; throws (std::system_error) when it cannot. Tests replace it.
using ThreadStart = std::function<std::thread(std::function<void()> body)>;

// The application's file-dialog runner: at most one picker thread at a time.
class Runner {
public:
    using MakeBackend = std::function<std::shared_ptr<Backend>()>;
    explicit Runner(MakeBackend make = system_backend, ThreadStart start = {});
    // Ends the dialog on screen and waits for its thread, so that no dialog outlives the
    // application.
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // Hands the answer of one dialog to the frame: the chosen paths, none when it was
    // cancelled or failed. Called on the "file-picker" thread.
    using Deliver = std::function<void(std::vector<std::string> paths)>;

    // Starts the "file-picker" thread for `ask`: it shows the dialog, calls `deliver` once with
    // its answer (no paths when cancelled or failed; once more with none when that call
    // failed), then drops its `Showing` guard, which clears `showing` and asks `repaint` for a
    // frame. The thread catches every failure at its entry, so the guard is always dropped. The
    // error: the thread could not start (the request is dropped; the caller clears `showing`).
    // Main thread.
    quorvant_core::Result<void, std::string> spawn_worker(
        Ask ask, Deliver deliver, std::shared_ptr<std::atomic<bool>> showing,
        std::shared_ptr<open_worker::RepaintLink> repaint);

    // Ends the dialog on screen, if any; its thread then delivers a cancel. Any thread.
    void end_dialog();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    ThreadStart start_;
    std::thread thread_;
};

}  // namespace quorvant_ui::platform::pickers
