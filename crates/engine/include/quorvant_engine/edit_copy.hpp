#pragma once
// Page edits on a worker: deleting, moving, reversing, duplicating and inserting pages rewrite
// the page tree and reopen the result, which on a long document takes seconds. The edit runs on
// a worker session's copy of the document (made without its history); the frame then takes the
// edited copy into the session's document, whose history gains the one step, as if the edit
// had been applied there.

#include <cstdint>
#include <optional>
#include <string>

#include "quorvant_core/result.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/error.hpp"
#include "quorvant_js/model.hpp"

namespace quorvant_engine::session {
class Session;
}  // namespace quorvant_engine::session

namespace quorvant_engine::edit_copy {

// Whether the edit reorganises pages (delete, move, reverse, duplicate, insert, replace): the
// edits whose application rewrites and reads back the whole page tree.
bool is_page_edit(const edit::Edit& e);

// A copy of `main`'s document `id` for a worker session: everything but the undo and redo
// stacks, which stay with the session's document (they are moved aside while the copy is made,
// not copied). What the editor's readers kept (the comment rows, the form's non-widgets, the
// display update) moves to the copy, where it still holds: the session's document reads its
// objects afresh at its next refresh unless the copy is taken back in. Fails when the document
// is gone.
quorvant_core::Result<document::Document, EditError> copy_without_history(session::Session& main,
                                                                          doc_state::DocId id);

// Applies `edit` to `worker`'s copy of document `id` (as Session::apply does) and moves the copy
// out of the worker session. The copy must have been made without history.
quorvant_core::Result<document::Document, EditError> apply(session::Session& worker,
                                                           doc_state::DocId id, edit::Edit edit);

// Takes `edited` into `main`'s document `id`, which must still be in the state the copy was
// made from (its change count `changes`): the document becomes the edited copy, its history
// the session's with the edit's step on top (the oldest dropped at the limit, redo cleared),
// and its reading colours the session's. An edit that changed nothing leaves the document as
// it is but for its scripts' output and, when one ran too long, its scripts turned off. Fails,
// changing nothing, when the document is gone or changed meanwhile.
quorvant_core::Result<void, EditError> adopt(session::Session& main, doc_state::DocId id,
                                             document::Document edited, std::uint64_t changes);

// A fill whose field scripts run on a worker. `apply_scripted` applies as `apply` does and
// also hands back the copy as a failure left it: a stopped script turns the form's scripts off
// whatever became of the edit, and `keep_scripts_state` carries that into `main`'s document.
struct Applied {
    quorvant_core::Result<void, EditError> result;
    std::optional<document::Document> document;
};
Applied apply_scripted(session::Session& worker, doc_state::DocId id, edit::Edit edit);
void keep_scripts_state(session::Session& main, doc_state::DocId id,
                        const document::Document& failed);

// A console or button script run on a worker's copy of document `id`, as
// Session::run_javascript runs it, the edits it leaves included; the copy comes back whatever
// the run's answer (a run stopped for its time turns the form's scripts off), to be taken in
// with `adopt` or, after a failure, `keep_scripts_state`.
struct Ran {
    quorvant_core::Result<quorvant_js::model::Outcome, EditError> outcome;
    std::optional<document::Document> document;
};
Ran run_javascript(session::Session& worker, doc_state::DocId id, const std::string& script,
                   const std::optional<std::string>& button);

// Undo and redo of a page edit on a worker, in the same three steps: a copy holding of the
// history only the step to take back (or forward), the step run on the copy, and the stepped
// copy taken into the session's document with the step moved across its history.

// Whether the newest step undo (with `undo`) or redo would take is a page edit.
bool steps_page_edit(const document::Document& doc, bool undo);

// A copy of `main`'s document `id` holding of its history only the step undo (or redo) would
// take, and what the editor's readers kept, as copy_without_history. Fails when the document is
// gone or there is no such step.
quorvant_core::Result<document::Document, EditError> copy_for_step(session::Session& main,
                                                                   doc_state::DocId id,
                                                                   bool undo);

// Undoes (or redoes) the copy's step in `worker` (as Session::undo and redo do) and moves the
// copy out of the worker session.
quorvant_core::Result<document::Document, EditError> step(session::Session& worker,
                                                          doc_state::DocId id, bool undo);

// Takes `stepped` into `main`'s document `id`, which must still be in the state the copy was
// made from (its change count `changes`): the document becomes the stepped copy, its history
// the session's with the step moved from the undo stack to the redo stack (or back), and its
// reading colours the session's. Fails, changing nothing, when the document is gone or changed
// meanwhile.
quorvant_core::Result<void, EditError> adopt_step(session::Session& main, doc_state::DocId id,
                                                  document::Document stepped,
                                                  std::uint64_t changes, bool undo);

}  // namespace quorvant_engine::edit_copy
