// The application's part of the space audit: whether a dialog still shows the state being
// measured, the measuring job started on a copy of the document, the refresh every frame that
// shows the audit asks for, and the optimizer's and the Space Audit dialog's frames.

#include "quorvant_ui/app/optimize_forms.hpp"

#include "quorvant_engine/document.hpp"
#include "quorvant_optimize/audit.hpp"
#include "quorvant_ui/app/doc_jobs.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/services/workbench.hpp"
#include "quorvant_ui/workflows/optimize_run.hpp"
#include "quorvant_ui/workflows/optimize_ui.hpp"
#include "quorvant_ui/workflows/space_audit.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace quorvant_ui::app {
namespace {

namespace ou = workflows::optimize_ui;
using quorvant_engine::document::Document;

bool audit_job_runs(const app::QuorvantApp& app, const app::DocJobSlot* slot) {
    return std::any_of(app.doc_jobs.begin(), app.doc_jobs.end(),
                       [&](const app::DocJob& j) { return j.slot.get() == slot; });
}

// Whether a dialog still shows the state `key`: the Properties dialog while its document is in
// that state, the Space Audit dialog (and the optimizer that asks for it) while it shows the
// state it was opened on.
bool audit_shows_state(const app::QuorvantApp& a, app::DocId id, const ou::AuditKey& key) {
    if (!a.dialog) return false;
    using K = state::DialogKind;
    if (a.dialog->kind == K::AuditSpace || a.dialog->kind == K::Optimize) return a.space_audit->asked == key;
    if (a.dialog->kind != K::Properties) return false;
    const auto found = const_cast<app::QuorvantApp&>(a).session.find(id);
    return found && ou::key_of(**found) == key;
}

// Starts measuring `doc` as it stands.
void start_audit(app::QuorvantApp& app, const Document& doc, const ou::AuditKey& key) {
    const std::shared_ptr<ou::AuditCache> shared = app.space_audit;
    ou::AuditCache& cache = *shared;
    const std::uint64_t generation = ++cache.generation;
    cache.job.reset();
    if (cache.job_key != key) cache.started = app.clock();  // asked again while busy: the same wait
    cache.job_key = key;
    const app::DocId id = doc.id;
    const std::weak_ptr<ou::AuditCache> weak = shared;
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
    auto wanted = [id, key](const app::QuorvantApp& a) { return audit_shows_state(a, id, key); };
    // Null: it was answered at once (the rows are in), or it could not start yet (the document
    // is busy with another job; the next refresh asks again).
    cache.job = app::start_reading_work(app, app::DocJobKind::SpaceAudit, id, std::move(work), std::move(wanted));
}

}  // namespace

ou::AuditFrame audit_frame(QuorvantApp& app) {
    return ou::AuditFrame{.cache = *app.space_audit,
                          .now = app.clock(),
                          .notice_delay = kDocJobNoticeDelay,
                          .progress = [&app] { return app.space_audit->job->fraction.load(); },
                          .active = app.active ? app.tab_document(*app.active) : nullptr,
                          .jobs = app.workbench().doc_jobs,
                          .refresh = [&app] { app.refresh_space_audit(); }};
}

bool optimize_body(quorvant_toolkit::Ui& ui, QuorvantApp& app, dialogs::Pending& pending) {
    return ou::body(ui, app.optimizer->draft, [&app] { app.refresh_space_audit(); }, pending);
}

bool audit_body(quorvant_toolkit::Ui& ui, QuorvantApp& app, dialogs::Pending& pending) {
    return ou::audit_body(ui, audit_frame(app), pending);
}

void QuorvantApp::refresh_space_audit() {
    ou::AuditCache& c = *space_audit;
    // A job that ended without an answer: failed (its state shows as stopped), or stopped
    // because nothing showed its state any more (forgotten).
    if (c.job && !audit_job_runs(*this, c.job.get())) {
        if (!c.job->unwanted.load() && c.job_key && c.rows_key != c.job_key) c.stopped = c.job_key;
        c.job.reset();
        c.job_key.reset();
    }
    // 1.
    if (!active || *active >= docs.size()) {
        c.rows.clear();
        c.rows_key.reset();
        c.asked.reset();
        return;
    }
    // 2.
    const auto* doc = session.find(docs[*active].doc).value_or(nullptr);
    if (!doc) return;
    const ou::AuditKey key = ou::key_of(*doc);
    c.asked = key;
    if (c.stopped && *c.stopped != key) c.stopped.reset();
    // 3.
    if (c.rows_key == key) return;
    // 4. Without a working copy there is nothing to measure: the empty table.
    if (!doc->editor) {
        c.rows.clear();
        c.rows_key = key;
        return;
    }
    if (c.stopped) return;
    if (!c.job || c.job_key != key) start_audit(*this, *doc, key);
}

}  // namespace quorvant_ui::app
