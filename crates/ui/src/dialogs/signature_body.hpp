#pragma once
// The body of the dialog that creates or changes the saved signature or initials.

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit
namespace quorvant_ui::app {
class QuorvantApp;
}  // namespace quorvant_ui::app

namespace quorvant_ui::dialogs {

struct Pending;

// Shows the signature pad on the application's draft and acts on it: the file dialog it asks
// for; Apply saves the mark, arms its placing tool and closes; Cancel closes. Draws its own
// buttons (false: no common footer).
bool signature_body(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, Pending& pending);

}  // namespace quorvant_ui::dialogs
