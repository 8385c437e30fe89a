#pragma once
// The page dialogs' number fields and combo boxes, for other bodies that ask the same way.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_ui::dialogs::parts {

// A whole-number drag field within lo … hi, named `label` for accessibility; true when the
// value changed.
bool number_field(quorvant_toolkit::Ui& ui, std::string_view salt, std::string_view label,
                  std::uint64_t& value, std::uint64_t lo, std::uint64_t hi);
// "{from field} to {to field} of {n}": both fields within 1 … n, the first named `label`.
void range_fields(quorvant_toolkit::Ui& row, std::string_view label, std::uint64_t& from,
                  std::uint64_t& to, std::uint64_t n);
// A combo box named `label` showing `closed`, listing `items` (English texts, translated unless
// `translate` is off) with `current` marked, `width` wide or the combo box's own width; the
// index chosen this frame, if any. A `hover` text (translated) shows as the box's tooltip.
std::optional<std::size_t> combo(quorvant_toolkit::Ui& ui, std::string_view salt,
                                 std::string_view label, std::string_view closed,
                                 std::span<const std::string_view> items,
                                 std::optional<std::size_t> current, std::optional<float> width,
                                 bool translate, std::string_view hover = {});
// The footer of a body that draws its own buttons: the primary pill `primary` (translated),
// enabled while `enabled`, at the right edge and "Cancel" to its left; true when the primary was
// clicked, false for Cancel, none otherwise.
std::optional<bool> own_buttons(quorvant_toolkit::Ui& ui, std::string_view primary, bool enabled);
// The width of a two-column grid's label column: its widest label, translated.
float label_column(quorvant_toolkit::Ui& ui, std::span<const std::string_view> english);
// One row of such a grid: the translated label (none when empty) in a cell `label_width` wide,
// level with the control beside it, 12 across, `value` drawn top-down, and 8 below the row.
void grid_row(quorvant_toolkit::Ui& ui, std::string_view salt, std::string_view english,
              float label_width, const std::function<void(quorvant_toolkit::Ui&)>& value);

}  // namespace quorvant_ui::dialogs::parts
