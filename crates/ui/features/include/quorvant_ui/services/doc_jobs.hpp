#pragma once
// The long operations on one document a screen hands to the document's worker: a job on a copy
// of it, a job that only reads a copy while the document stays free, an edit applied there, and
// an undo or redo stepped there. The work runs on the worker; what it hands back runs on the
// frame, handed the services, never the application. The job kinds are services/doc_job_kind.hpp's;
// the slot a worker fills and the timings are app/doc_jobs.hpp's.

#include "quorvant_ui/services/doc_job_kind.hpp"

#include <cstdint>
#include <functional>
#include <memory>

namespace quorvant_engine::session {
class Session;
}
namespace quorvant_engine {
// The engine's alias of session::Session (see services/tabs.hpp).
using session::Session;
}
namespace quorvant_engine::doc_state {
struct DocId;
}
namespace quorvant_engine::edit {
struct Edit;
}
namespace quorvant_ui::app {
struct DocJobSlot;
}

namespace quorvant_ui::services {

struct Workbench;

// What a job's work hands back to run on the frame once the job has ended; empty: nothing.
using DocFinish = std::function<void(Workbench&)>;
// A job's work: on a copy of the document in a session of its own, filling the slot's progress
// and checking its cancel and stop flags.
using DocWork = std::function<DocFinish(quorvant_engine::Session& session, app::DocJobSlot& slot)>;

class DocJobs {
public:
    virtual ~DocJobs() = default;
    // Runs `work` as a job of `kind` on a copy of document `id` (without its history), which is
    // busy until the frame has taken the answer in; a busy document gets the job once it is
    // free, an id the session does not hold runs nothing.
    virtual void start(DocJobKind kind, quorvant_engine::doc_state::DocId id, DocWork work) = 0;
    // start on a copy that keeps the whole inspection: the work of an edit whose undo step
    // keeps what the document showed before.
    virtual void start_copy(DocJobKind kind, quorvant_engine::doc_state::DocId id,
                            DocWork work) = 0;
    // Runs `work` on a copy of document `id` as it stands now, leaving the document free; the
    // job is cancelled once `wanted` answers false. Nothing starts while the document is busy.
    // The job's slot while it runs; null when it did not start or has answered already.
    virtual std::shared_ptr<app::DocJobSlot> start_reading(
        DocJobKind kind, quorvant_engine::doc_state::DocId id, DocWork work,
        std::function<bool(Workbench&)> wanted) = 0;
    // Cancels the oldest job with a notice when its kind offers Cancel.
    virtual void cancel_oldest() = 0;
    // Cancels the job that fills `slot`; nothing when it has ended.
    virtual void cancel(const app::DocJobSlot& slot) = 0;
    // Stops the field scripts of the document's running Scripts job; false when none runs.
    virtual bool stop_scripts(quorvant_engine::doc_state::DocId id) = 0;
    // Applies `edit` to document `id` on its worker as a job of `kind`; once the edited copy is
    // in and the view has followed, `done` runs on the frame. False, starting nothing, when the
    // session does not hold the document. The progress starts at `progress_from`.
    virtual bool apply_edit(DocJobKind kind, quorvant_engine::doc_state::DocId id,
                            quorvant_engine::edit::Edit edit, DocFinish done = nullptr,
                            float progress_from = 0) = 0;
    // Undoes (with `undo`) or redoes the newest step of document `id` on its worker; false,
    // starting nothing, when there is no such step.
    virtual bool step(quorvant_engine::doc_state::DocId id, bool undo) = 0;
    // Whether a finished paragraph edit of document `id` is being applied on its worker.
    virtual bool edit_waiting(quorvant_engine::doc_state::DocId id) const = 0;
};

}  // namespace quorvant_ui::services
