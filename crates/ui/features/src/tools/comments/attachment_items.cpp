// The menu entries of the file a file-attachment comment carries. They only record what was
// chosen on the tab's view; the frame's requests save or open the file after drawing.

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <variant>

#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/menu_rows.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/tools/comments/menu.hpp"

namespace quorvant_ui::tools::comments::menu {

namespace {

namespace ins = quorvant_render::inspect;

constexpr std::uint8_t kSave = 0, kOpen = 1;

// Uses the root locale, so the result does not vary with the user's language: "Report.PDF" becomes
// "report.pdf".
std::string lower(std::string_view text) {
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    std::string out;
    s.toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

}  // namespace

// Looks the attachment up by page and annotation index. Without a match it draws nothing, not even
// the separator, so the menu does not start with a stray line.
void attachment_items(quorvant_toolkit::Ui& ui, canvas::DocView& view,
                      std::span<const ins::Attachment> attachments, std::uint64_t page,
                      std::uint64_t comment) {
    const ins::Attachment* found = nullptr;
    for (const ins::Attachment& a : attachments) {
        // Null for an attachment with another kind of source, which then cannot match by a chance
        // equality of numbers.
        const auto* src = std::get_if<ins::AttachmentSource::Annotation>(&a.source.value);
        if (src && src->page == page && src->index == comment) {
            found = &a;
            break;
        }
    }
    // From here on found points into the caller's span and is used in this call alone.
    if (!found) return;
    namespace rows = canvas::menu_rows;
    if (rows::entry(ui, i18n::t("Save attachment\u2026")))
        view.attachment_request = canvas::AttachmentRequest{page, comment, kSave};
    // The name is tested first, so for other file types the entry is not drawn at all.
    if (lower(found->name).ends_with(".pdf") && rows::entry(ui, i18n::t("Open in a new tab")))
        view.attachment_request = canvas::AttachmentRequest{page, comment, kOpen};
    rows::separator(ui);
}

}  // namespace quorvant_ui::tools::comments::menu
