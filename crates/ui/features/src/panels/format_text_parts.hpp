#pragma once
// Pieces the two halves of the Format text panel share.

#include <cstdint>
#include <functional>
#include <string_view>

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/ui.hpp"

namespace quorvant_ui::panels::format_text_ui::parts {

// A selectable menu entry, marked when `selected`; whether it was chosen this frame.
bool choice(quorvant_toolkit::Ui& ui, std::string_view text, bool selected, std::uint64_t index);

// Takes a slot `size.x` wide and the row's whole height and draws `contents` in a `size` box
// centred in it vertically.
void cell(quorvant_toolkit::Ui& row, quorvant_toolkit::Vec2 size,
          const std::function<void(quorvant_toolkit::Ui&)>& contents);

// The height of a standard control inside `row`.
float control_height(const quorvant_toolkit::Ui& ui);

}  // namespace quorvant_ui::panels::format_text_ui::parts
