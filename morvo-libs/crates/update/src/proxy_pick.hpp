#pragma once
// pick with the desktop settings tool named, so that tests can stand in for it.

#include "morvo_update/proxy.hpp"

#include <string>

namespace morvo_update::proxy::detail {

// The settings tool pick runs, and how long it may take.
inline constexpr const char* kSettingsTool = "/usr/bin/gsettings";
inline constexpr int kSettingsSeconds = 3;

std::optional<Proxy> pick_using(const std::string& settings_tool);

} // namespace morvo_update::proxy::detail
