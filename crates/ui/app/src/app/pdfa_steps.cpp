// The PDF/A dialog's jobs over the application: verification runs as a document job that reads
// a copy, conversion is applied on the document's worker and then verified the same way, and
// the dialog's body is handed what it shows and these steps.

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/services.hpp"
#include "quorvant_preflight/service.hpp"
#include "quorvant_ui/app/dialog_forms.hpp"
#include "quorvant_ui/app/doc_jobs.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/dialog_host.hpp"
#include "quorvant_ui/dialogs/standards_ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace quorvant_ui::dialogs::standards_ui {
namespace {

namespace pf = quorvant_preflight;
using app::QuorvantApp;
using EngineDoc = quorvant_engine::document::Document;

constexpr std::string_view kConforms = "The document now conforms to {level}; save it to keep the changes";
constexpr std::string_view kOneLeft = "Fixed what could be fixed; 1 problem remains";
constexpr std::string_view kManyLeft = "Fixed what could be fixed; {n} problems remain";

const EngineDoc* active_doc(const QuorvantApp& app) {
    if (!app.active || *app.active >= app.docs.size()) return nullptr;
    return app.tab_document(*app.active);
}

bool runs(const QuorvantApp& app, app::DocJobKind kind) {
    return std::any_of(app.doc_jobs.begin(), app.doc_jobs.end(),
                       [&](const app::DocJob& j) { return j.kind == kind; });
}

bool job_runs(const QuorvantApp& app, const app::DocJobSlot* slot) {
    return std::any_of(app.doc_jobs.begin(), app.doc_jobs.end(),
                       [&](const app::DocJob& j) { return j.slot.get() == slot; });
}

// The toast a conversion asked for, once its findings are in.
void conversion_toast(QuorvantApp& app) {
    PdfaState& s = app.pdfa;
    if (!s.toast_level) return;
    const std::string level = *std::exchange(s.toast_level, std::nullopt);
    const std::size_t n = s.report ? s.report->size() : 0;
    if (n == 0) app.show_toast(i18n::fmt(i18n::t(kConforms), {{"level", level}}));
    else if (n == 1) app.show_toast(std::string(i18n::t(kOneLeft)));
    else app.show_toast(i18n::fmt(i18n::t(kManyLeft), {{"n", std::to_string(n)}}));
}

// Drops a running verification: its answer, should it still come, is not taken in.
void drop_job(QuorvantApp& app) {
    PdfaState& s = app.pdfa;
    ++s.generation;
    if (s.job) app::cancel_document_job(app, *s.job);
    s.job.reset();
    s.job_key.reset();
    s.waiting = false;
}

// Verifies the active document at the chosen level. `toast_level`: the label a conversion's
// toast names once the findings are in.
void verify_active(QuorvantApp& app, std::optional<std::string> toast_level) {
    PdfaState& s = app.pdfa;
    if (!app.active || *app.active >= app.docs.size()) return;
    drop_job(app);
    s.changes.clear();
    s.toast_level = std::move(toast_level);
    const app::DocId id = app.docs[*app.active].doc;
    const auto found = app.session.find(id);
    if (!found) {
        s.report.reset();
        s.toast_level.reset();
        return;
    }
    const EngineDoc& doc = **found;
    if (!doc.editor) {
        // Nothing loaded, nothing to find: the list reads the no-problems line.
        s.report = std::vector<pf::Issue>{};
        conversion_toast(app);
        return;
    }
    s.report.reset();
    const DeclaredKey key = key_of(doc);
    const std::uint64_t generation = s.generation;
    const pf::PdfaLevel level = pf::level_of(s.level);
    auto work = [generation, level](quorvant_engine::Session& w,
                                    app::DocJobSlot&) -> std::function<void(QuorvantApp&)> {
        if (w.documents.empty() || !w.documents.front().editor) return nullptr;
        auto issues = w.services().preflight->verify(w.documents.front().editor->doc, level);
        return [generation, issues = std::move(issues)](QuorvantApp& a) mutable {
            PdfaState& st = a.pdfa;
            if (st.generation != generation) return;
            st.report = std::move(issues);
            st.job.reset();
            st.job_key.reset();
            conversion_toast(a);
        };
    };
    // Wanted while this dialog shows the same document unchanged.
    auto wanted = [id, key](const QuorvantApp& a) {
        if (!a.dialog || a.dialog->kind != state::DialogKind::PdfA) return false;
        const auto* d = active_doc(a);
        return d && d->id == id && key_of(*d) == key;
    };
    s.job_key = key;
    auto slot = app::start_reading_work(app, app::DocJobKind::PdfaVerify, id, std::move(work), std::move(wanted));
    if (slot) {
        s.job = std::move(slot);
    } else if (s.generation == generation && !s.report) {
        // The document is busy with another job (the conversion being taken in): asked again
        // once it is free.
        s.job_key.reset();
        s.waiting = true;
    }
}

}  // namespace

bool busy(const QuorvantApp& app) { return busy(app.pdfa, runs(app, app::DocJobKind::PdfaConvert)); }

bool body(quorvant_toolkit::Ui& ui, QuorvantApp& app, Pending& pending) {
    PdfaFrame frame{.state = app.pdfa};
    frame.tab = app.active && *app.active < app.docs.size();
    frame.doc = active_doc(app);
    frame.services = &app.session.services();
    frame.job_runs = [&app](const app::DocJobSlot* slot) { return job_runs(app, slot); };
    frame.converting = [&app] { return runs(app, app::DocJobKind::PdfaConvert); };
    frame.doc_busy = [&app] { return app.doc_busy(app.docs[*app.active].doc); };
    frame.verify = [&app](std::optional<std::string> level) { verify_active(app, std::move(level)); };
    frame.drop_job = [&app] { drop_job(app); };
    frame.apply_edit = [&app](const quorvant_engine::edit::Edit& edit) { return app.apply_edit(edit); };
    frame.convert = [&app] { app.pdfa_convert(); };
    return body(ui, frame, pending);
}

}  // namespace quorvant_ui::dialogs::standards_ui

namespace quorvant_ui::app {

void QuorvantApp::pdfa_verify() { dialogs::standards_ui::verify_active(*this, std::nullopt); }

void QuorvantApp::pdfa_convert() {
    if (!active || *active >= docs.size()) return;
    const std::uint8_t level = pdfa.level;
    const std::string label(quorvant_preflight::label(quorvant_preflight::level_of(level)));
    quorvant_engine::edit::Edit edit(quorvant_engine::edit::SaveAsPdfA{level});
    // The edit's own failure shows as any failed edit does; the findings stay then.
    (void)dialog_services->apply_long_edit(*this, std::move(edit), [label](QuorvantApp& a) {
        dialogs::standards_ui::verify_active(a, label);
    });
}

}  // namespace quorvant_ui::app
