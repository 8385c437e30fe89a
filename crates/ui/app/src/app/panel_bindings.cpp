// What the side panels' hub hands work to: the application's own entry points, bound to the
// application when it is made.

#include "quorvant_ui/app/side_panels_host.hpp"

#include <string_view>

#include "quorvant_engine/catalog.hpp"
#include "quorvant_engine/compare.hpp"
#include "quorvant_toolkit/style.hpp"
#include "quorvant_ui/workflows/a11y_ui.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/app/sign_dialog.hpp"

namespace quorvant_ui::panels::side_panels {
namespace {

namespace cmp = quorvant_engine::compare;

// The change count serves as a stamp: two equal readings mean no counted change came between them.
// Empty when the session does not have the document.
std::optional<std::uint64_t> changes_of(app::QuorvantApp& app, DocId doc) {
    auto found = app.session.find(doc);
    if (!found || !*found) return std::nullopt;
    return (*found)->changes;
}

// The marks are made on a file job; the frame adds them as one batch only when the newer
// document has not changed since they were asked for, and otherwise asks again.
void start_marking(app::QuorvantApp& app, std::shared_ptr<const quorvant_compare::Comparison> comparison,
                   DocId new_doc) {
    // The stamp is read before the job starts, so an edit made while the marks are being computed
    // shows up as a difference at the end.
    const auto before = changes_of(app, new_doc);
    if (!before) return app.notify_error(std::string("no such document"));
    // The shared pointer lets the job go on with its comparison even if the application replaces
    // or drops its own meanwhile.
    auto work = [comparison, new_doc, before](quorvant_engine::Session&,
                                              app::FileJobControl& control) -> app::FileJobFinish {
        auto marks = cmp::marks(*comparison);
        // A cancelled job returns an empty finish, so no marks reach the document.
        if (control.cancelled()) return {};
        control.progress(1.0f);
        return [comparison, marks = std::move(marks), new_doc, before](app::QuorvantApp& a) mutable {
            const auto now = changes_of(a, new_doc);
            if (!now) return;  // the document was closed meanwhile
            // With a stamp of 7 and a count of 8 now, these marks are thrown away and a new job
            // starts with 8 as its stamp. The comparison itself is reused, not made again.
            if (now != before) return start_marking(a, comparison, new_doc);
            auto added = cmp::apply_marks(a.session, new_doc, std::move(marks));
            if (!added) return a.notify_error(added.error());
            if (auto found = a.session.find(new_doc); found && *found) {
                // More than one view may show the document, so the loop does not stop at the first
                // match.
                for (auto& view : a.docs) {
                    if (view.doc == new_doc) view.document_changed((*found)->info);
                }
            }
            // A report of what was done, not a failure.
            a.toast = i18n::trn(*added, "Added {n} comment", "Added {n} comments");
            // The age restarts with the new text, so this toast does not inherit the time its
            // predecessor has already been shown.
            a.toast_age = 0;
        };
    };
    app.start_file_job(std::string(i18n::t("Marking the differences")), std::move(work));
}

}  // namespace

// Builds the application's entries in a separate set, then moves each into the caller's set only
// where that slot is still empty, so an entry bound earlier wins. The entries hold the application
// by reference, which must therefore outlive them.
void bind_to_app(app::QuorvantApp& app, PanelServices& s) {
    PanelServices d;
    d.report_document = [&app] {
        // Both returns spell out the optional type because the lambda's return type is deduced and
        // has to agree.
        if (!app.a11y || !app.a11y->state.report) return std::optional<DocId>();
        return std::optional<DocId>(app.a11y->state.report->document);
    };
    // Later checks of the document skip the rule too, until a check from the options dialog.
    d.ignore_rule = [&app](DocId doc, quorvant_a11y::Rule rule) {
        auto& records = workflows::a11y_ui::records(app);
        records.skipped_rules.insert({doc, rule});
        auto& current = records.state.report;
        // The skip is already recorded at this point; what follows only brings the current report
        // into line, and only if it is a finished one for the same document.
        if (!current || current->document != doc || !current->report) return;
        for (auto& result : current->report->results) {
            if (result.rule != rule) continue;
            result.status = quorvant_a11y::Status::Skipped;
            // The findings go together with the status, so the report in view matches the skip
            // without a new check.
            result.findings.clear();
        }
    };
    d.show_on_page = [&app](std::size_t tab, std::uint64_t page, std::optional<std::array<double, 4>> area) {
        app.a11y_show_on_page(tab, page, area);
    };
    // Nothing is trusted from the panel directly: the viewer shows whom and asks how.
    d.trust_certificate = [&app](const quorvant_sign::x509::Certificate& c) {
        quorvant_ui::tools::sign_ui::panel::ask_to_trust(app, c);
    };
    d.view_signed_version = [&app](std::uint64_t length, std::size_t revision) {
        app.view_signed_version(length, revision);
    };
    d.export_certificate = [&app](const quorvant_sign::x509::Certificate& c) {
        app.export_certificate(c);
    };
    d.show_certificates = [&app](std::vector<quorvant_sign::x509::Certificate> chain) {
        // A fresh viewer for each opening keeps nothing from the chain shown before, and it is
        // filled before the dialog that shows it is set.
        app.cert_viewer = std::make_shared<quorvant_ui::tools::sign_ui::panel::CertViewer>();
        app.cert_viewer->chain = std::move(chain);
        app.dialog = app::Dialog(app::DialogKind::CertificateViewer);
    };
    // The comparison's edits and report come from the comparison the application holds,
    // made on a file job so the frame never waits for them.
    d.mark_differences = [&app] {
        if (!app.comparison) return app.notify_error(std::string("There is no comparison"));
        // The comparison is copied, so the job does not depend on what the application holds
        // later.
        start_marking(app, std::make_shared<const quorvant_compare::Comparison>(app.comparison->comparison),
                      app.comparison->new_doc);
    };
    d.compare_report = [&app] {
        if (!app.comparison) return app.notify_error(std::string("There is no comparison"));
        // Both sources are fetched before a job exists, so a failure on either side is reported at
        // once and no job is started.
        auto o = cmp::source(app.session, app.comparison->old_doc);
        if (!o) return app.notify_error(o.error());
        auto n = cmp::source(app.session, app.comparison->new_doc);
        if (!n) return app.notify_error(n.error());
        auto work = [c = app.comparison->comparison, o = std::move(*o), n = std::move(*n),
                     w = cmp::writer(app.session)](quorvant_engine::Session&,
                                                   app::FileJobControl& control) -> app::FileJobFinish {
            auto bytes = cmp::report_of(c, o, n, w);
            control.progress(1.0f);
            // The result, error included, is carried to the finish step, since that is where the
            // application is available for messages and for opening the report.
            return [bytes = std::move(bytes)](app::QuorvantApp& a) {
                if (!bytes) return a.notify_error(bytes.error());
                if (!*bytes) return a.notify_error(std::string("The report is empty"));
                auto opened = a.open_bytes_with_focus("Compare Report.pdf", *bytes, true);
                if (!opened) a.notify_error(opened.error());
            };
        };
        app.start_file_job(std::string(i18n::t("Making the compare report")), std::move(work));
    };
    d.difference = [&app](std::uint64_t i) -> std::optional<Difference> {
        // The index is checked before it is narrowed: with 3 changes, 0 to 2 are valid and 3 gives
        // nothing.
        if (!app.comparison || i >= app.comparison->comparison.changes.size()) return std::nullopt;
        const auto& c = app.comparison->comparison.changes[static_cast<std::size_t>(i)];
        auto area = [](const quorvant_compare::Side& side) {
            std::array<double, 4> r{};
            // The first box wins, then the side's single position. With neither, the area stays 0,
            // 0, 0, 0 and only the page tells where the change is.
            if (!side.boxes.empty()) r = side.boxes.front();
            else if (side.at) r = *side.at;
            return PageArea{side.page, {static_cast<float>(r[0]), static_cast<float>(r[1]),
                                        static_cast<float>(r[2]), static_cast<float>(r[3])}};
        };
        return Difference{area(c.old_side), area(c.new_side)};
    };
    d.shade_compare = [&app](std::size_t tab) { app.shade_compare(tab); };
    d.make_comment_default = [&app](std::size_t, std::uint64_t page, std::uint64_t comment) {
        app.make_comment_default(page, comment);
    };
// Each entry set above needs its own line below, or it is lost with the temporary set.
#define QV_FILL(name) \
    if (!s.name) s.name = std::move(d.name)
    QV_FILL(report_document);
    QV_FILL(ignore_rule);
    QV_FILL(show_on_page);
    QV_FILL(trust_certificate);
    QV_FILL(view_signed_version);
    QV_FILL(export_certificate);
    QV_FILL(show_certificates);
    QV_FILL(mark_differences);
    QV_FILL(compare_report);
    QV_FILL(difference);
    QV_FILL(shade_compare);
    QV_FILL(make_comment_default);
#undef QV_FILL
    // Comes last because a slot filled earlier would make the lines above pass over the
    // application's entry.
    s.fill_defaults();
}

}  // namespace quorvant_ui::panels::side_panels
