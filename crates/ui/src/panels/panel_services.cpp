// What the side panels' hub hands work to: the application's own entry points where they are
// built, and stand-ins for the parts not built yet (each action says it isn't available yet,
// each question answers that there is nothing).

#include "quorvant_ui/panels/panel_services.hpp"

#include <string_view>

#include "quorvant_engine/catalog.hpp"
#include "quorvant_engine/compare.hpp"
#include "quorvant_toolkit/style.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/panels/right.hpp"
#include "quorvant_ui/panels/tools.hpp"
#include "quorvant_ui/tools/sign_ui/cert_viewer.hpp"

namespace quorvant_ui::panels::side_panels {
namespace {

// An action of a part not built yet: said in the toast instead of passing silently.
template <class... A>
PanelServices::Fn<A...> unavailable(std::string_view what) {
    // The text is captured as a view, so it has to outlive the returned function; the calls below
    // pass string literals. The unnamed A... parameters are accepted and ignored, which lets one
    // body fit slots with different arguments.
    return [what](app::QuorvantApp& app, A...) {
        app.notify_fmt("{what} isn't available yet", {{"what", what}});
    };
}

}  // namespace

// Fills the slots with functions that keep no application state: each gets the application as an
// argument when called, so one set can serve for as long as its owner likes.
PanelServices PanelServices::defaults() {
    PanelServices s;
    // The empty answer also keeps the Accessibility entry off the rail, since rail_entries adds it
    // only when this names the tab's document.
    s.report_document = [](const app::QuorvantApp&) { return std::optional<DocId>(); };
    // Without a report there is nothing to ignore.
    s.ignore_rule = [](app::QuorvantApp&, DocId, quorvant_a11y::Rule) {};
    s.show_on_page = unavailable<std::size_t, PageArea>("Showing accessibility findings on the page");
    s.has_tag = [](app::QuorvantApp&, DocId, TagId) { return false; };
    s.tag_editor_changed = [](app::QuorvantApp&, DocId) { return false; };
    s.select_tag = unavailable<DocId, TagId>("The Tags pane");
    s.show_tag = unavailable<std::size_t, DocId, TagId>("Showing tags on the page");
    s.trust_certificate = [](app::QuorvantApp& app, const quorvant_sign::x509::Certificate& c) {
        app.trust_certificate(c);
    };
    s.view_signed_version = [](app::QuorvantApp& app, std::uint64_t length, std::size_t revision) {
        app.view_signed_version(length, revision);
    };
    s.export_certificate = [](app::QuorvantApp& app, const quorvant_sign::x509::Certificate& c) {
        app.export_certificate(c);
    };
    s.show_certificates = [](app::QuorvantApp& app, std::vector<quorvant_sign::x509::Certificate> chain) {
        // A new viewer is made for each request, so nothing from an earlier chain carries over. It
        // is given its chain before the dialog is set, so the dialog does not start with an empty
        // viewer.
        app.cert_viewer = std::make_shared<quorvant_ui::tools::sign_ui::panel::CertViewer>();
        app.cert_viewer->chain = std::move(chain);
        app.dialog = app::Dialog(app::DialogKind::CertificateViewer);
    };
    // The comparison's edits and report come from the comparison the application holds.
    s.mark_differences = [](app::QuorvantApp& app) -> quorvant_core::Result<std::uint64_t, std::string> {
        // The comparison can be absent, so this comes before any use of it. The caller gets a
        // message to show instead of a failed access.
        if (!app.comparison) return std::unexpected(std::string("There is no comparison"));
        auto marks = quorvant_engine::compare::marks(app.comparison->comparison);
        // The marks are applied to the newer document only. A failure is passed on as its message
        // text, and success returns the value from apply_marks widened to 64 bits.
        auto added = quorvant_engine::compare::apply_marks(app.session, app.comparison->new_doc,
                                                           std::move(marks));
        if (!added) return std::unexpected(added.error().message());
        return static_cast<std::uint64_t>(*added);
    };
    s.compare_report =
        [](app::QuorvantApp& app) -> quorvant_core::Result<std::vector<std::uint8_t>, std::string> {
        if (!app.comparison) return std::unexpected(std::string("There is no comparison"));
        namespace cmp = quorvant_engine::compare;
        // Both documents' sources are needed before the report can be written, so the first one
        // that fails ends the work with its own message.
        auto o = cmp::source(app.session, app.comparison->old_doc);
        if (!o) return std::unexpected(o.error().message());
        auto n = cmp::source(app.session, app.comparison->new_doc);
        if (!n) return std::unexpected(n.error().message());
        auto bytes = cmp::report_of(app.comparison->comparison, *o, *n, cmp::writer(app.session));
        if (!bytes) return std::unexpected(bytes.error().message());
        // Two levels are tested: the result can be a success and still hold nothing, which would
        // make the dereference below invalid.
        if (!*bytes) return std::unexpected(std::string("The report is empty"));
        // Copies the bytes into a vector of the caller's own, independent of the report object,
        // which ends with this call.
        return std::vector<std::uint8_t>((*bytes)->begin(), (*bytes)->end());
    };
    s.difference = [](const app::QuorvantApp& app, std::uint64_t i) -> std::optional<Difference> {
        // Having no comparison and having an index past the last change give the same empty
        // answer. The test is made on the 64-bit value, so the narrowing on the next line cannot
        // change the index.
        if (!app.comparison || i >= app.comparison->comparison.changes.size()) return std::nullopt;
        const auto& c = app.comparison->comparison.changes[static_cast<std::size_t>(i)];
        auto area = [](const quorvant_compare::Side& side) {
            std::array<double, 4> r{};
            // Uses the first box when there is one, else the single position, else a rectangle of
            // four zeros. A change with several boxes is thus located by its first; the page
            // number is passed on in all three cases.
            if (!side.boxes.empty()) r = side.boxes.front();
            else if (side.at) r = *side.at;
            return PageArea{side.page, {static_cast<float>(r[0]), static_cast<float>(r[1]),
                                        static_cast<float>(r[2]), static_cast<float>(r[3])}};
        };
        return Difference{area(c.old_side), area(c.new_side)};
    };
    s.shade_compare = [](app::QuorvantApp& app, std::size_t tab) { app.shade_compare(tab); };
    // The unnamed argument between the application and the page is not used; the page and comment
    // numbers are passed on.
    s.make_comment_default = [](app::QuorvantApp& app, std::size_t, std::uint64_t page,
                                std::uint64_t comment) { app.make_comment_default(page, comment); };
    s.inspector_body = right::inspector_body;
    s.tools_body = tools::left_panel;
    return s;
}

// Gives a default to each slot the caller left empty and keeps those already set, so a caller can
// replace a few functions and call this afterwards. Calling it again changes nothing once the
// slots are full.
void PanelServices::fill_defaults() {
    PanelServices d = defaults();
// Moves the default of the same name into the slot when the slot tests as empty. The slots are
// listed by hand, so a slot added to PanelServices needs a line here as well as a value in
// defaults().
#define QV_FILL(name) \
    if (!name) name = std::move(d.name)
    QV_FILL(report_document);
    QV_FILL(ignore_rule);
    QV_FILL(show_on_page);
    QV_FILL(has_tag);
    QV_FILL(tag_editor_changed);
    QV_FILL(select_tag);
    QV_FILL(show_tag);
    QV_FILL(trust_certificate);
    QV_FILL(view_signed_version);
    QV_FILL(export_certificate);
    QV_FILL(show_certificates);
    QV_FILL(mark_differences);
    QV_FILL(compare_report);
    QV_FILL(difference);
    QV_FILL(shade_compare);
    QV_FILL(make_comment_default);
    QV_FILL(inspector_body);
    QV_FILL(tools_body);
#undef QV_FILL
}

}  // namespace quorvant_ui::panels::side_panels
