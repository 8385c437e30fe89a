// The page range chooser and the pages it selects.

#include "quorvant_ui/dialogs/page_range.hpp"

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/widgets/widgets.hpp"
#include "quorvant_ui/workflows/preference_rows.hpp"

#include <morvo_ui/combo.hpp>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace quorvant_ui::dialogs::marks_ui {
namespace {

namespace qt = quorvant_toolkit;
namespace js_ui = workflows::js_ui;
using PageParity = PageRange::PageParity;

// The combo box is built with this salt and close_choices is handed the same one, so both must use
// one value for a pick to close the list it was made in.
constexpr std::string_view kSubsetSalt = "page-range-subset";
constexpr std::array<std::pair<PageParity, std::string_view>, 3> kSubsets{{
    {PageParity::All, "All pages in range"},
    {PageParity::Even, "Even pages only"},
    {PageParity::Odd, "Odd pages only"},
}};

// Gives the English text, which the caller passes through i18n::t. A value with no row in the
// table reads as the first row, "All pages in range".
std::string_view subset_label(PageParity p) {
    for (const auto& [value, label] : kSubsets)
        if (value == p) return label;
    return kSubsets[0].second;
}

// A page number field held within 1 … last, named for assistive technologies.
void page_field(qt::Ui& row, std::uint64_t& page, std::uint64_t last, std::string_view name) {
    // Corrects the stored number itself, not just the shown one: a 10 left over from a longer
    // document becomes 3 when last is 3. The clamp needs last to be at least 1, which
    // PageRange::ui sees to.
    page = std::clamp<std::uint64_t>(page, 1, last);
    double value = static_cast<double>(page);
    const qt::Response r = row.drag_value(value, 0.25, 1, static_cast<double>(last), 1);
    if (qt::AccessNode* n = row.ctx().access().get_mut(r.id)) n->label = std::string(name);
    // The field keeps whole numbers within its limits; a value that is no number stays put.
    if (value >= 1) page = std::clamp<std::uint64_t>(static_cast<std::uint64_t>(value), 1, last);
}

}  // namespace

// Turns the one-based, inclusive range into ascending zero-based page indices. With from 2, to 7,
// the odd subset and 5 pages, the range is cut to 2 … 5, pages 3 and 5 match, and the result is 2,
// 4.
std::vector<std::uint64_t> PageRange::pages(std::uint64_t page_count) const {
    std::uint64_t first = 1, last = page_count;
    if (!all_pages) {
        first = std::max<std::uint64_t>(from, 1);
        last = std::min(to, page_count);
    }
    std::vector<std::uint64_t> out;
    // Covers a document without pages (last is 0, first is 1), a start past the end, and a
    // reversed range such as 5 to 3, which selects nothing rather than being swapped.
    if (last < first) return out;
    // The loop leaves by comparing with last before the increment, so even the largest 64-bit last
    // cannot make p wrap round and run on.
    for (std::uint64_t p = first;; ++p) {
        const bool keep = subset == PageParity::All || (subset == PageParity::Even && p % 2 == 0) ||
                          (subset == PageParity::Odd && p % 2 == 1);
        // Parity is judged on the one-based number the user sees; the index is made afterwards.
        // The subset applies to "All pages" too.
        if (keep) out.push_back(p - 1);
        if (p == last) break;
    }
    return out;
}

void PageRange::ui(qt::Ui& into, std::uint64_t page_count) {
    const std::uint64_t last = std::max<std::uint64_t>(page_count, 1);
    into.push_id("page-range", [&](qt::Ui& scope) {
        scope.horizontal([&](qt::Ui& row) {
            (void)widgets::radio_value(row, all_pages, true, i18n::t("All pages"));
            row.add_space(8);
            const std::string_view pages_from = i18n::t("Pages from");
            (void)widgets::radio_value(row, all_pages, false, pages_from);
            row.add_space(4);
            // Disabled fields are still drawn through page_field, so from and to are brought
            // within the document even while all pages are chosen.
            row.add_enabled_ui(!all_pages, [&](qt::Ui& fields) {
                page_field(fields, from, last, pages_from);
            });
            const std::string_view to_label = i18n::t("to");
            row.label(to_label);
            row.add_enabled_ui(!all_pages, [&](qt::Ui& fields) {
                page_field(fields, to, last, to_label);
            });
            row.add_space(12);
            const std::string_view caption = i18n::t("Subset");
            row.label(caption);
            const qt::Response r =
                morvo_ui::combo::ComboBox::with(kSubsetSalt, "")
                    .selected_text(i18n::t(subset_label(subset)))
                    .show_ui(row,
                             [&](qt::Ui& list) {
                                 for (const auto& [value, label] : kSubsets) {
                                     if (!js_ui::choice_entry(list, i18n::t(label), value == subset))
                                         continue;
                                     subset = value;
                                     js_ui::close_choices(row, kSubsetSalt);
                                 }
                             })
                    .response;
            js_ui::labelled_by(row, r, caption);
        });
    });
}

}  // namespace quorvant_ui::dialogs::marks_ui
