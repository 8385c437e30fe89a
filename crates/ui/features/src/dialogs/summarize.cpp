// The "Summarize Options" dialog: the layout and the sort order of the summary it asks for.

#include "quorvant_ui/dialogs/summarize.hpp"

#include "quorvant_ui/widgets/prompt_parts.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/dialogs/dialog_parts.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/widgets/widgets.hpp"
#include "quorvant_ui/workflows/preference_rows.hpp"

#include <morvo_ui/combo.hpp>

#include <array>

namespace quorvant_ui::dialogs {
namespace {

namespace qt = quorvant_toolkit;

// The position in this list is the number kept in summary_sort: 0 is Page, 3 is Type. Reordering
// the labels would give stored choices another meaning. The texts are also the keys handed to
// i18n::t.
constexpr std::array<std::string_view, 4> kSortLabels{"Page", "Author", "Date", "Type"};
constexpr std::string_view kSortSalt = "summary-sort";

}  // namespace

// Gives the untranslated label. A number beyond the list, such as 9, falls back to "Page" instead
// of reading past the end.
std::string_view summary_sort_label(std::uint8_t order) {
    return order < kSortLabels.size() ? kSortLabels[order] : kSortLabels[0];
}

void dialog_summarize_comments(qt::Ui& ui, SummarizeOptions& options, Pending& pending) {
    parts::title(ui, i18n::t("Summarize Options"), 18);
    ui.add_space(8);
    ui.label(i18n::t("Choose a layout:"));
    // The only layout: shown chosen, and a click on it changes nothing.
    (void)widgets::radio(ui, true, i18n::t("Comments only"));
    ui.add_space(6);
    ui.horizontal([&](qt::Ui& row) {
        const std::string_view caption = i18n::t("Sort comments by:");
        row.label(caption);
        // Only the shown choice is corrected when the stored number is out of range; summary_sort
        // itself keeps its value until an entry is picked.
        const std::uint8_t current =
            options.summary_sort < kSortLabels.size() ? options.summary_sort : 0;
        const qt::Response r =
            morvo_ui::combo::ComboBox::with(kSortSalt, "")
                .selected_text(i18n::t(summary_sort_label(current)))
                .show_ui(row,
                         [&](qt::Ui& list) {
                             for (std::uint8_t i = 0; i < kSortLabels.size(); ++i) {
                                 if (!workflows::js_ui::choice_entry(list, i18n::t(kSortLabels[i]),
                                                                     i == current)) {
                                     continue;
                                 }
                                 // The choice goes straight into the caller's options, so a sort
                                 // order picked before Cancel stays picked.
                                 options.summary_sort = i;
                                 // Needs the same Ui and salt the combo box was shown with,
                                 // otherwise another popup would be addressed.
                                 workflows::js_ui::close_choices(row, kSortSalt);
                             }
                         })
                .response;
        workflows::js_ui::labelled_by(row, r, caption);
    });
    ui.add_space(12);
    parts::buttons(ui, [&](qt::Ui& row) {
        if (widgets::pill_button_marked(row, i18n::t("Create PDF Comment Summary"), true, false)
                .clicked()) {
            // The summary is only requested here, through the flag beside the close flag; Cancel
            // raises the close flag alone.
            pending.summarize = true;
            pending.close = true;
        }
        if (widgets::pill_button_marked(row, i18n::t("Cancel"), false, false).clicked()) {
            pending.close = true;
        }
    });
}

std::string summary_stem(std::string_view path) {
    std::string_view name = path;
    // The directory goes first, so a dot in a folder name cannot be taken for the extension:
    // "a.b/notes" gives "notes".
    if (auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    // Only the last extension is cut, and a leading dot is part of the name: "report.final.pdf"
    // gives "report.final", ".draft" stays ".draft". A path ending in a slash gives an empty stem.
    if (auto dot = name.rfind('.'); dot != std::string_view::npos && dot != 0) {
        name = name.substr(0, dot);
    }
    // Converted last, because a path may hold bytes that are not valid UTF-8.
    return quorvant_core::utf8::lossy(name);
}

}  // namespace quorvant_ui::dialogs
