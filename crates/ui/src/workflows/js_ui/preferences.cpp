// The Preferences page and its dialog frame.

#include "quorvant_ui/workflows/js_ui.hpp"

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/theme/theme.hpp"

namespace quorvant_ui::workflows::js_ui {

// The rows are built by setting_rows on the first call and kept until the program ends. Callers
// share one object through the reference, so a row replaced through it stays replaced for later
// callers.
PreferenceRows& preference_rows() {
    static PreferenceRows rows = setting_rows();
    return rows;
}

void preferences_body(quorvant_toolkit::Ui&, app::QuorvantApp&, const theme::Tokens&) {}

bool preferences_dialog(quorvant_toolkit::Ui&, app::QuorvantApp&) { return false; }

bool picker_text_is_drawable(quorvant_toolkit::Context&, std::string_view) { return true; }

void apply_reading_colors(app::QuorvantApp&) {}

}  // namespace quorvant_ui::workflows::js_ui
