#pragma once
// The calculation-order panel over the application: it draws with the application's tabs and
// Tools pane, and what the user chose there is run here.

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit
namespace quorvant_ui::app {
class QuorvantApp;
}  // namespace quorvant_ui::app

namespace quorvant_ui::tools::calc_order_ui {

// Draws the panel for the active tab, then runs what the user chose.
void panel(quorvant_toolkit::Ui& ui, app::QuorvantApp& app);

}  // namespace quorvant_ui::tools::calc_order_ui
