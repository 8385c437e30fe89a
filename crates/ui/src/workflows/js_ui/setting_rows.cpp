// The settings rows of the Preferences page. None is built yet: every slot is empty, and the
// page draws its plain control for each.

#include "quorvant_ui/workflows/js_ui.hpp"

namespace quorvant_ui::workflows::js_ui {

PreferenceRows setting_rows() { return {}; }

}  // namespace quorvant_ui::workflows::js_ui
