// The space audit of the active document, kept until the document, its edits or the file it was
// read from change. Walking every object takes seconds on a large file, so the audit runs as a
// job that reads a copy of the document; the table shows once it answers. Past the notice
// delay the view shows the job's progress and a button that stops it (the program's progress
// notice lies under the dialogs that show the audit, where nothing takes a click); the job is
// stopped as well once nothing shows the state it measures any more.

#include "quorvant_ui/workflows/space_audit.hpp"

#include "quorvant_ui/widgets/prompt_parts.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/doc_jobs.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/dialogs/dialogs.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/widgets.hpp"
#include "quorvant_ui/workflows/optimize_ui.hpp"

#include <algorithm>
#include <functional>
#include <utility>

namespace quorvant_ui::workflows::optimize_ui {
namespace {

namespace qt = quorvant_toolkit;
using quorvant_engine::document::Document;

AuditKey key_of(const Document& doc) {
    AuditKey key{doc.id.value, doc.changes, nullptr, 0};
    if (doc.editor) {
        const auto file = doc.editor->doc.file_bytes();
        key.bytes = file.data();
        key.size = file.size();
    }
    return key;
}

bool job_runs(const app::QuorvantApp& app, const app::DocJobSlot* slot) {
    return std::any_of(app.doc_jobs.begin(), app.doc_jobs.end(),
                       [&](const app::DocJob& j) { return j.slot.get() == slot; });
}

// Whether a dialog still shows the state `key`: the Properties dialog while its document is in
// that state, the Space Audit dialog (and the optimizer that asks for it) while it shows the
// state it was opened on.
bool shows_state(const app::QuorvantApp& a, app::DocId id, const AuditKey& key) {
    if (!a.dialog) return false;
    using K = state::DialogKind;
    if (a.dialog->kind == K::AuditSpace || a.dialog->kind == K::Optimize) return a.space_audit->asked == key;
    if (a.dialog->kind != K::Properties) return false;
    const auto found = const_cast<app::QuorvantApp&>(a).session.find(id);
    return found && key_of(**found) == key;
}

// Starts measuring `doc` as it stands.
void start_audit(app::QuorvantApp& app, const Document& doc, const AuditKey& key) {
    const std::shared_ptr<AuditCache> shared = app.space_audit;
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
    auto wanted = [id, key](const app::QuorvantApp& a) { return shows_state(a, id, key); };
    // Null: it was answered at once (the rows are in), or it could not start yet (the document
    // is busy with another job; the next refresh asks again).
    cache.job = app::start_reading_work(app, app::DocJobKind::SpaceAudit, id, std::move(work), std::move(wanted));
}

}  // namespace

void audit_view(qt::Ui& ui, app::QuorvantApp& app) {
    AuditCache& cache = *app.space_audit;
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    if (!cache.asked || cache.rows_key == cache.asked) {
        audit_table(ui, cache.rows, t);
        return;
    }
    if (cache.stopped == cache.asked) {
        ui.label(i18n::t("The measuring was stopped before it finished."));
        ui.add_space(8);
        if (ui.button(i18n::t("Measure again")).clicked()) {
            cache.stopped.reset();
            app.refresh_space_audit();
        }
        return;
    }
    ui.ctx().request_repaint_after(std::chrono::milliseconds(50));
    if (app.clock() - cache.started < app::kDocJobNoticeDelay) return;
    ui.label(i18n::t("Measuring the space each part of the file takes\u2026"));
    ui.add_space(6);
    (void)ui.progress_bar(cache.job ? cache.job->fraction.load() : 0.0f);
    ui.add_space(8);
    if (ui.button(i18n::t("Stop measuring")).clicked() && cache.job) {
        app::cancel_document_job(app, *cache.job);
        cache.stopped = cache.asked;
        cache.job.reset();
        cache.job_key.reset();
    }
}

bool audit_body(qt::Ui& ui, app::QuorvantApp& app, dialogs::Pending& pending) {
    AuditCache& cache = *app.space_audit;
    // The dialog shows the state it was opened on; a job that could not start then (the
    // document was busy) starts once it can, while the document is still in that state.
    if (cache.asked && cache.rows_key != cache.asked && !cache.job && cache.stopped != cache.asked) {
        const auto* doc = app.active ? app.tab_document(*app.active) : nullptr;
        if (doc && key_of(*doc) == *cache.asked) app.refresh_space_audit();
    }
    dialogs::parts::title(ui, i18n::t("Space Audit"), 18);
    ui.add_space(4);
    audit_view(ui, app);
    ui.add_space(12);
    dialogs::parts::buttons(ui, [&](qt::Ui& row) {
        if (widgets::pill_button_marked(row, i18n::t("OK"), true, false).clicked())
            pending.next_dialog = state::Dialog(state::DialogKind::Optimize);
    });
    return false;
}

}  // namespace quorvant_ui::workflows::optimize_ui

namespace quorvant_ui::app {

void QuorvantApp::refresh_space_audit() {
    namespace ou = workflows::optimize_ui;
    ou::AuditCache& c = *space_audit;
    // A job that ended without an answer: failed (its state shows as stopped), or stopped
    // because nothing showed its state any more (forgotten).
    if (c.job && !ou::job_runs(*this, c.job.get())) {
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
    if (!c.job || c.job_key != key) ou::start_audit(*this, *doc, key);
}

}  // namespace quorvant_ui::app
