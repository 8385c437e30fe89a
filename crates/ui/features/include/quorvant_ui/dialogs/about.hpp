#pragma once
// The About dialog: the program, its contributors and the models credited with commits, in
// three tabs. The selected tab and the Contributors tab's view live in the toolkit's temporary
// memory, so they survive closing and reopening while the program runs.

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_ui::dialogs::about {

// Draws the dialog's body; true: the host draws its common footer.
bool body(quorvant_toolkit::Ui& ui);

}  // namespace quorvant_ui::dialogs::about
