#pragma once
// The long operations on one document that run on a worker instead of in the frame: a save
// (making the bytes, reading them back, writing them), a revert (reopening the bytes last
// saved) and a reload (reading the file again and opening it). The worker runs the engine's own operation on a copy of the document in a session of
// its own; the frame takes the answer in, and a save is marked on the main thread. While a job
// runs its document is busy: what would change it waits until the job has ended.

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/history.hpp"
#include "quorvant_engine/inspection_job.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_ui/app/intake.hpp"
#include "quorvant_ui/services/doc_job_kind.hpp"
#include "quorvant_ui/platform/detached_thread.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_ui::app {

// What a save's flatten of fill-and-sign marks changed beside the document: the history that
// applying it dropped (the redo stack, the oldest entry of a full history) and the modified
// flag, given back when the save fails.
struct FlattenHeld {
    bool modified = false;
    std::vector<quorvant_engine::history::UndoEntry> redo;
    std::optional<quorvant_engine::history::UndoEntry> oldest;
};

// The kinds of job (services/doc_job_kind.hpp).
using services::DocJobKind;

// Whether a job of the kind offers Cancel.
inline bool cancellable(DocJobKind kind) {
    return kind == DocJobKind::RedactSearch || kind == DocJobKind::HiddenScan ||
           kind == DocJobKind::FindUrls || kind == DocJobKind::AttachFile ||
           kind == DocJobKind::SpaceAudit || kind == DocJobKind::Scripts ||
           kind == DocJobKind::TextLeft || kind == DocJobKind::ExportOffice;
}

class QuorvantApp;

// What a worker hands back, written once by the worker and read by the frame once `done`.
struct DocJobAnswer {
    // A failure's text, with the name it is shown under (the document's, or the target's
    // for a failed write). Absent: the job did what it was asked.
    struct Failure {
        std::string name;
        std::string text;
    };
    std::optional<Failure> failure;
    // Save: the bytes now on disk.
    Bytes saved;
    // Revert and reload: the document as reopened from the bytes last saved, or as opened
    // from the file now.
    std::optional<quorvant_engine::document::Document> doc;
    // Reload: how the file looked when it was read.
    std::optional<Stamp> stamp;
    // Split and extract: what the frame does with the result, once.
    std::function<void(QuorvantApp&)> finish;
};

// The slot a worker fills; shared between the job's owner and its thread.
struct DocJobSlot {
    std::mutex mutex;
    std::optional<DocJobAnswer> answer;
    // The share of the job done so far (0…1), for the progress notice.
    std::atomic<float> fraction{0};
    // Set when the user cancelled a cancellable job: its work stops at its next check and
    // its answer is dropped.
    std::atomic<bool> cancelled{false};
    // Set beside `cancelled` when the job was stopped because nothing waited for its answer
    // any more (see start_reading_work), not by the user.
    std::atomic<bool> unwanted{false};
    // Scripts: set by "Stop scripts" or Escape. The running script stops at its next check,
    // as one that ran too long, and the edit's answer is still taken in.
    std::atomic<bool> stop_scripts{false};
};

// One running job, owned by the frame.
struct DocJob {
    DocJobKind kind = DocJobKind::Save;
    DocId doc;
    // The document's name when the job started, for the progress notice and the messages.
    std::string name;
    // Save: where to, whether a full rewrite was asked for, and what runs after a success.
    std::string target;
    bool full = false;
    SaveThen then;
    std::optional<FlattenHeld> flattened;
    // The document's change count and saved bytes when the job started: an answer for a
    // document changed or saved since is not taken in.
    std::uint64_t changes = 0;
    Bytes saved_before;
    MonoClock::time_point started;
    std::shared_ptr<DocJobSlot> slot;
    // A job that only reads a copy of the document leaves it free: edits go on meanwhile.
    bool reads_only = false;
    // Asked by the frame while the job runs: once it answers false, the job is cancelled as
    // no longer wanted. Empty: always wanted.
    std::function<bool(const QuorvantApp&)> wanted;
};

// A document's whole inspection being made on a worker (see Session::inspection_job); the
// worker fills `done` once.
struct InspectionRun {
    DocId doc;
    MonoClock::time_point started;
    struct Slot {
        std::mutex mutex;
        std::optional<quorvant_engine::document::InspectionDone> done;
    };
    std::shared_ptr<Slot> slot;
};

// A document's signature listing being made on a worker (see Session::signature_job); the
// worker fills `done` once.
struct SignatureRun {
    DocId doc;
    MonoClock::time_point started;
    struct Slot {
        std::mutex mutex;
        std::optional<quorvant_engine::document::SignaturesDone> done;
    };
    std::shared_ptr<Slot> slot;
};

// Runs a job's work somewhere: the program starts a thread, tests may run it at once. Throws
// std::system_error when it cannot start.
using DocJobRunner = std::function<void(std::function<void()> work)>;

// The work of a split or an extract: on a copy of the document (without its history) in a
// session of its own, handing back what the frame does with the result.
using DocWork = std::function<std::function<void(QuorvantApp&)>(quorvant_engine::Session& session,
                                                                 DocJobSlot& slot)>;
// Runs `work` as a job of `kind` on document `id`, which is busy until the frame has taken the
// answer in. A document that is busy already gets the job once it is free; an id the session
// does not hold runs nothing.
void start_document_work(QuorvantApp& app, DocJobKind kind, DocId id, DocWork work);
// start_document_work on a copy that keeps the whole inspection (still without the history):
// the work of an edit whose undo step keeps what the document showed before.
void start_copy_work(QuorvantApp& app, DocJobKind kind, DocId id, DocWork work);
// Runs `work` as a job of `kind` that only reads a copy of document `id` as it stands now: the
// document stays free, and the frame cancels the job once `wanted` answers false (the screen
// that asked is closed, the document is gone or changed). Nothing starts while the document
// is busy with another job: the caller asks again later. Answers the job's slot while it runs;
// null when it did not start or its runner has answered already and the answer was taken in.
std::shared_ptr<DocJobSlot> start_reading_work(QuorvantApp& app, DocJobKind kind, DocId id,
                                               DocWork work,
                                               std::function<bool(const QuorvantApp&)> wanted);
// Cancels the oldest job with a notice when its kind offers Cancel: the document is free at
// once and the answer, when it comes, is dropped.
void cancel_document_work(QuorvantApp& app);
// Cancels the job that fills `slot`, as cancel_document_work does; nothing when it has ended.
void cancel_document_job(QuorvantApp& app, const DocJobSlot& slot);
// Stops the field scripts of the document's running Scripts job; false when none runs.
bool stop_document_scripts(QuorvantApp& app, DocId id);
// Waits at most `most` for the document's newest job to answer and takes the answer in when
// it came; true when no job of the document is left.
bool take_in_within(QuorvantApp& app, DocId id, std::chrono::milliseconds most);
// Starts `work` on a detached thread named "quorvant-doc-job" (platform/detached_thread.hpp).
using platform::kDocJobThreadName;
using platform::run_on_thread;

// How long a job runs before its progress notice shows.
inline constexpr std::chrono::milliseconds kDocJobNoticeDelay{300};

}  // namespace quorvant_ui::app
