#pragma once
// The render of the page without the paragraph being edited, and the editor's text kept after
// its edit: the view's editor preview.

#include "quorvant_ui/canvas/preview.hpp"

namespace quorvant_ui::tools::edit_text_ui::background {

using TextBackground = canvas::preview::TextBackground;
using HeldPicture = canvas::preview::HeldPicture;

}  // namespace quorvant_ui::tools::edit_text_ui::background
