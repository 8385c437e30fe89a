/*
 * Produces the bytes of an optimized PDF from a document open in a session, working on a clone of
 * the editor's store. The first step looks up the document, refuses signed or uneditable ones and
 * fixes the write options; the resulting job then carries the clone through clearing, removal,
 * optimizing, merging and writing. Its stages share that one clone, so each sees what the earlier
 * ones changed. The progress callback is asked between stages, and a false answer ends the job
 * with a cancelled error and no bytes.
 */
#include "quorvant_engine/optimize_job.hpp"

#include "quorvant_cos/writer/full.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_forms/service.hpp"
#include "quorvant_optimize/run.hpp"
#include "quorvant_optimize/service.hpp"
#include "quorvant_organize/service.hpp"
#include "quorvant_redact/service.hpp"
#include "quorvant_xfa/service.hpp"
#include "save_common.hpp"

namespace quorvant_engine::optimizing {

namespace {

// The optimizer's reports as job stages, answered by the job's callback.
class StageReports final : public quorvant_optimize::Progress {
public:
    explicit StageReports(const optimizing::Progress& progress) : progress_(progress) {}

    // Translates the optimizer's stage into the job's own and hands the callback's answer back.
    // Only images carry their done and total counts across, so 3 of 10 images arrives as Image, 3,
    // 10.
    bool report(const quorvant_optimize::Stage& stage) override {
        using Kind = quorvant_optimize::Stage::Kind;
        OptimizeStage out;
        switch (stage.kind) {
        case Kind::Image:
            out = {OptimizeStage::Kind::Image, stage.done, stage.total};
            break;
        case Kind::MergingFragments: out.kind = OptimizeStage::Kind::MergingFragments; break;
        case Kind::CleaningUp: out.kind = OptimizeStage::Kind::CleaningUp; break;
        }
        return progress_(out);
    }

private:
    // Held by reference, so the callback must outlive this adapter; `work` keeps the adapter as a
    // local, within the life of its own parameter.
    const optimizing::Progress& progress_;
};

// Announces a stage that has no counts, hence the two zeros; false means the caller wants to stop.
bool report(const Progress& progress, OptimizeStage::Kind kind) {
    return progress(OptimizeStage{kind, 0, 0});
}

}  // namespace

// Callable only on an rvalue, since it edits the job's own `doc` in place and a second run would
// start from an already altered store.
quorvant_core::Result<OptimizeOutcome, EditError> OptimizeJob::work(const Progress& progress) && {
    // Typed passwords never reach the new file.
    auto cleared = services.forms->clear_password_values(doc);
    if (!cleared) return std::unexpected(EditError::write_failed(cleared.error().message()));
    if (services.xfa->has_password_values(doc)) {
        auto xfa_cleared = services.xfa->clear_password_values(doc);
        if (!xfa_cleared)
            return std::unexpected(EditError::write_failed(xfa_cleared.error().message()));
    }
    if (!report(progress, OptimizeStage::Kind::RemovingUserData))
        return std::unexpected(EditError::cancelled());

    OptimizeOutcome outcome;
    if (!remove.empty()) {
        auto removed = services.redact->remove_hidden(doc, remove);
        if (!removed) return std::unexpected(EditError(removed.error()));
        outcome.removed = std::move(*removed);
    }

    StageReports stages(progress);
    auto optimized = services.optimize->optimize_with_progress(doc, options, stages);
    if (!optimized) {
        // A stop asked for through `stages` comes back as an optimizer error, so it is told apart
        // here and answers the same cancelled error as the other stages.
        if (optimized.error().kind == quorvant_optimize::OptimizeError::Kind::Cancelled)
            return std::unexpected(EditError::cancelled());
        return std::unexpected(EditError::optimize(optimized.error().message()));
    }
    outcome.report = *optimized;

    if (!report(progress, OptimizeStage::Kind::MergingObjects))
        return std::unexpected(EditError::cancelled());
    // Null values out (the objects only they named then go unsaved) and, for object streams,
    // keys in one order before identical objects are merged and the streams are packed:
    // dictionaries alike then compare equal and deflate alike.
    (void)quorvant_optimize::tidy_values(doc, write.compact);
    // Gathered only after the tidying, so the merge is offered the objects the store lists at that
    // point, each with its current generation.
    std::vector<quorvant_cos::ObjRef> references;
    for (std::uint32_t num : doc.object_numbers())
        references.push_back({num, doc.generation(num)});
    outcome.merged = services.organize->dedupe_resources(doc, references, false);

    if (!report(progress, OptimizeStage::Kind::Writing))
        return std::unexpected(EditError::cancelled());
    auto written = quorvant_cos::writer::write_full(doc, write);
    if (!written) return std::unexpected(EditError::write_failed(written.error().message()));
    outcome.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*written));
    return outcome;
}

// Checks and prepares without optimizing anything. The signature test comes before the editor
// test, so a signed document that also has no editor is reported as signed.
quorvant_core::Result<OptimizeJob, EditError> optimize_job(
    session::Session& session, doc_state::DocId id, const quorvant_optimize::OptimizeOptions& options,
    const std::vector<quorvant_redact::Hidden>& remove) {
    auto found = session.find(id);
    if (!found) return std::unexpected(found.error());
    const document::Document& doc = **found;
    if (save::any_signed(doc)) return std::unexpected(EditError::signed_rewrite());
    if (!doc.editor) return std::unexpected(EditError::not_editable(doc.load_error.value_or("")));
    quorvant_cos::writer::WriteOptions write;
    write.mod_date = save::now_date(session.clock);
    write.id_seed = quorvant_cos::writer::kIdSeed;
    // PDF 1.4 cannot hold object streams.
    write.compact = options.object_streams && options.version != quorvant_optimize::VersionChoice::V1_4;
    write.skip_unlinked = false;
    write.smallest = true;
    return OptimizeJob{doc.editor->doc.clone(), remove, std::move(write), options,
                       session.services()};
}

quorvant_core::Result<OptimizeOutcome, EditError> optimized_bytes(
    session::Session& session, doc_state::DocId id, const quorvant_optimize::OptimizeOptions& options,
    const std::vector<quorvant_redact::Hidden>& remove) {
    auto job = optimize_job(session, id, options, remove);
    if (!job) return std::unexpected(job.error());
    // The callback answers true every time, so no stage is cancelled from here; the move is needed
    // because `work` takes only an rvalue job.
    return std::move(*job).work([](const OptimizeStage&) { return true; });
}

}  // namespace quorvant_engine::optimizing
