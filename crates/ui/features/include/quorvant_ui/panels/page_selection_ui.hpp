#pragma once
// Typed page ranges ("1-3, 5; 9-7") read into a set of pages, and a set of pages written back
// in its shortest form.

#include "quorvant_core/result.hpp"
#include "quorvant_print/error.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_engine/doc_state.hpp"

namespace quorvant_toolkit {
class Context;
class Id;
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_ui::panels::page_selection_ui {

// The longest text read, in bytes, and the most pages all items of one text may name.
inline constexpr std::size_t kMaxTextBytes = 16384;
inline constexpr std::uint64_t kPageBudget = 1000000;

// The pages `text` names, 0-based, ascending, without repeats; or the first item that fails.
quorvant_core::Result<std::vector<std::uint64_t>, quorvant_print::error::PrintError> parse(
    std::string_view text, std::uint64_t page_count);

// The normal form of a sorted set of 0-based pages: runs of 1-based numbers ("1-3, 5, 7-8").
std::string formatted(std::span<const std::uint64_t> pages);

// One entry of the chooser's menu: its English text and the pages it picks (worked out only
// when it is chosen; none picks no page).
struct Choice {
    std::string_view english;
    std::function<std::vector<std::uint64_t>()> pages;
};

// The page-range chooser of one tab: the text shown and edited, the message of the last entry
// that could not be read, and the pages the text was last made from or applied as.
struct PageSelectionInput {
    std::string text;
    std::optional<std::string> error;
    std::set<std::uint64_t> pages;

    struct Shown {
        bool submitted = false;  // the field lost the keyboard this frame without Escape
        std::optional<std::vector<std::uint64_t>> picked;  // a menu entry chosen this frame
    };
    // Draws the row: the field `field` (placeholder: page `current_page` + 1), then the button
    // that opens the menu of `choices`. `escaped`: Escape was taken for the field this frame.
    Shown show(quorvant_toolkit::Ui& ui, quorvant_toolkit::Id field, std::uint64_t current_page,
               std::span<const Choice> choices, bool escaped);
};

// Whether the field drawn under identity `field` holds the keyboard; and makes it let go.
bool field_has_focus(quorvant_toolkit::Context& ctx, quorvant_toolkit::Id field);
void field_give_up_focus(quorvant_toolkit::Context& ctx, quorvant_toolkit::Id field);

// The chooser of document `doc`, kept for the run.
PageSelectionInput& page_range(quorvant_toolkit::Context& ctx, quorvant_engine::doc_state::DocId doc);

}  // namespace quorvant_ui::panels::page_selection_ui
