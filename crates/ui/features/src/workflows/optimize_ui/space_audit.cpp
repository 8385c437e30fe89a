// The space audit of the active document, kept until the document, its edits or the file it was
// read from change. Walking every object takes seconds on a large file, so the audit runs as a
// job that reads a copy of the document; the table shows once it answers. Past the notice
// delay the view shows the job's progress and a button that stops it (the program's progress
// notice lies under the dialogs that show the audit, where nothing takes a click); the job is
// stopped as well once nothing shows the state it measures any more.

#include "quorvant_ui/workflows/space_audit.hpp"

#include "quorvant_ui/widgets/prompt_parts.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/services/doc_jobs.hpp"
#include "quorvant_ui/dialogs/dialog_parts.hpp"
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

}  // namespace

void audit_view(qt::Ui& ui, const AuditFrame& frame) {
    AuditCache& cache = frame.cache;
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
            frame.refresh();
        }
        return;
    }
    ui.ctx().request_repaint_after(std::chrono::milliseconds(50));
    if (frame.now - cache.started < frame.notice_delay) return;
    ui.label(i18n::t("Measuring the space each part of the file takes\u2026"));
    ui.add_space(6);
    (void)ui.progress_bar(cache.job ? frame.progress() : 0.0f);
    ui.add_space(8);
    if (ui.button(i18n::t("Stop measuring")).clicked() && cache.job) {
        frame.jobs.cancel(*cache.job);
        cache.stopped = cache.asked;
        cache.job.reset();
        cache.job_key.reset();
    }
}

bool audit_body(qt::Ui& ui, const AuditFrame& frame, dialogs::Pending& pending) {
    AuditCache& cache = frame.cache;
    // The dialog shows the state it was opened on; a job that could not start then (the
    // document was busy) starts once it can, while the document is still in that state.
    if (cache.asked && cache.rows_key != cache.asked && !cache.job && cache.stopped != cache.asked) {
        const auto* doc = frame.active;
        if (doc && key_of(*doc) == *cache.asked) frame.refresh();
    }
    dialogs::parts::title(ui, i18n::t("Space Audit"), 18);
    ui.add_space(4);
    audit_view(ui, frame);
    ui.add_space(12);
    dialogs::parts::buttons(ui, [&](qt::Ui& row) {
        if (widgets::pill_button_marked(row, i18n::t("OK"), true, false).clicked())
            pending.next_dialog = state::Dialog(state::DialogKind::Optimize);
    });
    return false;
}

}  // namespace quorvant_ui::workflows::optimize_ui
