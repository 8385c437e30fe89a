#pragma once
// The page dialogs' number fields, for other bodies that ask for pages the same way.

#include <cstdint>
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

}  // namespace quorvant_ui::dialogs::parts
