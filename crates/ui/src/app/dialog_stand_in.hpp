#pragma once
// What stands in for the dialog host until it is built: no dialog or prompt has a body that
// draws, so a modal state is let go in the frame it appears, the way its own Cancel would end
// it, and the toast says what isn't available yet. A prompt nobody can see or answer would
// otherwise hold every click and key of the window.

#include <string_view>

namespace quorvant_toolkit {
class Ui;
}

namespace quorvant_ui::app {

class QuorvantApp;
struct Dialog;

// What a dialog kind does, as the subject of "{what} isn't available yet".
std::string_view dialog_subject(const Dialog& dialog);

// Ends every modal state of `app` that is set (the dialog, the save, password, permissions
// password, web address and linked-PDF prompts), each as cancelled, with its toast.
void let_go_undrawn_prompts(quorvant_toolkit::Ui& ui, QuorvantApp& app);

}  // namespace quorvant_ui::app
