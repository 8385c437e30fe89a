#pragma once
// The keyboard handler of the document view.

#include "quorvant_ui/canvas/scroll_speed.hpp"

namespace quorvant_toolkit {
class Context;
}

namespace quorvant_ui::canvas {
struct DocView;
}

namespace quorvant_ui::canvas::navigation {

// Reads this frame's keys for the active tab: find, rotation, zoom, fit, history, page and
// scroll keys. Command chords are consumed from the input; plain keys are only counted and
// stay in it; each entry acts at most once per frame. Call at most once per frame, and only
// when the document area takes input.
void shortcuts(DocView& view, quorvant_toolkit::Context& ctx, scroll_speed::ScrollSpeed speed);

}  // namespace quorvant_ui::canvas::navigation
