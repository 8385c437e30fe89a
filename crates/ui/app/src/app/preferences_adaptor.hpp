#pragma once
// The Preferences page's service over the application (app/preferences_adaptor.cpp): each member
// forwards to the application's own field or step. Held by the workbench's adaptors
// (app/workbench_adaptors.cpp).

#include "quorvant_ui/services/preferences.hpp"

namespace quorvant_ui::app {

class QuorvantApp;

namespace adaptors {

class AppPreferences final : public services::Preferences {
public:
    explicit AppPreferences(QuorvantApp& app) : app_(app) {}
    workflows::js_ui::PreferencesState& values() override;
    panels::side_panels::ToolsSide& tools_side() override;
    tools::comments::CommentPrefs& comment_prefs() override;
    quorvant_engine::session::Session& session() override;
    bool dark() const override;
    float auto_scale() const override;
    void apply_reading_colors() override;

private:
    QuorvantApp& app_;
};

}  // namespace adaptors

}  // namespace quorvant_ui::app
