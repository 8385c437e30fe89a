#pragma once
// The measurement panel over the application: drawn with its tabs, active tool and units, and
// the CSV export it asks for, which writes the file the user chooses.

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit
namespace quorvant_ui::app {
class QuorvantApp;
}  // namespace quorvant_ui::app
namespace quorvant_ui::theme {
struct Tokens;
}  // namespace quorvant_ui::theme

namespace quorvant_ui::tools::measure_ui {

// The panel for the active tab over the application's tabs, active tool and units, with its
// requests performed, the export among them.
void panel_body(quorvant_toolkit::Ui& ui, app::QuorvantApp& app);
// The measuring tool's panel in the Tools pane: the tools, the scale and the units.
void panel(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, const theme::Tokens& tokens);

// Writes the active tab's measurements to a CSV file the user chooses; returns at once.
void export_csv(app::QuorvantApp& app);

}  // namespace quorvant_ui::tools::measure_ui
