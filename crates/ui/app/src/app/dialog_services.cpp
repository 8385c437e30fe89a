// The host's stand-ins for the parts of the program that are built later: each says in the
// toast that its part isn't available yet.

#include "quorvant_core/log.hpp"
#include "quorvant_ui/app/dialog_forms.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/stand_in.hpp"
#include "quorvant_ui/app/worker_edit.hpp"
#include "quorvant_ui/dialogs/comment_props.hpp"
#include "quorvant_ui/app/dialog_host.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/dialogs/updates.hpp"
#include "quorvant_ui/app/field_props.hpp"
#include "quorvant_ui/tools/redact_ui/operations.hpp"
#include "quorvant_ui/tools/stamps_ui.hpp"
#include "quorvant_ui/workflows/a11y_ui.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_ui/workflows/optimize_run.hpp"
#include "quorvant_ui/app/stamps_host.hpp"

#include <memory>
#include <utility>

namespace quorvant_ui::dialogs {
namespace {

// Fills the table of callbacks through which the dialogs reach the application, and supplies a
// phrase for each kind of dialog. Many entries only forward to the application or to a tool's own
// functions; the longer ones take a draft or an edit, check it against the active tab and start
// the work. The table is made on the first call of services() and kept in the application, so
// later calls share it and an entry changed there stays changed.
constexpr const char* kServicesLog = "quorvant_ui::dialogs";

void unavailable(QuorvantApp& app, std::string_view what) {
    QV_LOG_INFO(kServicesLog, "{} isn't available yet", what);
    app.notify_fmt("{what} isn't available yet", {{"what", i18n::t(what)}});
}

template <class... A>
Services::Fn<A...> says(std::string_view what) {
    return app::StandIn<void(QuorvantApp&, A...)>{what, &unavailable};
}

}  // namespace

Services::Services() = default;
Services::Services(const Services&) = default;
Services::Services(Services&&) noexcept = default;
Services& Services::operator=(const Services&) = default;
Services& Services::operator=(Services&&) noexcept = default;
Services::~Services() = default;

// None of the callbacks captures anything: each is handed the application it works on. The table
// therefore holds no reference to one application and can be built before any is known.
Services Services::defaults() {
    Services s;
    // Agrees with has_body below: the default table draws no dialog body, so this gives no answer
    // and has_body says false for every dialog. Whoever supplies one of the two needs to supply
    // the other to match.
    s.body = [](quorvant_toolkit::Ui&, QuorvantApp&, Dialog, Pending&) -> std::optional<bool> {
        return std::nullopt;
    };
    s.has_body = [](Dialog) { return false; };
    s.recover = [](QuorvantApp& app, std::string key) { app.recover({std::move(key)}); };
    s.discard_recovered = [](QuorvantApp& app, std::string key) {
        app.discard_recovered({std::move(key)});
    };
    s.replace_pages = [](QuorvantApp& app) { app.replace_with_draft(); };
    s.print_now = [](QuorvantApp& app) { return app.print_now(); };
    s.summarize_comments = [](QuorvantApp& app) { app.summarize_comments(); };
    s.start_optimize = [](QuorvantApp& app) {
        // The optimizer must exist by the time this entry is called, since its draft is read
        // without a check.
        const auto& d = app.optimizer->draft;
        app.start_optimize(workflows::optimize_ui::kOptimized, d.options, d.hidden);
    };
    s.extract_selection = [](QuorvantApp& app) { app.extract_selection(); };
    s.rotate_with_draft = [](QuorvantApp& app) { app.rotate_with_draft(); };
    s.pick_word_list = [](QuorvantApp& app) { app.pick_files(app::FilePurpose::WordList); };
    s.redact_pages = [](QuorvantApp& app) { app.redact_pages(); };
    // The count comes with the search's answer, which sets the dialog's line.
    s.redact_search = [](QuorvantApp& app) -> std::uint64_t {
        (void)app.redact_search();
        // Gives the count on hand when the call returns, and zero when there is none yet; zero
        // alone doesn't mean that the search found nothing.
        return app.redact_find.last_count.value_or(0);
    };
    s.redaction_marks = [](QuorvantApp& app) -> std::uint64_t {
        // With no active tab, or no document behind it, the count is zero, the same as for a
        // document without marks.
        const auto* doc = app.active ? app.tab_document(*app.active) : nullptr;
        return doc ? quorvant_engine::queries::redaction_marks(*doc) : 0;
    };
    s.remove_hidden_edit = [](QuorvantApp& app) { return tools::redact_ui::remove_hidden_edit(app); };
    // True means only that the edit was sent to the worker. A failure there is reported by a
    // notice when the frame takes the answer in, and done runs only after the edited copy was
    // adopted, so it isn't called for a refused edit or for a document closed meanwhile.
    s.apply_long_edit = [](QuorvantApp& app, quorvant_engine::edit::Edit edit,
                           std::function<void(QuorvantApp&)> done) {
        if (!app.active || *app.active >= app.docs.size()) return false;
        namespace e = quorvant_engine::edit;
        // The job's kind follows from the type the edit holds. Headers and footers, watermarks and
        // backgrounds share one kind, and whatever matches no branch becomes RemoveHidden, so a
        // new type of long edit needs a branch of its own to be told apart.
        const auto kind = std::holds_alternative<e::ApplyRedactions>(edit.value)
                              ? app::DocJobKind::ApplyRedactions
                          : std::holds_alternative<e::SanitizeDocument>(edit.value)
                              ? app::DocJobKind::Sanitize
                          : std::holds_alternative<e::SaveAsPdfA>(edit.value)
                              ? app::DocJobKind::PdfaConvert
                          : std::holds_alternative<e::SetHeaderFooter>(edit.value) ||
                                    std::holds_alternative<e::SetWatermark>(edit.value) ||
                                    std::holds_alternative<e::SetBackground>(edit.value)
                              ? app::DocJobKind::PageMarks
                              : app::DocJobKind::RemoveHidden;
        // The edit is moved away here, so its kind has to be read first. The job gets the
        // document's id rather than the tab's index, because tabs may open or close before the
        // answer arrives.
        return app::apply_edit_on_worker(app, kind, app.docs[*app.active].doc, std::move(edit),
                                         std::move(done));
    };
    s.bulk_field_props = [](QuorvantApp& app) { tools::prepare::draft::bulk_confirm(app); };
    s.field_props = [](QuorvantApp& app) { tools::prepare::draft::confirm(app); };
    s.field_props_panel = [](QuorvantApp& app, quorvant_toolkit::Ui& ui) {
        return tools::prepare::draft::field_panel(app, ui);
    };
    s.bulk_fields_panel = [](QuorvantApp& app, quorvant_toolkit::Ui& ui) {
        return tools::prepare::draft::bulk_panel(app, ui);
    };
    s.comment_props = [](QuorvantApp& app) { comment_props::finish(app); };
    s.start_export = [](QuorvantApp& app, state::ExportKind kind) { app.start_export(kind); };
    s.split_active = [](QuorvantApp& app, SplitPlan plan) { app.split_active(plan); };
    s.open_revision = [](QuorvantApp& app, std::uint64_t n) { app.open_revision(n); };
    s.alt_text = [](QuorvantApp& app) {
        // The draft's own document, and only while it is still the active tab.
        auto& rec = workflows::a11y_ui::records(app);
        if (!rec.alt) return;
        // The draft is taken and an empty one put in its place before the checks, so it is used at
        // most once, even when the active tab turns out to show another document.
        auto draft = std::move(*rec.alt);
        rec.alt = workflows::a11y_ui::AltDraft{};
        if (!draft.document || !app.active || *app.active >= app.docs.size() ||
            app.docs[*app.active].doc != *draft.document)
            return;
        // A draft that yields no edit changes nothing. The result can be dropped because
        // apply_edit shows the notice for an edit refused at once.
        if (auto edit = workflows::a11y_ui::alt_edit(draft)) (void)app.apply_edit(std::move(*edit));
    };
    s.create_stamp = [](QuorvantApp& app) { tools::stamps_ui::create_from_draft(app); };
    s.create_images = [](QuorvantApp& app) {
        if (!app.image_import) return;
        auto import = std::move(*app.image_import);
        app.image_import.reset();
        // Asked while the import is still whole, as its files and made_from are moved out in the
        // call below.
        const auto resolution = import.resolution();
        // The flag tells a missing resolution from a number: 300 is passed as true and 300, none
        // as false and 0.
        app.create_from_images_with_resolution(std::move(import.files), resolution.has_value(),
                                               resolution.value_or(0), std::move(import.made_from));
    };
    s.start_ocr = [](QuorvantApp& app) { app.start_ocr(); };
    s.run_compare = [](QuorvantApp& app) { app.run_compare(); };
    s.updater_show_if = [](quorvant_toolkit::Context& ctx, QuorvantApp& app, bool all_saved) {
        return platform::updates::show_if(ctx, app, all_saved);
    };
    return s;
}

// The reference points into the table the application holds, so it shouldn't be kept across a
// change of dialog_services.
Services& services(QuorvantApp& app) {
    if (!app.dialog_services) app.dialog_services = std::make_shared<Services>(Services::defaults());
    return *app.dialog_services;
}

// Each phrase is an English string literal, so the view stays valid for the whole run; translating
// it is left to the caller.
std::string_view dialog_subject(Dialog d) {
    using K = DialogKind;
    switch (d.kind) {
    case K::Marks:
        // The mark kind is asked for only once the dialog is known to be Marks. HeaderFooter
        // leaves the inner switch and takes the return after it, which also answers for a value
        // without a case.
        switch (d.mark_kind()) {
        case state::MarkKind::Watermark: return "Adding watermarks";
        case state::MarkKind::Background: return "Adding backgrounds";
        case state::MarkKind::HeaderFooter: break;
        }
        return "Adding headers and footers";
    case K::Export:
        // Built like the marks above: Image shares the return after the switch with a value that
        // has no case.
        switch (d.export_kind()) {
        case state::ExportKind::Text: return "Exporting text";
        case state::ExportKind::AllImages: return "Exporting the document's images";
        case state::ExportKind::Image: break;
        }
        return "Exporting pages as images";
    case K::WordCount: return "Counting words";
    case K::CreateImages: return "Creating a PDF from images";
    case K::Properties: return "Showing the document's properties";
    case K::About: return "The About window";
    case K::Shortcuts: return "The list of keyboard shortcuts";
    case K::Split: return "Splitting the document";
    case K::NumberPages: return "Numbering pages";
    case K::Protect: return "Protecting with a password";
    case K::PageBoxes: return "Changing page boxes";
    case K::Signature: return "Making a signature";
    case K::CommentProps: return "Changing comment properties";
    case K::ReplacePages: return "Replacing pages";
    case K::FieldProps: return "Changing field properties";
    case K::BulkFieldProps: return "Changing several fields at once";
    case K::RedactPages: return "Redacting whole pages";
    case K::RedactSearch: return "Finding text to redact";
    case K::RedactProps: return "Changing how redaction marks look";
    case K::RedactApply: return "Applying redactions";
    case K::Print: return "Printing";
    case K::Revert: return "Reverting to the saved file";
    case K::OverwriteChanged: return "Saving over a file that changed on disk";
    case K::LinkProps: return "Changing link properties";
    case K::Extract: return "Extracting pages";
    case K::RotatePages: return "Rotating chosen pages";
    case K::RemoveHidden: return "Removing hidden information";
    case K::Sanitize: return "Sanitizing the document";
    case K::Recovery: return "Recovering documents";
    case K::SummarizeComments: return "Summarizing comments";
    case K::Sign: return "Signing the document";
    case K::Optimize: return "Optimizing the file";
    case K::DuplicateField: return "Duplicating a field";
    case K::FieldTable: return "Making a table of text fields";
    case K::AccessibilityOptions: return "The accessibility checker";
    case K::RecognizeText: return "Recognizing text";
    case K::JsConsole: return "The JavaScript console";
    case K::DocumentJs: return "Editing document JavaScript";
    case K::Preferences: return "The Preferences window";
    case K::CompareFiles: return "Comparing documents";
    case K::ActionWizard: return "The action wizard";
    case K::PdfA: return "Converting to PDF/A";
    case K::CreateStamp: return "Making a custom stamp";
    case K::AltText: return "Setting alternate text";
    case K::AuditSpace: return "Auditing space usage";
    case K::CertificateViewer: return "Viewing certificates";
    case K::ReplaceValues: return "Replacing filled-in values";
    }
    // Reached only by a kind without a case. The switch has no default, so a compiler that checks
    // enum switches can point out a kind added without a phrase.
    return "This dialog";
}

}  // namespace quorvant_ui::dialogs
