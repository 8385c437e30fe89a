// The page dialogs' drafts: the pages an Extract draft names.

#include "quorvant_ui/dialogs/page_drafts.hpp"

#include "quorvant_print/range.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

#include <algorithm>

namespace quorvant_ui::dialogs {

// Turns the draft's page text into the list of page indices to extract, or a message to show
// instead. Blank text falls back to `starting`, sorted ascending; typed text goes through the
// range parser and keeps its order. Both paths drop duplicates, and success never carries an empty
// list.
quorvant_core::Result<std::vector<std::uint64_t>, std::string> ExtractDraft::pages_to_extract(
    std::uint64_t page_count, const std::vector<std::uint64_t>& starting) const {
    // Empty text counts as blank too, since all_of holds for no characters.
    const bool blank = std::all_of(pages.begin(), pages.end(), [](char c) {
        return c == ' ' || (c >= '\t' && c <= '\r');
    });
    std::vector<std::uint64_t> out;
    if (blank) {
        for (std::uint64_t p : starting) {
            // Indices are zero-based, so page_count itself is already out of range and is dropped
            // silently.
            if (p < page_count) out.push_back(p);
        }
        // unique removes only adjacent repeats, so the sort must come first: with 5 pages, {3, 1,
        // 3, 9} ends as {1, 3}.
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    } else {
        auto parsed = quorvant_print::range::select_pages(page_count, pages, {},
                                                          quorvant_print::range::Subset::All, false);
        if (!parsed) {
            if (parsed.error().kind == quorvant_print::PrintError::Kind::NoPages) {
                return std::unexpected(std::string(i18n::t("No pages selected")));
            }
            return std::unexpected(parsed.error().message());
        }
        // In the order typed, each page once: "5-3, 3" takes pages 5, 4 and 3.
        out.reserve(parsed->size());
        // One flag per page; the unchecked indexing below relies on select_pages yielding only
        // values under page_count.
        std::vector<bool> taken(page_count, false);
        for (std::uint64_t p : *parsed) {
            if (!taken[p]) {
                taken[p] = true;
                out.push_back(p);
            }
        }
    }
    // Reached with nothing when `starting` is empty or wholly out of range.
    if (out.empty()) return std::unexpected(std::string(i18n::t("No pages selected")));
    return out;
}

}  // namespace quorvant_ui::dialogs
