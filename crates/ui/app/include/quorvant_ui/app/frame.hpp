#pragma once
// The central area, and what is drawn over the window: the progress notice of a running job.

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

// While a job keeps the progress record: the progress notice, centred 28 points above the
// bottom of the window, with the job's title, an animated bar and, when the job can be
// cancelled, a Cancel button (which cancels the optimize job). Asks for the next frame within
// 33 ms while shown.
void show_progress(quorvant_toolkit::Context& ctx, QuorvantApp& app);

// The rows of the files the open worker holds (name, "Opening…", progress, Cancel); a Cancel
// ends that open alone.
void show_opening_rows(quorvant_toolkit::Context& ctx, QuorvantApp& app);

// The notice's height in the last frame that showed it (0 when none did), and the fraction its
// bar showed then.
float progress_height(quorvant_toolkit::Context& ctx);
float progress_shown(quorvant_toolkit::Context& ctx);

}  // namespace quorvant_ui::app::frame
