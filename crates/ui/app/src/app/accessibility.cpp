// The accessibility commands: the check and the untagged-content search on a worker's copy of
// the document, the HTML report, the alternate-text draft, form-field tagging and showing a
// finding on its page.

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "quorvant_a11y/report.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_ui/app/doc_jobs.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/worker_edit.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/app/side_panels_host.hpp"
#include "quorvant_ui/app/tags_host.hpp"
#include "quorvant_ui/tools/tags_ui.hpp"
#include "quorvant_ui/workflows/a11y_ui.hpp"

namespace quorvant_ui::workflows::a11y_ui {

// Forwards to the overload taking the app's a11y member, so code holding only the app reaches the
// same records.
Records& records(app::QuorvantApp& app) { return records(app.a11y); }

}  // namespace quorvant_ui::workflows::a11y_ui

namespace quorvant_ui::tools::tags_ui {

// The Tags pane's state lives in the accessibility records, made there on first use.
State& state(app::QuorvantApp& app) {
    auto& records = workflows::a11y_ui::records(app);
    // A set pointer is kept, so repeated calls return the same State. The returned reference stays
    // valid only while something holds that shared pointer.
    if (!records.tags) records.tags = std::make_shared<State>();
    return *records.tags;
}

}  // namespace quorvant_ui::tools::tags_ui

