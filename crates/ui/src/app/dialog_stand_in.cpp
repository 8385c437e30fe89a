// The dialog host's stand-in: every modal state ends as cancelled in the frame it appears, and
// the toast says which part isn't available yet.

#include "dialog_stand_in.hpp"

#include "quorvant_core/log.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include <utility>

namespace quorvant_ui::app {
namespace {

constexpr const char* kTarget = "quorvant_ui::app::dialogs";
constexpr std::string_view kUnavailable = "{what} isn't available yet";

// Callers pass a capitalized phrase that can start the sentence: "Splitting the document" gives
// "Splitting the document isn't available yet", in the log and in the toast alike.
void unavailable(QuorvantApp& app, std::string_view what) {
    QV_LOG_INFO(kTarget, "{} isn't available yet", what);
    app.notify_fmt(kUnavailable, {{"what", what}});
}

}  // namespace

// The kind decides the phrase, and for marks and exports the sub-kind decides it too. Each result
// views a string literal, so it stays valid after the dialog it was made for is gone.
std::string_view dialog_subject(const Dialog& d) {
    namespace dk = dialog_kind;
    const std::string_view k = d.kind;
    if (k == dk::kMarks) {
        // HeaderFooter leaves the switch for the return below it, which also catches a sub_kind
        // outside the enumeration. With no default label, a compiler can warn when a new MarkKind
        // isn't handled here.
        switch (static_cast<MarkKind>(d.sub_kind)) {
        case MarkKind::Watermark: return "Adding watermarks";
        case MarkKind::Background: return "Adding backgrounds";
        case MarkKind::HeaderFooter: break;
        }
        return "Adding headers and footers";
    }
    if (k == dk::kExport) {
        // Built like the marks: Image and any unlisted value share the phrase about exporting
        // pages as images.
        switch (static_cast<ExportKind>(d.sub_kind)) {
        case ExportKind::Text: return "Exporting text";
        case ExportKind::AllImages: return "Exporting the document's images";
        case ExportKind::Image: break;
        }
        return "Exporting pages as images";
    }
    static constexpr std::pair<std::string_view, std::string_view> kSubjects[] = {
        {dk::kWordCount, "Counting words"},
        {dk::kCreateImages, "Creating a PDF from images"},
        {dk::kProperties, "Showing the document's properties"},
        {dk::kAbout, "The About window"},
        {dk::kShortcuts, "The list of keyboard shortcuts"},
        {dk::kSplit, "Splitting the document"},
        {dk::kNumberPages, "Numbering pages"},
        {dk::kProtect, "Protecting with a password"},
        {dk::kPageBoxes, "Changing page boxes"},
        {dk::kSignature, "Making a signature"},
        {dk::kRedactPages, "Redacting whole pages"},
        {dk::kRedactSearch, "Finding text to redact"},
        {dk::kRedactProps, "Changing how redaction marks look"},
        {dk::kRedactApply, "Applying redactions"},
        {dk::kRevert, "Reverting to the saved file"},
        {dk::kRotatePages, "Rotating chosen pages"},
        {dk::kSanitize, "Sanitizing the document"},
        {dk::kSummarizeComments, "Summarizing comments"},
        {dk::kOptimize, "Optimizing the file"},
        {dk::kAccessibilityOptions, "The accessibility checker"},
        {dk::kRecognizeText, "Recognizing text"},
        {dk::kJsConsole, "The JavaScript console"},
        {dk::kDocumentJs, "Editing document JavaScript"},
        {dk::kPreferences, "The Preferences window"},
        {dk::kCompareFiles, "Comparing documents"},
        {dk::kActionWizard, "The action wizard"},
        {dk::kPdfA, "Converting to PDF/A"},
        {kOverwriteChangedDialog, "Saving over a file that changed on disk"},
    };
    // The first row whose kind matches wins. The marks and export kinds have returned by now, so
    // they need no row here.
    for (const auto& [kind, subject] : kSubjects) {
        if (kind == k) return subject;
    }
    // A kind without a row still gets a whole sentence: "This dialog isn't available yet".
    return "This dialog";
}

// The blocks are separate tests, not a chain, so several states set in one frame all end in that
// frame, and each shows its own toast. In each block the state is let go before its toast is
// raised.
void let_go_undrawn_prompts(quorvant_toolkit::Ui& ui, QuorvantApp& app) {
    if (app.dialog) {
        // The exchange empties app.dialog at once and leaves a local copy, which the rest of the
        // block still needs for its kind and sub-kind.
        const Dialog d = *std::exchange(app.dialog, std::nullopt);
        // The save that waited for the answer is not made.
        if (d.kind == kOverwriteChangedDialog) app.pending_overwrite.reset();
        unavailable(app, dialog_subject(d));
    }
    if (app.close_request) {
        // Nothing closes: the unsaved work stays open until it is saved.
        app.resolve_close(&ui.ctx(), CloseAnswer::Cancel);
        unavailable(app, "Asking about unsaved changes");
    }
    if (app.password_prompt) {
        // The name is copied out first because the toast needs it after submit_password, when the
        // prompt it belongs to may be gone.
        const std::string name = app.password_prompt->name;
        app.submit_password(std::nullopt);
        // This pair replaces unavailable() because the toast names the document while the log line
        // leaves the name out.
        QV_LOG_INFO(kTarget, "entering a document's password isn't available yet");
        app.notify_fmt("{name} needs a password, and entering one isn't available yet",
                       {{"name", name}});
    }
    if (app.unlock_prompt) {
        app.submit_unlock(std::nullopt);
        unavailable(app, "Entering the permissions password");
    }
    if (app.address_prompt) {
        // This prompt is simply dropped, with no call that takes an answer, so nothing is done
        // here with the address it held.
        app.address_prompt.reset();
        unavailable(app, "Opening web and email links from documents");
    }
    if (app.linked_pdf_prompt) {
        // False is the refusal: the pending link is settled without being followed.
        app.resolve_pending_remote_link(false);
        unavailable(app, "Following links into other PDF files");
    }
}

}  // namespace quorvant_ui::app
