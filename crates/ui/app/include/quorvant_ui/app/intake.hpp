#pragma once
// The records through which documents and files reach the frame from other threads: the open
// worker's result messages, scheduled opens, the password prompt, dropped files waiting for
// their insertion point, background file reads and file-dialog results.

#include "quorvant_core/channel.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_engine/open.hpp"
#include "quorvant_ui/app/picker_queue.hpp"
#include "quorvant_ui/app/seams.hpp"
#include "quorvant_ui/dialogs/prompts.hpp"
#include "quorvant_ui/platform/file_watch.hpp"
#include "quorvant_ui/platform/inbox.hpp"
#include "quorvant_ui/platform/open_worker.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorvant_ui::app {

class QuorvantApp;
struct ConvertingOpen;  // file_jobs.hpp

using DocId = quorvant_engine::doc_state::DocId;
using Bytes = quorvant_engine::doc_state::Bytes;
using MonoClock = std::chrono::steady_clock;

// One message of the open worker about one job, and the channel it comes on.
using ResultMessage = platform::open_worker::ResultMessage;
using ResultChannel = platform::open_worker::ResultChannel;
using Stamp = platform::file_watch::Stamp;
using DocGuard = platform::pickers::DocGuard;

// An open that shows an earlier state of another document: its view gets the mark, and a
// failure is told with the snapshot's own notice.
struct SnapshotOpen {
    std::string source;      // the source document's name
    std::uint64_t number = 0;  // the signature's revision, or n
    bool is_revision = false;
    Bytes bytes;             // the cut bytes, to find a second request for the same ones
};

// One scheduled open, waiting for its result.
struct PendingOpen {
    std::shared_ptr<ResultChannel> rx;
    std::string name;
    std::optional<std::string> path;
    std::uint64_t job = 0;
    bool focus = true;
    std::optional<Stamp> stamp;
    std::optional<RemoteDestination> destination;
    std::optional<RecoveryMeta> recovery;
    std::optional<std::string_view> follow_up;  // a command id to run once open
    std::optional<SnapshotOpen> snapshot;
    // The opens asked for together share a request (0: asked alone): a finished one becomes a
    // tab only once every earlier open of its request has become one or ended otherwise.
    std::uint64_t request = 0;
    // Shared with the worker: its progress, and the flag that cancels it.
    std::shared_ptr<platform::open_worker::JobState> state;
    // Set while the answered file is converted into a PDF on a file job.
    std::shared_ptr<ConvertingOpen> converting;
};

// The request of every recovery: snapshots recovered together open in the order offered.
inline constexpr std::uint64_t kRecoveryRequest = ~std::uint64_t{0};

// The share of a pending open done, when its worker reports one.
inline std::optional<float> opening_fraction(const PendingOpen& p) {
    if (!p.state) return std::nullopt;
    const float f = p.state->fraction.load();
    if (!(f >= 0.0f)) return std::nullopt;
    return f;
}

// The prompt for the password of a document being opened: everything needed to retry it.
struct PasswordPrompt {
    std::string name;
    std::optional<std::string> path;
    Bytes bytes;
    bool focus = true;
    std::optional<Stamp> stamp;
    std::optional<RemoteDestination> destination;
    std::optional<RecoveryMeta> recovery;
    std::optional<std::string_view> follow_up;
    std::string typed;  // never logged or shown
    std::optional<std::string> error;  // "Incorrect password. Try again." after a wrong one
};

// Files dropped on a document, waiting for the index where they go.
struct GridDrop {
    struct File {
        std::string name;
        std::optional<std::string> path;  // read when the drop is applied
        std::optional<Bytes> bytes;
    };
    enum class Place : std::uint8_t { PagesPane, Organizer };

    std::vector<File> files;
    MonoClock::time_point deadline;
    DocId target;
    Place place = Place::PagesPane;
};

// Files read in the background for a workflow.
struct FileRequest {
    DocGuard guard;
    std::string purpose;
    std::vector<std::pair<std::string, Bytes>> files;
};

// A command waiting to run in a later frame, bound to one document or (none) to the home screen.
struct QueuedCommand {
    std::string_view id;
    std::optional<DocId> doc;
};

// Waiting for the user's answer about unsaved work.
struct CloseRequest {
    enum class Kind : std::uint8_t { Quit, Document, All };
    Kind kind = Kind::Quit;
    DocId doc;  // for Document

    static CloseRequest quit() { return {}; }
    static CloseRequest document(DocId id) { return {Kind::Document, id}; }
    static CloseRequest all() { return {Kind::All, {}}; }
    friend bool operator==(const CloseRequest&, const CloseRequest&) = default;
};


// The files of an open session, as they are stored at exit.
struct SessionRecord {
    std::vector<std::string> files;
    std::vector<std::uint64_t> pages;  // the page each file's tab showed
    std::optional<std::size_t> active;
    friend bool operator==(const SessionRecord&, const SessionRecord&) = default;
};

// The save prompt's answers (dialogs/prompts.hpp).
using dialogs::prompts::CloseAnswer;

// What runs after a successful save; a failed or cancelled save drops it unrun.
using SaveThen = std::function<void(QuorvantApp&)>;

// A save held back because the file changed on disk since it was loaded or saved: it goes
// ahead only when the user confirms the overwrite.
struct PendingOverwrite {
    std::string target;
    DocId doc;
    bool full = false;
    SaveThen then;
};

// A Clear form or an Import data that would replace values the user filled in, held back until
// the user answers "Replace the values of {n} fields?"; `go` carries it out.
struct PendingReplace {
    DocId doc;
    std::size_t count = 0;
    std::function<void(QuorvantApp&)> go;
};

// The fields of `doc` the user filled in (by a "Fill in" step its history still holds) whose
// value a Clear form would change.
std::size_t fills_cleared(const quorvant_engine::document::Document& doc);
// The same for the values `after` (the document as an import left it) holds.
std::size_t fills_replaced(const quorvant_engine::document::Document& doc,
                           const quorvant_engine::document::Document& after);

}  // namespace quorvant_ui::app
