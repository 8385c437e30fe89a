// What the application does for a pushed form button beyond the page: the picker of its image.
// Its script runs in workflows/js_ui/script_output.cpp.

#include "quorvant_ui/app/image_pickers.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

namespace quorvant_ui::app {

void QuorvantApp::choose_field_image(const std::string& button) {
    app::choose_field_image(*this, button);
}

}  // namespace quorvant_ui::app
