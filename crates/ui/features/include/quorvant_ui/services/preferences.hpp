#pragma once
// The preferences as a settings screen reaches them: the values the Preferences page edits in
// place, those it edits that another part keeps, what it only shows, and the one step an edit
// there asks of the application.

#include <cstdint>

namespace quorvant_engine::session {
class Session;
}
namespace quorvant_ui::panels::side_panels {
enum class ToolsSide : std::uint8_t;
}
namespace quorvant_ui::tools::comments {
struct CommentPrefs;
}
namespace quorvant_ui::workflows::js_ui {
struct PreferencesState;
}

namespace quorvant_ui::services {

class Preferences {
public:
    virtual ~Preferences() = default;
    // The page's own values (workflows/preferences_state.hpp), kept by the application.
    virtual workflows::js_ui::PreferencesState& values() = 0;
    // Kept by their owners: the Tools panel's side; the name on new comments and the hover
    // previews' switch; the session's date format, date language and JavaScript switch.
    virtual panels::side_panels::ToolsSide& tools_side() = 0;
    virtual tools::comments::CommentPrefs& comment_prefs() = 0;
    virtual quorvant_engine::session::Session& session() = 0;
    // Shown only: whether the window is drawn dark now, and the system's interface scale.
    virtual bool dark() const = 0;
    virtual float auto_scale() const = 0;
    // Gives every open document the reading colours of `values()`, redrawing each whose
    // colours really changed.
    virtual void apply_reading_colors() = 0;
};

}  // namespace quorvant_ui::services
