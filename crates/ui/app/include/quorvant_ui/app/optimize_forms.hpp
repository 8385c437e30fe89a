#pragma once
// The optimizer's and the space audit's screens as the application draws them: each handed the
// application's draft, audit and steps for it (app/space_audit_steps.cpp).

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_ui::dialogs {
struct Pending;
}  // namespace quorvant_ui::dialogs

namespace quorvant_ui::workflows::optimize_ui {
struct AuditFrame;
}  // namespace quorvant_ui::workflows::optimize_ui

namespace quorvant_ui::app {

class QuorvantApp;

// The frame the space audit's view is handed: the application's audit, the frame's time, the
// active document, the document jobs and the application's refresh.
workflows::optimize_ui::AuditFrame audit_frame(QuorvantApp& app);
// The PDF Optimizer dialog on the application's draft.
bool optimize_body(quorvant_toolkit::Ui& ui, QuorvantApp& app, dialogs::Pending& pending);
// The Space Audit dialog on the application's audit.
bool audit_body(quorvant_toolkit::Ui& ui, QuorvantApp& app, dialogs::Pending& pending);

}  // namespace quorvant_ui::app
