#pragma once
// The Space Audit tab of the Document Properties dialog.

namespace quorvant_engine::document {
struct Document;
}  // namespace quorvant_engine::document

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_ui::app {
class QuorvantApp;
}  // namespace quorvant_ui::app

namespace quorvant_ui::dialogs {

// Draws the audit table of `doc` as it stands, measured on a worker while the tab is shown:
// nothing until the worker answers (past the notice delay, a line, the progress and a button
// that stops it), and a line with "Measure again" once the user stopped it. Main thread only.
void space_audit_tab(quorvant_toolkit::Ui& ui, app::QuorvantApp& app,
                     const quorvant_engine::document::Document& doc);

}  // namespace quorvant_ui::dialogs
