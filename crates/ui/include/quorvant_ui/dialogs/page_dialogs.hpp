#pragma once
// The dialogs that act on pages of the active document: Number pages, Rotate pages, Replace
// pages, Extract pages and Split document. Each draws into its draft in the application and
// records its requests in the frame's `Pending`; the host's `finish_dialog` carries them out.

#include "quorvant_ui/dialogs/dialogs.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace quorvant_ui::dialogs {

// Each returns true when the host is to draw its shared footer below the body.
bool dialog_number_pages(quorvant_toolkit::Ui& ui, QuorvantApp& app, Pending& pending);
bool dialog_rotate_pages(quorvant_toolkit::Ui& ui, QuorvantApp& app, Pending& pending);
bool dialog_replace_pages(quorvant_toolkit::Ui& ui, QuorvantApp& app, Pending& pending);
bool dialog_extract_pages(quorvant_toolkit::Ui& ui, QuorvantApp& app, Pending& pending);
bool dialog_split(quorvant_toolkit::Ui& ui, QuorvantApp& app, Pending& pending);

// The Number pages preview of `count` pages (at least 1) numbered from `start` in `style`, each
// label after `prefix`: "L1", "L1, L2" or "L1, L2 … Ln".
std::string number_preview(std::string_view prefix, std::uint8_t style, std::uint32_t start,
                           std::uint64_t count);

}  // namespace quorvant_ui::dialogs
