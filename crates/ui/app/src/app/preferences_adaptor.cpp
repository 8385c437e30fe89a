// The Preferences page's service over the application, and the application's step that gives
// the open documents new reading colours.

#include "preferences_adaptor.hpp"

#include "quorvant_engine/reading_colors.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

namespace quorvant_ui::app {

namespace adaptors {

workflows::js_ui::PreferencesState& AppPreferences::values() { return app_; }

panels::side_panels::ToolsSide& AppPreferences::tools_side() {
    return app_.side_panels.tools_side;
}

tools::comments::CommentPrefs& AppPreferences::comment_prefs() { return app_.comment_prefs; }

quorvant_engine::session::Session& AppPreferences::session() { return app_.session; }

bool AppPreferences::dark() const { return app_.dark; }

float AppPreferences::auto_scale() const { return app_.auto_scale; }

void AppPreferences::apply_reading_colors() { app_.apply_reading_colors(); }

}  // namespace adaptors

void QuorvantApp::apply_reading_colors() {
    for (auto& view : docs) {
        if (quorvant_engine::session::set_reading_colors(session, view.doc, reading_colors))
            view.invalidate_content();
    }
}

}  // namespace quorvant_ui::app
