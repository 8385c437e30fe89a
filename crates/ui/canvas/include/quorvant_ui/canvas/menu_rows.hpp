#pragma once
// The rows the page and comment menus are made of: an entry that may be disabled, and a
// separator that the accessibility tree lists, so that a menu reads the same way on screen and
// to a test or a screen reader.

#include <string_view>

#include "quorvant_toolkit/response.hpp"
#include "quorvant_toolkit/ui.hpp"

namespace quorvant_ui::canvas::menu_rows {

// A menu entry; a disabled one is drawn dimmed and cannot be chosen. Choosing any entry closes
// the whole popup chain. Whether it was chosen in this frame.
bool entry(quorvant_toolkit::Ui& ui, std::string_view label, bool enabled = true,
           std::string_view shortcut = {});
void separator(quorvant_toolkit::Ui& ui);

}  // namespace quorvant_ui::canvas::menu_rows
