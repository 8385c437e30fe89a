#pragma once
// How a document's pages are drawn in reading colours. Nothing here changes the document.

#include <optional>

#include "quorvant_engine/doc_state.hpp"
#include "quorvant_render/reading.hpp"

namespace quorvant_engine::session {

class Session;

// Gives the document these reading colours (none: off). False when the session has no such
// document or its colours already are these; otherwise its render pool is rebuilt with them
// and its change counter rises, so views drop the pictures drawn before.
bool set_reading_colors(Session& session, doc_state::DocId id,
                        const std::optional<quorvant_render::reading::ReadingParams>& colors);

}  // namespace quorvant_engine::session
