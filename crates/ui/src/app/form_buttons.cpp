// What the application does for a pushed form button beyond the page: its script, which stands
// in until the script host is wired (the user is told plainly instead of the click passing
// without a word), and the picker of its image.

#include "quorvant_ui/app/image_pickers.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

namespace quorvant_ui::app {

void QuorvantApp::run_button_script(DocId doc, const std::string& button, const std::string&) {
    (void)doc;
    // A script reads the fields as they stand: what is being typed goes in first.
    if (!commit_form_typing()) return;
    notify_fmt("{name}: running button scripts isn't available yet", {{"name", button}});
}

void QuorvantApp::choose_field_image(const std::string& button) {
    app::choose_field_image(*this, button);
}

}  // namespace quorvant_ui::app
