// What the application does for a pushed form button beyond the page: the picker of its image,
// which stands in until the button-image picker is wired: the user is told plainly instead of
// the click passing without a word. Its script runs in workflows/js_ui/script_output.cpp.

#include "quorvant_ui/app/quorvant_app.hpp"

namespace quorvant_ui::app {

void QuorvantApp::choose_field_image(const std::string&) {
    notify_tr("Choosing a button image isn't available yet");
}

}  // namespace quorvant_ui::app
