#pragma once
// Members of the application whose owners are not built yet. Each is the smallest value the
// frame needs to carry it; its owner gives it its contents and replaces the frame's stub calls.

#include "quorvant_engine/commands.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_render/inspect.hpp"
#include "quorvant_ui/persist/recovery.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_ui::app {

// A place in a linked PDF to show once it is open (the linked-PDF prompt).
using RemoteDestination = quorvant_render::inspect::RemoteDestination;

// The crash-recovery snapshot an open restores.
using RecoveryMeta = persist::recovery::RecoveryMeta;

// The one open dialog: its kind and, for the kinds that have pages of their own (properties,
// marks, export), which page. The dialog host names the kinds.
struct Dialog {
    std::string kind;
    std::uint8_t sub_kind = 0;

    // Whether the sub-kind tells two dialogs of this kind apart.
    bool sub_kind_counts() const {
        return kind == "properties" || kind == "marks" || kind == "export";
    }
    // The dialog for making a saved signature, on its image or photo page.
    static constexpr std::uint8_t kSignatureImagePage = 1;
    static constexpr std::uint8_t kSignaturePhotoPage = 2;
};

// The prompt for the password that removes a document's restrictions (the dialog host).
struct UnlockPrompt {
    std::string name;
    std::string typed;                   // never logged or shown
    std::optional<std::string> error;    // "Incorrect password. Try again." after a wrong one
    quorvant_engine::doc_state::DocId doc;
    std::optional<std::string_view> command;  // a registry command id to run once unlocked
};

// The dialog kinds the command handlers open, and the pages of the kinds that have them.
namespace dialog_kind {
inline constexpr std::string_view kWordCount = "word_count", kCreateImages = "create_images",
    kProperties = "properties", kAbout = "about", kShortcuts = "shortcuts", kSplit = "split",
    kNumberPages = "number_pages", kProtect = "protect", kPageBoxes = "page_boxes",
    kMarks = "marks", kExport = "export", kSignature = "signature", kRedactPages = "redact_pages",
    kRedactSearch = "redact_search", kRedactProps = "redact_props", kRedactApply = "redact_apply",
    kRevert = "revert", kRotatePages = "rotate_pages", kSanitize = "sanitize",
    kSummarizeComments = "summarize_comments", kOptimize = "optimize",
    kAccessibilityOptions = "accessibility_options", kRecognizeText = "recognize_text",
    kJsConsole = "js_console", kDocumentJs = "document_js", kPreferences = "preferences",
    kCompareFiles = "compare_files", kActionWizard = "action_wizard", kPdfA = "pdfa";
}  // namespace dialog_kind
enum class PropsTab : std::uint8_t {
    Description, InitialView, Security, Fonts, Custom, Advanced, SpaceAudit
};
enum class ExportKind : std::uint8_t { Image, Text, AllImages };
// The page marks: 0 header and footer, 1 watermark, 2 background.
using MarkKind = quorvant_engine::commands::MarkKind;

// The dialogs' drafts the commands preset; each dialog owns the rest of its draft.
struct RotateDraft {
    std::uint64_t page_count = 1;
    bool selected = false;
};
struct NumberDraft {
    std::uint64_t first = 1, last = 1;  // one-based
    std::string prefix;
    std::uint32_t start = 1;
    std::uint8_t style = 0;
};
struct MarksDraft {
    MarkKind kind = MarkKind::HeaderFooter;
    bool update = false;
    // Left, centre and right header, then left, centre and right footer.
    std::array<std::string, 6> texts;
    std::uint8_t text_setting = 0;  // 5 for a Bates number
    std::uint8_t page = 0;          // the dialog's page, back to the first on every opening
};
struct RedactPagesDraft {
    std::uint64_t first = 1;  // one-based
    std::uint64_t count = 1;
    bool flag = false;
};
struct RedactSearchDraft {
    std::string query;
};
// The look of redaction marks.
struct RedactPrefs {
    std::array<double, 3> fill{0, 0, 0};
    std::string overlay;
    friend bool operator==(const RedactPrefs&, const RedactPrefs&) = default;
};
struct ProtectDraft {
    std::string open_password, permissions_password;
};
struct ActionWizardDraft {
    std::optional<std::string> pending_action;
    std::optional<std::string> selected;
    std::string script_draft;
};
// A saved signature or initials, and the signature dialog's draft.
struct SavedSig {
    std::string text;
    bool initials = false;
};
struct SigDraft {
    bool initials = false;
    std::string text;

    // A new draft prefilled from the author's name (its initials for initials).
    static SigDraft make(bool initials, std::string_view author);
    static SigDraft from_saved(const SavedSig& saved);
};
// One tool's comment style.
struct CommentStyle {
    std::uint8_t tool = 0;
    std::optional<std::array<double, 3>> fill;
    std::array<double, 3> colour{1, 0.82, 0};
    double opacity = 1;
    double width = 1;
};
// Two tabs being compared, and whether the compare view is on.
struct Comparison {
    std::uint64_t left = 0, right = 0;  // document ids
    bool view_on = false;
};
// A running job's progress, shown in the progress notice while it exists: the job's title,
// the share done (nominally 0…1) and whether its notice offers Cancel.
struct ProgressRecord {
    std::string title;
    float fraction = 0;
    bool cancellable = false;
};

// The preferences a start-up restores that the frame itself never reads.
struct StoredPreferences {
    std::optional<std::string> json;
};

}  // namespace quorvant_ui::app
