#pragma once
// The style controls of the active comment tool, shown in the quick bar's column: keep the tool
// selected, its colour, its fill, its opacity and its line thickness. They change the tool's
// default style in the comment preferences; the caller decides what a picked colour does to
// the selected comment. Main thread only, inside the toolkit's frame.

#include "quorvant_ui/tools/comments/swatches.hpp"
#include "quorvant_ui/tools/comments/tools.hpp"

#include <optional>

namespace quorvant_toolkit {
class Ui;
} // namespace quorvant_toolkit

namespace quorvant_ui::tools::comments::menu {

// Which of the optional controls a tool shows, and the thinnest line its slider allows.
struct ToolControls {
    bool fill = false;
    bool thickness = false;
    double lowest_width = 0.5;
};
ToolControls controls_of(CommentTool tool);

// Draws the controls one below the other, 32 × 32 points each, and stores every change in the
// tool's style entry (none is added: without an entry the fallback style is shown and changes
// are dropped). Returns the main colour picked in this frame, whether or not it was stored.
std::optional<Colour> quick_bar_controls(quorvant_toolkit::Ui& ui, CommentTool tool,
                                         CommentPrefs& prefs);

} // namespace quorvant_ui::tools::comments::menu
