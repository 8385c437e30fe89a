#pragma once
// The pieces of the window the frame draws, each in its own file.

#include "quorvant_toolkit/geometry.hpp"

#include <cstddef>

namespace quorvant_toolkit {
class Ui;
}

namespace quorvant_ui::app {
class QuorvantApp;
}

namespace quorvant_ui::app::widgets {

// The page area of one tab, filling `ui`.
void document_area(quorvant_toolkit::Ui& ui, QuorvantApp& app, std::size_t tab);
// Over everything, in this order: the dialog and prompts, the progress overlay, the toast;
// then the frame's renders are collected and the control channel's frame ends.
void overlays(quorvant_toolkit::Ui& ui, QuorvantApp& app);
// The single transient message: stamped when first shown, gone 3.5 s later.
void toast(quorvant_toolkit::Ui& ui, QuorvantApp& app);
}  // namespace quorvant_ui::app::widgets
