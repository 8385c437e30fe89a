#pragma once
// Reducing a document's file size as a job in two halves: optimize_job copies everything the job
// needs on the session's thread, and OptimizeJob::work does the heavy part on any other thread
// without touching the session. The open document is never changed; the result is the bytes of
// a new file.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_engine/error.hpp"
#include "quorvant_engine/services.hpp"
#include "quorvant_optimize/types.hpp"
#include "quorvant_redact/types.hpp"

namespace quorvant_engine::session {
class Session;
}  // namespace quorvant_engine::session

namespace quorvant_engine::optimizing {

// A progress report, in the order a job makes them.
struct OptimizeStage {
    enum class Kind : std::uint8_t {
        RemovingUserData,
        MergingFragments,
        Image,
        CleaningUp,
        MergingObjects,
        Writing,
    };
    Kind kind = Kind::RemovingUserData;
    std::uint64_t done = 0;   // Image only
    std::uint64_t total = 0;  // Image only
    friend bool operator==(const OptimizeStage&, const OptimizeStage&) = default;
};

// Answers true to go on, false to cancel; called on the thread that runs the job.
using Progress = std::function<bool(const OptimizeStage&)>;

struct OptimizeOutcome {
    doc_state::Bytes bytes;
    quorvant_redact::HiddenCounts removed;  // what was removed per category; empty when none asked
    quorvant_optimize::OptimizeReport report;
    std::uint64_t merged = 0;  // objects merged as identical
};

// Everything a job needs, owned: it may move to another thread and outlives the session's
// later changes. A job runs once.
struct OptimizeJob {
    quorvant_cos::document::Document doc;
    std::vector<quorvant_redact::Hidden> remove;
    quorvant_cos::writer::WriteOptions write;
    quorvant_optimize::OptimizeOptions options;
    Services services;

    // Fails with Cancelled as soon as `progress` answers false; nothing is left behind.
    quorvant_core::Result<OptimizeOutcome, EditError> work(const Progress& progress) &&;
};

// Refused for a signed document (rewriting would invalidate its signatures) and for one that
// could not be read for editing.
quorvant_core::Result<OptimizeJob, EditError> optimize_job(
    session::Session& session, doc_state::DocId doc, const quorvant_optimize::OptimizeOptions& options,
    const std::vector<quorvant_redact::Hidden>& remove);

// optimize_job and work at once, never cancelled.
quorvant_core::Result<OptimizeOutcome, EditError> optimized_bytes(
    session::Session& session, doc_state::DocId doc, const quorvant_optimize::OptimizeOptions& options,
    const std::vector<quorvant_redact::Hidden>& remove);

}  // namespace quorvant_engine::optimizing
