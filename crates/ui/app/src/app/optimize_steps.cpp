// The application's part of the optimize job: prepared on the frame from the active document,
// handed to the worker the optimizer starts, polled once a frame into the progress line, and
// finally the smaller copy saved where the user chooses. The open document is never touched;
// the frame never waits for the worker.

#include "quorvant_core/log.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/editing/save.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/workflows/optimize_run.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <system_error>
#include <utility>

namespace quorvant_ui::app {
namespace {

namespace ou = workflows::optimize_ui;
namespace pk = platform::pickers;

// Runs one optimize job at a time, from the request to the written copy. start_optimize prepares
// the work, gives it to a worker and stores the job; poll_optimize takes the outcome out of the
// progress record; save_optimized reports an error or asks for a path and writes the bytes. Worker
// and application meet in that record, which is read and changed under its lock. poll_optimize
// must keep being called while a job exists, since nothing else here clears it.
constexpr const char* kOptimizeLog = "quorvant_ui::workflows::optimize_ui";

}  // namespace

void QuorvantApp::start_optimize(std::uint8_t job_mode, const quorvant_optimize::OptimizeOptions& options,
                                 const std::vector<quorvant_redact::sanitize::Hidden>& hidden) {
    // 1, 2.
    if (!commit_form_typing()) return;
    if (!active || *active >= docs.size()) return;
    const DocId id = docs[*active].doc;
    ou::Optimizer& o = *optimizer;
    // 3.
    if (o.job) {
        // The optimizer has a single job slot, so a second request is refused before anything is
        // prepared for it.
        notify_tr("Optimization is already running");
        return;
    }
    // 4. A refusal is reported as the job's failure would be.
    auto work = o.prepare(session, id, options, hidden);
    if (!work) {
        save_optimized(id, job_mode, std::unexpected(std::move(work.error())));
        return;
    }
    // 5, 6.
    auto record = std::make_shared<quorvant_core::Guarded<ou::OptimizeProgress>>();
    try {
        // The closure owns the prepared work and shares the record, so the record lives as long as
        // either side needs it.
        o.spawn([work = std::move(*work), record]() mutable { ou::run_worker(work, record); });
    } catch (const std::system_error& e) {
        QV_LOG_WARN(kOptimizeLog, "the optimize thread didn't start: {}", e.what());
        // A thread that didn't start leaves an error as its result, so the poll below ends the job
        // and reports it like any other failure.
        record->with_lock([&](ou::OptimizeProgress& p) {
            p.result = std::unexpected(quorvant_engine::EditError::other(e.what()));
        });
    }
    // 7.
    o.job = ou::RunningJob{std::move(record), id, job_mode};
    // Polling at once puts up the progress line, or the start failure, without waiting for the
    // next frame.
    poll_optimize();
}

void QuorvantApp::reduce_file_size() {
    start_optimize(ou::kReduced, quorvant_optimize::OptimizeOptions{}, {});
}

void QuorvantApp::cancel_optimize() {
    ou::Optimizer& o = *optimizer;
    if (!o.job) return;
    // This only raises the flag. The job keeps its slot until a poll finds a result or a failure,
    // so a new start is still refused until then.
    o.job->progress->with_lock([](ou::OptimizeProgress& p) { p.cancel = true; });
}

void QuorvantApp::poll_optimize() {
    ou::Optimizer& o = *optimizer;
    if (!o.job) return;
    // 1, 2. One lock, a copy, an unlock.
    struct Seen {
        bool failed = false;
        std::optional<ou::JobResult> result;
        ou::OptimizeStage stage;
        bool cancel = false;
    };
    Seen seen = o.job->progress->with_lock([](ou::OptimizeProgress& p) {
        // The result is moved out, not copied, to keep the lock short. It can be taken only once,
        // so the poll that gets it must also end the job.
        return Seen{p.failed, std::exchange(p.result, std::nullopt), p.stage, p.cancel};
    });
    auto end_job = [&] {
        o.job.reset();
        // The progress line is cleared only if this job put it there; another activity's line
        // stays.
        if (optimize_notice) progress.reset();
        optimize_notice = false;
    };
    if (seen.failed) {
        end_job();
        notify_tr("Couldn't optimize the file");
        return;
    }
    // 3. The line is the optimizer's unless another activity shows its own.
    if (!seen.result) {
        ou::StageLine line = ou::stage_line(seen.stage);
        if (seen.cancel) line.message = std::string(i18n::t("Cancelling\u2026"));
        if (!progress || optimize_notice) {
            progress = ProgressRecord{std::move(line.message), line.fraction, !seen.cancel, {}};
            optimize_notice = true;
        }
        // Polling happens on frames, so another one is requested in 50 ms even if no input
        // arrives.
        if (ctx) ctx->request_repaint_after(std::chrono::milliseconds(50));
        return;
    }
    // 4.
    const ou::RunningJob job = *o.job;
    // The job was copied first because this clears the slot. Ending it before the save step frees
    // the slot for a new job while the user is still choosing a path.
    end_job();
    // The outer optional says the worker has finished, the inner value whether it succeeded. From
    // here the result decides: a cancel that came too late to stop the work still leads to a saved
    // copy.
    if (!*seen.result) {
        if (seen.result->error().kind == quorvant_engine::EditError::Kind::Cancelled) {
            notify_tr("Optimization cancelled");
            return;
        }
        save_optimized(job.doc, job.mode, std::unexpected(std::move(seen.result->error())));
        return;
    }
    ou::OptimizeOutcome& outcome = **seen.result;
    std::string detail = ou::detail_of(outcome, job.mode);
    save_optimized(job.doc, job.mode, ou::OptimizedCopy{std::move(outcome.bytes), std::move(detail)});
}

void QuorvantApp::save_optimized(DocId id, std::uint8_t job_mode,
                                 quorvant_core::Result<ou::OptimizedCopy, quorvant_engine::EditError> result) {
    // 1.
    const auto* doc = session.find(id).value_or(nullptr);
    // The document may have been closed while the worker ran; then the outcome is dropped without
    // a message, errors included.
    if (!doc) return;
    // 4.
    if (!result) {
        notify_fmt("Couldn't optimize the file: {e}", {{"e", result.error().message()}});
        return;
    }
    // 2, 3.
    const std::string name = ou::output_name(doc->name, job_mode);
    const std::uint64_t before = doc->editor ? doc->editor->doc.file_bytes().size()
                                 : doc->bytes                   ? doc->bytes->size()
                                                                : 0;
    auto copy = result->bytes;
    const std::uint64_t after = copy ? copy->size() : 0;
    // 5.
    if (job_mode == ou::kReduced && after >= before) {
        // Equal size counts as no gain: 1000 bytes before and 1000 after ends here. Other modes go
        // on to the save even when the copy is larger.
        notify_fmt("This file is already as small as it can be made ({size}). No copy was saved.",
                   {{"size", ou::size_text(before)}});
        return;
    }
    // 6, 7.
    pk::Ask ask;
    ask.kind = pk::AskKind::SaveFile;
    ask.filters = {{"PDF", {"pdf"}}};
    ask.folder = editing::save::document_folder(doc->path);
    ask.file_name = name;
    // The callback holds the bytes, sizes and detail by value and no pointer to the document, so
    // the write doesn't depend on it staying open.
    ask_one(std::move(ask), pk::DocGuard{},
            [copy, before, after, detail = std::move(result->detail)](QuorvantApp& app, const std::string& path) {
                const std::span<const std::uint8_t> bytes =
                    copy ? std::span<const std::uint8_t>(*copy) : std::span<const std::uint8_t>();
                // The lossy text is for messages only; the write uses the path as it was chosen.
                const std::string place = quorvant_core::utf8::lossy(path);
                auto written = editing::save::write_atomically(path, bytes);
                if (!written) {
                    app.notify_fmt("Couldn't write {path}: {e}", {{"path", place}, {"e", written.error().message()}});
                    return;
                }
                app.show_toast(ou::saved_text(place, before, after, detail));
            });
}

}  // namespace quorvant_ui::app
