#pragma once
// The preferences the Preferences page edits in place, as the application holds them. The
// application owns one (a base of it, so the fields keep their names); the page reaches it
// through services::Preferences, and the settings store saves the fields with the others.

#include "quorvant_render/reading.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/scroll_speed.hpp"
#include "quorvant_ui/persist/units.hpp"
#include "quorvant_ui/platform/motion.hpp"
#include "quorvant_ui/state/theme_choice.hpp"
#include "quorvant_ui/state/workspace.hpp"

#include <optional>
#include <string>

namespace quorvant_ui::workflows::js_ui {

struct PreferencesState {
    std::string language = "auto";
    // The appearance chosen; the page shows it and changes it through the theme commands.
    state::Theme theme = state::Theme::System;
    canvas::scroll_speed::ScrollSpeed scroll_speed = canvas::scroll_speed::ScrollSpeed::Normal;
    platform::motion::AnimationEffects animation_effects = platform::motion::AnimationEffects::System;
    bool system_title_bar = false;
    bool reopen_last_session = false;
    bool restore_last_view = true;
    bool reload_changed_files = true;
    bool show_secured_notice = true;
    bool always_default_view = false;
    bool flatten_fill_sign = false;
    state::Mode default_mode = state::Mode::AllTools;
    // The reading colours every document is drawn with; none: off.
    std::optional<quorvant_render::reading::ReadingParams> reading_colors;
    canvas::ViewDefaults view_defaults;
    // The interface size chosen; none: the system's own.
    std::optional<float> ui_scale;
    // Lengths shown to the user; start-up sets the system's unit before restoring.
    quorvant_ui::persist::units::Unit units = quorvant_ui::persist::units::Unit::Inches;
};

}  // namespace quorvant_ui::workflows::js_ui
