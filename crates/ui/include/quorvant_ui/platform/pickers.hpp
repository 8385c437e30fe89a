#pragma once
// The file-dialog runner's records. Every open, save and choose-folder dialog goes through one
// runner so that the frame never waits for a dialog, one dialog is on screen at a time, later
// requests wait in line, and a chosen path never reaches a document that changed while the
// user was choosing. The application asks (`QuorvantApp::ask`, `ask_one`, `pick`); a back-end
// shows the dialog off the frame and appends its answer to `Pickers::picked`; the frame
// delivers the answers once per frame and then starts the next waiting request.

#include "quorvant_engine/doc_state.hpp"
#include "quorvant_ui/platform/inbox.hpp"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvant_ui::app {
class QuorvantApp;
}  // namespace quorvant_ui::app

namespace quorvant_ui::platform::open_worker {
class RepaintLink;
}  // namespace quorvant_ui::platform::open_worker

namespace quorvant_ui::platform::pickers {

using DocId = quorvant_engine::doc_state::DocId;

// What a dialog asks for. The tags are fixed.
enum class AskKind : std::uint8_t { PickFile = 0, PickFiles = 1, PickFolder = 2, SaveFile = 3 };

// (display name, file-name extensions without the dot), in the order shown.
using Filters = std::vector<std::pair<std::string, std::vector<std::string>>>;

// One dialog request. Paths are bytes as the file system has them, not necessarily UTF-8.
struct Ask {
    AskKind kind = AskKind::PickFile;
    std::optional<std::string> title;      // none: the dialog's own
    Filters filters;
    std::optional<std::string> folder;     // where the dialog starts
    std::optional<std::string> file_name;  // suggested, for a save dialog
};

// The document a request was made for, fixed when it was made.
struct DocGuard {
    enum class Kind : std::uint8_t {
        Gone = 0,  // names a document id the session did not hold
        Held = 1,  // names a document the session held, with its change counter then
        None = 2,  // names no document: the answer is used whatever happened meanwhile
    };
    Kind kind = Kind::None;
    std::uint64_t changes = 0;  // only meaningful for Held
    DocId doc;

    friend bool operator==(const DocGuard&, const DocGuard&) = default;
};

// What runs with the chosen paths, on the main thread; called at most once.
using Continuation = std::function<void(app::QuorvantApp&, const std::vector<std::string>&)>;

// A request waiting for the dialog on screen to close.
struct Waiting {
    DocGuard guard;
    Ask ask;
    Continuation then;
};

// A finished dialog: no paths when it was cancelled.
struct Picked {
    DocGuard guard;
    std::vector<std::string> paths;
    Continuation then;
};

struct Pickers {
    // Main thread only.
    std::deque<Waiting> waiting;
    // True while a dialog is up or its answer is not yet delivered. Set only by an atomic
    // exchange on the main thread, so exactly one request wins the right to show.
    std::shared_ptr<std::atomic<bool>> showing = std::make_shared<std::atomic<bool>>(false);
    // Back-end threads append; the frame takes the whole list.
    std::shared_ptr<app::Inbox<Picked>> picked = std::make_shared<app::Inbox<Picked>>();
    // While present, every dialog is answered at once with a copy of these paths and none is
    // shown (tests and the control channel).
    std::optional<std::vector<std::string>> preset;
};

// Shows the dialogs (picker_backend.hpp).
class Runner;

// Held by the thread that shows one dialog. When it ends, normally or while an unexpected
// failure unwinds the thread, `showing` becomes false and the window is asked for a frame, so
// that a stuck dialog thread can never block every later request.
class Showing {
public:
    Showing(std::shared_ptr<std::atomic<bool>> showing,
            std::shared_ptr<open_worker::RepaintLink> repaint);
    ~Showing();
    Showing(Showing&& other) noexcept = default;
    Showing& operator=(Showing&&) = delete;
    Showing(const Showing&) = delete;
    Showing& operator=(const Showing&) = delete;

private:
    std::shared_ptr<std::atomic<bool>> showing_;
    std::shared_ptr<open_worker::RepaintLink> repaint_;
};

}  // namespace quorvant_ui::platform::pickers
