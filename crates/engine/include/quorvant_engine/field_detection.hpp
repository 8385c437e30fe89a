#pragma once
// Finding form fields on the pages of an open document and adding them as one undoable edit.
// Drawn pages are read from their content in user space; scanned pages (mostly one picture)
// from a rendering in their upright frame, and what is found there is turned back into user
// space with the page's rotation. The document itself is changed only by `auto_detect_fields`.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/error.hpp"
#include "quorvant_engine/ocr.hpp"
#include "quorvant_forms/detect.hpp"

namespace quorvant_engine::session {
class Session;
}  // namespace quorvant_engine::session

namespace quorvant_engine::field_detection {

inline constexpr std::string_view kBatchLabel = "Detect form fields";

// One field to add: what the detector proposed, in user space, on a page, and the turn its
// widget takes (the page's rotation for scanned pages, else 0).
struct Proposal {
    quorvant_forms::detect::Candidate candidate;
    std::uint64_t page = 0;
    std::int64_t rotation = 0;
    friend bool operator==(const Proposal&, const Proposal&) = default;
};

// The proposals for the pages (empty: every page in order; listed: in that order, indices past
// the last page skipped), in page order and within a page in the detector's order. A document
// the session does not hold, or one open without an editor, gives none. Names stay unique
// across pages and against the document's fields. Reads the document only.
std::vector<Proposal> detect_fields_turned(session::Session& session, doc_state::DocId id,
                                           const std::vector<std::uint64_t>& pages,
                                           const ocr::Recognition& recognition = {});

// The one edit that adds the proposals: for each an "Add field" and a "Change field
// properties" (a comb's length and flag; a turned widget's rectangle and rotation).
edit::Edit batch_of(std::span<const Proposal> proposals);

// Detects the fields and applies them as one edit; the new fields' names, none when nothing
// was found (nothing applied), or the edit's error with the document left as it was.
quorvant_core::Result<std::vector<std::string>, EditError> auto_detect_fields(
    session::Session& session, doc_state::DocId id, const std::vector<std::uint64_t>& pages,
    const ocr::Recognition& recognition = {});

}  // namespace quorvant_engine::field_detection
