// What the application does for a pushed form button beyond the page: its script and the picker
// of its image. Both stand in until the script host and the button-image picker are wired: the
// user is told plainly instead of the click passing without a word.

#include "quorvant_ui/app/quorvant_app.hpp"

namespace quorvant_ui::app {

void QuorvantApp::run_button_script(DocId doc, const std::string& button, const std::string&) {
    (void)doc;
    // A script reads the fields as they stand: what is being typed goes in first.
    if (!commit_form_typing()) return;
    notify_fmt("{name}: running button scripts isn't available yet", {{"name", button}});
}

void QuorvantApp::choose_field_image(const std::string&) {
    notify_tr("Choosing a button image isn't available yet");
}

}  // namespace quorvant_ui::app
