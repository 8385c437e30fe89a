/*
 * Turns page counts, a page index or a ready page label into translated text for the organize
 * grid. Phrases that depend on a count go through i18n::trn with a one and a many form, the others
 * fill named placeholders in a translated pattern.
 */
#include "quorvant_ui/canvas/organize/labels.hpp"

#include "quorvant_ui/canvas/organize/organize_texts.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

namespace quorvant_ui::canvas::organize {

std::string status_label(std::uint64_t selected, std::uint64_t current, std::uint64_t page_count) {
    if (selected == 0) {
        // The index counts from 0 and the text from 1: current 4 in a document of 12 pages fills p
        // with "5" and n with "12".
        const std::string p = std::to_string(current + 1);
        const std::string n = std::to_string(page_count);
        return i18n::fmt(i18n::t(texts::kPageOf), {{"p", p}, {"n", n}});
    }
    return i18n::trn(selected, texts::kPagesSelectedOne, texts::kPagesSelectedMany);
}

std::string drag_label(std::uint64_t dragged) {
    return i18n::trn(dragged, texts::kDragOne, texts::kDragMany);
}

std::string cell_name(std::string_view label) {
    return i18n::fmt(i18n::t(texts::kCell), {{"label", label}});
}

std::string checkbox_label(std::string_view label) {
    return i18n::fmt(i18n::t(texts::kCheckbox), {{"label", label}});
}

std::string insert_before_label(std::string_view label) {
    return i18n::fmt(i18n::t(texts::kInsertBefore), {{"label", label}});
}

std::string insert_at_end_label() { return std::string(i18n::t(texts::kInsertAtEnd)); }

}  // namespace quorvant_ui::canvas::organize
