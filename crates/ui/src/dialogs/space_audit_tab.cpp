// The Space Audit tab: the audit of the document as it stands, kept until the document, its
// edits or the file it was read from change. Walking every object takes seconds on a large
// file, so the audit runs as a job that reads a copy of the document; the table shows once it
// answers. Past the notice delay the tab shows the job's progress and a button that stops it
// (the program's progress notice lies under the dialog, where nothing takes a click); the job
// is stopped as well once the dialog closes or the document it measures is closed or changed.

#include "space_audit_tab.hpp"

#include "quorvant_engine/document.hpp"
#include "quorvant_optimize/audit.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/memory.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/doc_jobs.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/workflows/optimize_ui.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace quorvant_ui::dialogs {
namespace {

namespace qt = quorvant_toolkit;
using quorvant_engine::document::Document;
using quorvant_optimize::audit::SpaceRow;

// The state of the document an audit measures: its id, its change count and the file image
// it was read from (a save replaces the image without a change).
struct AuditKey {
    std::uint64_t doc = 0, changes = 0;
    const void* bytes = nullptr;
    std::size_t size = 0;
    bool operator==(const AuditKey&) const = default;
};

AuditKey audit_key_of(const Document& doc) {
    AuditKey key{doc.id.value, doc.changes, nullptr, 0};
    if (doc.editor) {
        const auto file = doc.editor->doc.file_bytes();
        key.bytes = file.data();
        key.size = file.size();
    }
    return key;
}

// What the tab keeps between frames; the job's answer reaches it through a weak pointer, so a
// cache gone meanwhile takes nothing.
struct AuditCache {
    std::optional<AuditKey> rows_key;  // the state `rows` were measured for
    std::vector<SpaceRow> rows;
    // The job measuring `job_key`, while it runs. `generation` counts the jobs started: only
    // the newest one's answer is taken in.
    std::shared_ptr<app::DocJobSlot> job;
    std::optional<AuditKey> job_key;
    std::uint64_t generation = 0;
    app::MonoClock::time_point started;
    // The state whose measuring the user stopped (or whose job failed): shown as stopped until
    // the user asks again or the document changes.
    std::optional<AuditKey> stopped;
};

AuditCache& audit_cache(qt::Context& ctx) {
    using Held = std::shared_ptr<AuditCache>;
    const qt::Id id = qt::Id::root().with("properties-space-audit");
    Held& held = ctx.memory().get_temp_mut_or_insert<Held>(id, std::make_shared<AuditCache>());
    return *held;
}

std::shared_ptr<AuditCache> audit_cache_shared(qt::Context& ctx) {
    (void)audit_cache(ctx);
    return *ctx.memory().get_temp<std::shared_ptr<AuditCache>>(
        qt::Id::root().with("properties-space-audit"));
}

bool audit_job_runs(const app::QuorvantApp& app, const app::DocJobSlot* slot) {
    return std::any_of(app.doc_jobs.begin(), app.doc_jobs.end(),
                       [&](const app::DocJob& j) { return j.slot.get() == slot; });
}

// Starts measuring `doc` as it stands. The job is wanted while the Properties dialog stays
// open on a document in that same state.
void start_audit(qt::Context& ctx, app::QuorvantApp& app, const Document& doc, const AuditKey& key) {
    const std::shared_ptr<AuditCache> shared = audit_cache_shared(ctx);
    AuditCache& cache = *shared;
    const std::uint64_t generation = ++cache.generation;
    cache.job.reset();
    if (cache.job_key != key) cache.started = app.clock();  // asked again while busy: the same wait
    cache.job_key = key;
    const app::DocId id = doc.id;
    const std::weak_ptr<AuditCache> weak = shared;
    auto work = [weak, generation, key](quorvant_engine::Session& w,
                                        app::DocJobSlot& slot) -> std::function<void(app::QuorvantApp&)> {
        if (w.documents.empty() || !w.documents.front().editor) return nullptr;
        auto rows = quorvant_optimize::audit::audit_space(
            w.documents.front().editor->doc, key.size, [&](std::uint64_t done, std::uint64_t total) {
                if (slot.cancelled.load()) return false;
                slot.fraction = total ? std::min(1.0f, static_cast<float>(done) / static_cast<float>(total))
                                      : 1.0f;
                return true;
            });
        if (!rows) return nullptr;
        return [weak, generation, key, rows = std::move(*rows)](app::QuorvantApp&) mutable {
            const auto held = weak.lock();
            if (!held || held->generation != generation) return;
            held->rows = std::move(rows);
            held->rows_key = key;
            held->job.reset();
            held->job_key.reset();
        };
    };
    auto wanted = [id, key](const app::QuorvantApp& a) {
        if (!a.dialog || a.dialog->kind != state::DialogKind::Properties) return false;
        const auto found = const_cast<app::QuorvantApp&>(a).session.find(id);
        return found && audit_key_of(**found) == key;
    };
    auto slot = app::start_reading_work(app, app::DocJobKind::SpaceAudit, id, std::move(work),
                                        std::move(wanted));
    // Null: it was answered at once (the rows are in), or it could not start yet (the document
    // is busy with another job; the next frame asks again).
    cache.job = std::move(slot);
}

}  // namespace

void space_audit_tab(qt::Ui& ui, app::QuorvantApp& app, const Document& doc) {
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    qt::Context& ctx = ui.ctx();
    AuditCache& cache = audit_cache(ctx);
    const AuditKey key = audit_key_of(doc);

    // 1. A job that ended without an answer: failed (the state shows as stopped), or stopped
    // because nothing waited for it any more (forgotten).
    if (cache.job && !audit_job_runs(app, cache.job.get())) {
        const bool unwanted = cache.job->unwanted.load();
        if (!unwanted && cache.job_key == key && cache.rows_key != key) cache.stopped = key;
        cache.job.reset();
        cache.job_key.reset();
    }
    if (cache.stopped && *cache.stopped != key) cache.stopped.reset();

    // 2. A document without a working copy has nothing to measure: the empty table.
    if (!doc.editor && cache.rows_key != key) {
        cache.rows.clear();
        cache.rows_key = key;
    }
    if (cache.rows_key == key) {
        workflows::optimize_ui::audit_table(ui, cache.rows, t);
        return;
    }
    if (cache.stopped) {
        ui.label(i18n::t("The measuring was stopped before it finished."));
        ui.add_space(8);
        if (ui.button(i18n::t("Measure again")).clicked()) {
            cache.stopped.reset();
            start_audit(ctx, app, doc, key);
        }
        return;
    }

    // 3. Measured on a worker; a job for an earlier state is cancelled by the frame as unwanted.
    if (!cache.job || cache.job_key != key) start_audit(ctx, app, doc, key);
    if (cache.rows_key == key) {
        workflows::optimize_ui::audit_table(ui, cache.rows, t);
        return;
    }
    ctx.request_repaint_after(std::chrono::milliseconds(50));
    if (app.clock() - cache.started < app::kDocJobNoticeDelay) return;
    ui.label(i18n::t("Measuring the space each part of the file takes\u2026"));
    ui.add_space(6);
    (void)ui.progress_bar(cache.job ? cache.job->fraction.load() : 0.0f);
    ui.add_space(8);
    if (ui.button(i18n::t("Stop measuring")).clicked() && cache.job) {
        app::cancel_document_job(app, *cache.job);
        cache.stopped = key;
        cache.job.reset();
        cache.job_key.reset();
    }
}

}  // namespace quorvant_ui::dialogs
