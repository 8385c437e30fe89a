#pragma once
// Carrying out one edit on a working copy of a document: the context shared by the members of
// a batch, annotation identities, random material for encryption, and the dispatcher.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_annot/types.hpp"
#include "quorvant_core/result.hpp"
#include "quorvant_edit/types.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/error.hpp"
#include "quorvant_engine/services.hpp"
#include "quorvant_js/types.hpp"
#include "quorvant_redact/service.hpp"
#include "quorvant_xfa/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document
namespace quorvant_js {
class Runner;
}  // namespace quorvant_js

namespace quorvant_engine::session {
class Session;
}  // namespace quorvant_engine::session
namespace quorvant_engine::js {
class JsRunner;
}  // namespace quorvant_engine::js
namespace quorvant_engine::document {
struct Document;
}  // namespace quorvant_engine::document

namespace quorvant_engine::edit::run {

inline constexpr std::uint64_t kGamma = 0x9E3779B97F4A7C15ULL;

// The context of one Session::apply, shared by all members of a batch.
struct EditCtx {
    // The services the dispatcher calls; the session's own.
    const Services* services = nullptr;

    quorvant_js::JsOutput js_output;
    std::vector<std::string> notes;
    std::vector<std::pair<std::string, std::string>> renamed_fields;
    quorvant_redact::RedactReport redaction_report;
    // Present when JavaScript is on and the edit uses scripts; otherwise no script runs.
    std::shared_ptr<js::JsRunner> scripts;
    std::optional<std::string> date;  // PDF date of the call, UTC
    std::shared_ptr<const quorvant_xfa::Template> xfa_template;
    std::uint64_t page_count = 0;
    quorvant_edit::Day today;
    std::uint64_t seed = 0;
    std::uint64_t counter = 0;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> xfa_data_state;
    std::uint32_t script_time_factor = 1;
    bool scripts_abandoned = false;
    // Set by an edit that ran and found nothing to change (an eraser stroke that crossed no
    // line): the session keeps the document as it was and records no undo step.
    bool unchanged = false;

    // A new unique name (version-4 UUID shape) and the context's date; advances counter by 2.
    quorvant_annot::Meta meta();
    // 32 bytes from the operating system's secure random source; throws if it fails, which
    // the guard of the apply reports.
    std::array<std::uint8_t, 32> entropy();
    // Stands in for the system source when set (tests that must know the drawn bytes).
    std::array<std::uint8_t, 32> (*random)() = nullptr;
};

// The seed of one apply: mixes the document id, its change count and, when the time could be
// read, its seconds and the nanoseconds of the system clock's current second.
std::uint64_t seed_for(doc_state::DocId id, std::uint64_t changes,
                       std::optional<std::int64_t> seconds, std::uint64_t nanos);
// The nanoseconds within the system clock's current second, 0 when it cannot be read.
std::uint64_t system_nanos();
// The SplitMix64 output function.
std::uint64_t mix(std::uint64_t z);
// The annotation name of the draw that starts at `counter`.
std::string annotation_name(std::uint64_t seed, std::uint64_t counter);

// The context of one apply on `document`: the session's services, the seed and date of this
// moment (the session clock when set, else the system clock), today's date, the XFA time
// factor, and the document's template unless JavaScript is off. The caller adds the script
// runner and the page count.
EditCtx context_for(const session::Session& session, const document::Document& document);

// Carries out `edit` on `doc` (the working copy, changed in place). A batch runs its members in
// order on the same copy and context; the first failure ends it. Does not catch exceptions:
// the caller guards the call and drops the copy on failure.
quorvant_core::Result<void, EditError> run_edit(quorvant_cos::document::Document& doc,
                                                const Edit& edit, EditCtx& ctx);

}  // namespace quorvant_engine::edit::run
