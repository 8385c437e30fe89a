#pragma once
// Parts of the frame that are drawn over the window: the optimize job's progress notice.

namespace quorvant_toolkit {
class Context;
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_ui::app {
class QuorvantApp;
}  // namespace quorvant_ui::app

namespace quorvant_ui::app::frame {

// The central area of the normal layout: the all-tools overview, a comparison, the active
// document, the combine view or the home screen, the first that applies.
void central_area(quorvant_toolkit::Ui& ui, QuorvantApp& app);
// The full-screen layout's central area (with an active tab): the comparison or the document.
void document_or_comparison(quorvant_toolkit::Ui& ui, QuorvantApp& app);

// While the optimize job keeps a progress record: a notice centred 28 points above the bottom
// of the window with its text, an animated bar and a cancel button (which cancels the job).
// Asks for the next frame within 33 ms while shown.
void show_progress(quorvant_toolkit::Context& ctx, QuorvantApp& app);

// The notice's height in the last frame that showed it (0 when none did), and the fraction its
// bar showed then.
float progress_height(quorvant_toolkit::Context& ctx);
float progress_shown(quorvant_toolkit::Context& ctx);

}  // namespace quorvant_ui::app::frame
