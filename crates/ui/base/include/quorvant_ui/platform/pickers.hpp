#pragma once
// The file-dialog requests. Every open, save and choose-folder dialog goes through one runner
// so that the frame never waits for a dialog, one dialog is on screen at a time, later requests
// wait in line, and a chosen path never reaches a document that changed while the user was
// choosing. A request says what to ask and for which document; a back-end shows the dialog off
// the frame and hands its answer on (picker_backend.hpp); the application's queue of waiting
// requests and delivered answers is in app/picker_queue.hpp.

#include "quorvant_engine/doc_state.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
