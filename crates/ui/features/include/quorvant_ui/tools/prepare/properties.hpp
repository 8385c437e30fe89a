#pragma once
// The field properties panel: the body of the Field Properties dialog, drawn each frame over
// the application's field draft. It edits only the draft; the dialog host turns an accepted
// draft into one document edit. Main thread only, inside the toolkit's frame.

#include "quorvant_forms/types.hpp"
#include "quorvant_ui/tools/prepare/draft.hpp"

#include <cstdint>
#include <span>
#include <string_view>

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_ui::theme {
struct Tokens;
}  // namespace quorvant_ui::theme

namespace quorvant_ui::tools::prepare::properties {

using draft::FieldDraft;

// The panel's width in points, fixed.
inline constexpr float kWidth = 600;

// What the user asked for in one frame: OK (or Enter as the Name box lost focus), or Cancel.
struct Answer {
    bool accept = false;
    bool cancel = false;
};

// Draws the panel for `draft` once: title, tab strip, locked notice, the selected tab, the
// "Locked" toggle and the buttons.
Answer body(quorvant_toolkit::Ui& ui, FieldDraft& draft, const theme::Tokens& tokens);

// A toggle bound to the bit `bit` of `flags`, shown ticked while the bit is set, or while it is
// clear when `inverted`; `label` is already translated. Other bits are left alone.
void flag_box(quorvant_toolkit::Ui& ui, std::uint32_t& flags, std::uint32_t bit, bool inverted,
              std::string_view label);

// The "Alignment:" label and its combo box (Left, Center, Right) in the caller's row.
void alignment(quorvant_toolkit::Ui& ui, std::int64_t& quadding);

// The dialog title of a field kind, in English.
std::string_view title(quorvant_forms::FieldKind kind);
// The tabs offered for a field kind, in strip order.
std::span<const FieldTab> tabs(quorvant_forms::FieldKind kind);
// The English label of a tab.
std::string_view tab_label(FieldTab tab);
// Whether the tab contents are locked: the field was locked when opened and still is.
bool locked(const FieldDraft& draft);

// The tabs this part draws; the panel calls them inside its locked scope. `accept` is set by
// Enter in the Name box.
void general_tab(quorvant_toolkit::Ui& ui, FieldDraft& draft, bool& accept);
void appearance_tab(quorvant_toolkit::Ui& ui, FieldDraft& draft);
void position_tab(quorvant_toolkit::Ui& ui, FieldDraft& draft, const theme::Tokens& tokens);

// "Thin" (at most 1), "Medium" (at most 2) or "Thick" (larger, or no number), in English.
std::string_view thickness_label(double width);
// Sets the rotation to `degrees`; a quarter turn swaps width and height about the centre.
void rotate(FieldDraft& draft, std::int64_t degrees);

}  // namespace quorvant_ui::tools::prepare::properties
