#pragma once
// Marking a save on a worker: the saved bytes are read into a store document, and the bytes,
// pool and lists that depend on them are made, on a worker session's copy of the document; the
// frame then takes that copy's saved state into the session's document, which keeps its
// history and, when the bytes were written from its very state, its inspection.

#include <optional>
#include <string>

#include "quorvant_core/result.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/error.hpp"

namespace quorvant_engine::session {
class Session;
}  // namespace quorvant_engine::session

namespace quorvant_engine::saved_copy {

// Marks `bytes` saved on `worker`'s copy of document `id` (as Session::mark_saved does) and
// moves the copy out of the worker session.
quorvant_core::Result<document::Document, EditError> mark(session::Session& worker,
                                                          doc_state::DocId id,
                                                          const doc_state::Bytes& bytes,
                                                          const std::optional<std::string>& path);

// Takes `marked` into `main`'s document `id`, which must still be in the state the copy was
// made from: the working document, bytes, pool, lists and saved state come from the copy; the
// history and the layer choices stay, and so does the inspection when the copy kept it (its
// lists are still the ones it was made with: the bytes hold the objects they were read from).
// Fails when the document is gone.
quorvant_core::Result<void, EditError> adopt(session::Session& main, doc_state::DocId id,
                                             document::Document marked);

}  // namespace quorvant_engine::saved_copy
