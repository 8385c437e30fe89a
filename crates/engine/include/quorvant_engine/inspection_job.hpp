#pragma once
// The whole inspection of a document state, made off the main thread. A session that defers
// inspections (the window's) opens and refreshes with the page list alone, which is what the
// first page and the redraw after an edit need; the rest of the inspection (comments, links,
// outline, fields, fonts, …) is made by a job on a worker and taken in only while the document
// is still in the state the job was made from. Otherwise it is dropped, and the document asks
// for a job of its current state.

#include <cstdint>
#include <optional>

#include "quorvant_core/result.hpp"
#include "quorvant_crypt/secret.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_render/inspect.hpp"

namespace quorvant_engine::document {

// What a job made: its tag (the document, its change count and bytes when the job was made)
// and the inspection, or why the parser refused the bytes.
struct InspectionDone {
    doc_state::DocId id;
    std::uint64_t changes = 0;
    doc_state::Bytes bytes;
    quorvant_core::Result<quorvant_render::inspect::DocInfo, quorvant_render::OpenError> info =
        quorvant_render::inspect::DocInfo{};
};

struct InspectionJob {
    doc_state::DocId id;
    std::uint64_t changes = 0;
    doc_state::Bytes bytes;
    // The password in force for the bytes; no printable form.
    std::optional<quorvant_crypt::SecretBytes> password;

    // The whole inspection of the bytes. Any thread; throws only bad_alloc.
    InspectionDone run() const;
};

// What adopting a job's answer did.
enum class InspectionTaken : std::uint8_t {
    Taken,  // the document holds the whole inspection now
    Stale,  // the document changed since the job was made: dropped
    Gone,   // no such document any more
};

}  // namespace quorvant_engine::document
