#pragma once
// Edits that take longer than a frame may, applied on the document's job worker: the tab is
// busy while the edit runs on a copy of the document, the progress notice shows after its
// delay, and the frame takes the edited copy in with the edit's step on the history.

#include "quorvant_engine/doc_state.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_ui/app/doc_jobs.hpp"

#include <functional>

namespace quorvant_ui::app {

class QuorvantApp;

// Applies `edit` to document `id` as a job of `kind`. Once the edited copy has been taken in,
// the view follows as after any edit and `done` runs on the frame; a failure shows in the
// toast as any failed edit does, and `done` does not run. False, starting nothing, when the
// session does not hold the document. The job's progress starts at `progress_from`, for an
// edit that ends a longer job whose first part has been done.
bool apply_edit_on_worker(QuorvantApp& app, DocJobKind kind, quorvant_engine::doc_state::DocId id,
                          quorvant_engine::edit::Edit edit,
                          std::function<void(QuorvantApp&)> done = nullptr, float progress_from = 0);

// Whether a finished paragraph edit of document `id` is being applied on its worker: the
// document counts as changed meanwhile.
bool edit_waiting(const QuorvantApp& app, quorvant_engine::doc_state::DocId id);

// Undoes (with `undo`) or redoes the newest step of document `id` as a job of kind PageEdit:
// the step runs on a copy holding of the history only that step, and the frame takes the
// stepped copy in (unless the document changed or closed meanwhile), refreshes the view and
// says what was undone or redone. False, starting nothing, when there is no such step.
bool step_on_worker(QuorvantApp& app, quorvant_engine::doc_state::DocId id, bool undo);

// start_copy_work on a copy holding of the history only the step undo (or redo) would take.
void start_step_work(QuorvantApp& app, DocJobKind kind, quorvant_engine::doc_state::DocId id,
                     bool undo, DocWork work);

}  // namespace quorvant_ui::app