namespace quorvant_ui::app {

namespace {

namespace a11y = quorvant_a11y;
using workflows::a11y_ui::DocReport;
using workflows::a11y_ui::Records;
using workflows::a11y_ui::records;

// Untranslated text for notify_tr, used both when the check is refused at the start and when the
// worker cannot carry it out.
constexpr std::string_view kCantCheck =
    "This document can't be checked: it couldn't be read for editing";

// What one check run was started with.
struct CheckRun {
    // The document's id rather than its tab index: tabs may be moved or closed while the worker
    // runs.
    DocId doc;
    // True for the search limited to the three tagging rules; take_in then ignores the skipped
    // rules and words its toast differently.
    bool untagged = false;
    bool create_report = false;
    a11y::Options options;
    // The report that becomes `previous`, decided when the run started; none: no previous.
    std::shared_ptr<const DocReport> previous;
    // Runs on the frame once the report is kept.
    std::function<void(QuorvantApp&)> then;
};

// Whether the session still holds document `id`.
bool open_in(const QuorvantApp& app, DocId id) {
    return std::any_of(app.session.documents.begin(), app.session.documents.end(),
                       [id](const auto& d) { return d.id == id; });
}

// Runs `work` on a copy while the document stays free; a busy document gets it once free.
void start_reading(QuorvantApp& app, DocId id, DocWork work) {
    // A busy document goes through start_document_work; a free one is read from a copy, with a
    // test of whether the result is still wanted.
    if (app.doc_busy(id)) {
        start_document_work(app, DocJobKind::Accessibility, id, std::move(work));
        return;
    }
    // Captures the id alone and looks it up at each call, so closing the document turns the answer
    // to false.
    auto wanted = [id](const QuorvantApp& a) { return open_in(a, id); };
    (void)start_reading_work(app, DocJobKind::Accessibility, id, std::move(work), std::move(wanted));
}

// Runs on the frame with the finished report: applies the skips, counts, stores the report, opens
// the panel, and only then runs the follow-up steps.
void take_in(QuorvantApp& app, const CheckRun& run, a11y::Report report) {
    if (!app.session.find(run.doc)) return;  // closed meanwhile
    Records& r = records(app);
    // Skips are keyed by document and rule and override what the check found. This has to precede
    // the counting below, or a skipped rule would still count as failed. The untagged search
    // reports its rules even when they are skipped.
    if (!run.untagged) {
        for (auto& result : report.results) {
            if (r.skipped_rules.contains({run.doc, result.rule})) {
                result.status = a11y::Status::Skipped;
                result.findings.clear();
            }
        }
    }
    // Each comparison adds 0 or 1, so results of Failed, Failed, Manual and Skipped give failed 2,
    // manual 1 and skipped 1. Other statuses are not counted.
    std::size_t failed = 0, manual = 0, skipped = 0;
    for (const auto& result : report.results) {
        failed += result.status == a11y::Status::Failed;
        manual += result.status == a11y::Status::Manual;
        skipped += result.status == a11y::Status::Skipped;
    }
    // Uses the copy taken when the run started, so a report stored in the meantime does not become
    // the previous one. An untagged search never carries one and therefore clears it.
    if (run.previous) r.state.previous = DocReport{run.doc, run.previous->report};
    else r.state.previous.reset();
    // Kept together with the report below: the next start_check compares these options to decide
    // whether that report is comparable.
    r.state.last_options = run.options;
    r.state.report = DocReport{run.doc, std::move(report)};
    // The remembered panel stays as it was.
    app.right_panel = state::RightPanel::Accessibility;
    app.right_panel_closed = false;
    if (run.untagged) {
        app.show_toast(failed > 0 ? i18n::fmt(i18n::t("Found {n} untagged content problems."),
                                          {{"n", std::to_string(failed)}})
                              : std::string(i18n::t("No untagged content was found.")));
    } else {
        app.show_toast(workflows::a11y_ui::check_notice(failed, manual, skipped));
    }
    // Both steps read the report stored above. With the checked document still active,
    // show_accessibility_report finds it and saves it instead of starting another check.
    if (run.create_report) app.show_accessibility_report();
    if (run.then) run.then(app);
}

// Starts the check of the active document on a worker; the frame takes the report in.
void start_check(QuorvantApp& app, bool untagged, bool create_report,
                 std::function<void(QuorvantApp&)> then) {
    if (!app.active || *app.active >= app.docs.size()) return;
    const DocId id = app.docs[*app.active].doc;
    const auto found = app.session.find(id);
    if (!found) return;
    const auto& doc = **found;
    // On this path, as on every early return, `then` is dropped without being called.
    if (!doc.editor) {
        app.notify_tr(kCantCheck);
        return;
    }
    Records& r = records(app);
    CheckRun run;
    run.doc = id;
    run.untagged = untagged;
    run.then = std::move(then);
    // The search uses fixed rules and leaves the page choice, create_report and previous at their
    // defaults; the user's check settings play no part.
    if (untagged) {
        run.options.rules = {a11y::Rule::TaggedContent, a11y::Rule::TaggedAnnotations,
                             a11y::Rule::TaggedFormFields};
    } else {
        run.options.rules = r.settings.rules;
        run.options.pages = workflows::a11y_ui::pages_of(r.settings, doc.info.pages.size());
        // Both the caller and the setting must agree. show_accessibility_report passes false
        // because its own callback saves the file.
        run.create_report = create_report && r.settings.create_report;
        const auto& last = r.state.last_options;
        // Two reports are comparable only for the same document, rules and pages. For example, a
        // check of one page followed by a check of all pages gets no previous report. The report
        // is copied because take_in later replaces the stored one.
        if (last && last->rules == run.options.rules && last->pages == run.options.pages &&
            r.state.report && r.state.report->document == id)
            run.previous = std::make_shared<const DocReport>(*r.state.report);
    }
    // Shared by the worker's closure and the one returned to the frame; const, since both only
    // read it.
    auto shared = std::make_shared<const CheckRun>(std::move(run));
    DocWork work = [shared](quorvant_engine::Session& w,
                            DocJobSlot&) -> std::function<void(QuorvantApp&)> {
        // The worker touches only its own session, so even a failure is returned as a function for
        // the frame to run with the app.
        if (w.documents.empty() || !w.documents.front().editor)
            return [](QuorvantApp& a) { a.notify_tr(kCantCheck); };
        // std::function needs a copyable closure, and sharing the report keeps such copies cheap.
        // The final closure moves the report out, so it is meant to run once.
        std::shared_ptr<a11y::Report> report;
        try {
            report = std::make_shared<a11y::Report>(
                a11y::check(w.documents.front().editor->doc, shared->options));
        } catch (const std::exception&) {
            return [](QuorvantApp& a) { a.notify_tr(kCantCheck); };
        }
        return [shared, report](QuorvantApp& a) { take_in(a, *shared, std::move(*report)); };
    };
    start_reading(app, id, std::move(work));
}

void save_report(QuorvantApp& app, DocId id) {
    const Records& r = records(app);
    // Also reached as the callback after a check, so it confirms that the stored report belongs to
    // this document and holds a result; otherwise nothing is written.
    if (!r.state.report || r.state.report->document != id || !r.state.report->report) return;
    const auto found = app.session.find(id);
    if (!found) return;
    const auto& doc = **found;
    const auto today = app.session.today();
    const std::string date = workflows::a11y_ui::date_text(today.year, today.month, today.day);
    const std::string html = a11y::report::report_html(
        *r.state.report->report, doc.name, date, i18n::CURRENT.tag(),
        [](std::string_view s) { return std::string(i18n::t(s)); });
    // The bytes get their own shared storage because the local html ends with this function.
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(html.begin(), html.end());
    app.write_files({workflows::files::OutputFile{workflows::a11y_ui::report_file_name(doc.name),
                                                  std::move(bytes)}},
                    std::string(i18n::t("Save the accessibility report")));
}

}  // namespace

void QuorvantApp::run_accessibility_check() { start_check(*this, false, true, nullptr); }

void QuorvantApp::find_untagged_content() { start_check(*this, true, false, nullptr); }

void QuorvantApp::show_accessibility_report() {
    if (!active || *active >= docs.size()) return;
    const DocId id = docs[*active].doc;
    if (!session.find(id)) return;
    const Records& r = records(*this);
    // A report stored for another document doesn't count; the active one is then checked first.
    if (r.state.report && r.state.report->document == id) {
        save_report(*this, id);
        return;
    }
    // Checked first, without the check's own report, so that the file is written once.
    start_check(*this, false, false, [id](QuorvantApp& a) { save_report(a, id); });
}

void QuorvantApp::start_alt_text() {
    if (!active || *active >= docs.size()) return;
    const DocId id = docs[*active].doc;
    const auto found = session.find(id);
    if (!found) return;
    Records& r = records(*this);
    // Dropped before the listing starts, so no draft from an earlier call remains while the worker
    // runs.
    r.alt.reset();
    // Called either at once or after the worker finishes, hence it looks the document up again by
    // id.
    auto open = [id](QuorvantApp& a, std::vector<a11y::alt::Figure> figures) {
        if (!a.session.find(id)) return;
        workflows::a11y_ui::AltDraft draft;
        draft.document = id;
        // texts, decorative and figures are parallel: index i means the same figure in all three.
        // Figures with the text "Logo" and with none give texts {"Logo", ""} and decorative
        // {false, false}. The loop must come before figures is moved.
        for (const auto& f : figures) {
            draft.texts.push_back(f.alt.value_or(std::string()));
            draft.decorative.push_back(false);
        }
        draft.figures = std::move(figures);
        records(a).alt = std::move(draft);
        a.dialog = state::Dialog(state::DialogKind::AltText);
    };
    // Without an editor there is nothing to list, so the dialog opens immediately with no figures.
    if (!(*found)->editor) {
        open(*this, {});
        return;
    }
    // Listing the figures decodes every page holding one: done on a worker's copy.
    DocWork work = [open](quorvant_engine::Session& w,
                          DocJobSlot&) -> std::function<void(QuorvantApp&)> {
        // Stays empty when the copy has no editor or the listing throws; the dialog then still
        // opens, without figures.
        auto figures = std::make_shared<std::vector<a11y::alt::Figure>>();
        if (!w.documents.empty() && w.documents.front().editor) {
            try {
                *figures = a11y::alt::figures(w.documents.front().editor->doc);
            } catch (const std::exception&) {
                figures->clear();
            }
        }
        return [open, figures](QuorvantApp& a) { open(a, std::move(*figures)); };
    };
    start_reading(*this, id, std::move(work));
}

void QuorvantApp::autotag_form_fields() {
    if (!active || *active >= docs.size()) return;
    const DocId id = docs[*active].doc;
    if (!session.find(id)) return;
    // The panel opens whatever the edit's outcome, as the edit starts.
    panels::side_panels::open_inspector(*this, state::RightPanel::Tags);
    (void)apply_edit_on_worker(*this, DocJobKind::TagFormFields, id,
                               quorvant_engine::edit::Edit(quorvant_engine::edit::TagFormFields{}));
}

void QuorvantApp::a11y_show_on_page(std::size_t tab, std::uint64_t page,
                                    std::optional<std::array<double, 4>> area) {
    if (tab >= docs.size()) return;
    canvas::DocView& view = docs[tab];
    view.go_to_page(page);
    // Without an area the call only turns to the page.
    if (!area) return;
    const std::array<float, 4> rect{static_cast<float>((*area)[0]), static_cast<float>((*area)[1]),
                                    static_cast<float>((*area)[2]), static_cast<float>((*area)[3])};
    // A NaN or infinite coordinate ends here too, with the page already shown but no flash.
    if (!std::all_of(rect.begin(), rect.end(), [](float v) { return std::isfinite(v); })) return;
    // Read back from the view, so that the anchor and the flash refer to the page it is on after
    // go_to_page.
    const std::uint64_t shown = view.page;
    const auto* doc = tab_document(tab);
    // The area's centre comes into view, then it flashes.
    if (doc && shown < doc->info.pages.size()) {
        // The midpoint of opposite corners, whichever order they come in: {100, 200, 300, 260}
        // gives (200, 230).
        const float cx = (rect[0] + rect[2]) / 2, cy = (rect[1] + rect[3]) / 2;
        const auto [fx, fy] = doc->info.pages[shown].dest_fraction(cx, cy, view.rotation);
        // Half the viewport size is the middle of the view, where the area's centre is to land.
        if (fx || fy) view.dest_anchor = canvas::DestAnchor{fx, fy, shown, view.viewport_size * 0.5f};
    }
    // Set even when the document or page lookup above failed; only the anchor depends on it.
    view.find_flash = canvas::FindFlash{true, shown, rect, 0, false};
}

}  // namespace quorvant_ui::app
