#include "quorvant_ui/state/dialog.hpp"

#include <utility>

namespace quorvant_ui::state {
namespace {

constexpr std::array<std::string_view, kDialogKinds> kNames{
    "WordCount", "CreateImages", "Properties", "About", "Shortcuts", "Split", "NumberPages",
    "Protect", "PageBoxes", "Marks", "Export", "Signature", "CommentProps", "ReplacePages",
    "FieldProps", "BulkFieldProps", "RedactPages", "RedactSearch", "RedactProps", "RedactApply",
    "Print", "Revert", "OverwriteChanged", "LinkProps", "Extract", "RotatePages", "RemoveHidden",
    "Sanitize", "Recovery", "SummarizeComments", "Sign", "Optimize", "DuplicateField",
    "FieldTable", "AccessibilityOptions", "RecognizeText", "JsConsole", "DocumentJs",
    "Preferences", "CompareFiles", "ActionWizard", "PdfA", "CreateStamp", "AltText", "AuditSpace",
    "CertificateViewer", "ReplaceValues",
};
static_assert(std::to_underlying(DialogKind::ReplaceValues) + 1 == kDialogKinds);

constexpr std::array<std::string_view, 7> kTabs{"Description", "InitialView", "Security", "Fonts",
                                                "Custom",      "Advanced",    "SpaceAudit"};
constexpr std::array<std::string_view, 3> kMarks{"HeaderFooter", "Watermark", "Background"};
constexpr std::array<std::string_view, 3> kExports{"Image", "Text", "AllImages"};

template <std::size_t N>
std::string_view name_in(const std::array<std::string_view, N>& names, std::uint8_t i) {
    return i < N ? names[i] : std::string_view("?");
}

}  // namespace

std::string_view kind_name(DialogKind kind) {
    return name_in(kNames, std::to_underlying(kind));
}

std::string debug_text(const Dialog& d) {
    std::string text(kind_name(d.kind));
    std::string_view arg;
    switch (d.kind) {
    case DialogKind::Properties: arg = name_in(kTabs, d.argument); break;
    case DialogKind::Marks: arg = name_in(kMarks, d.argument); break;
    case DialogKind::Export: arg = name_in(kExports, d.argument); break;
    default: return text;
    }
    text += '(';
    text += arg;
    text += ')';
    return text;
}

}  // namespace quorvant_ui::state
