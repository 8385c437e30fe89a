#pragma once
// Whether a command does its work today. The answer comes from what would answer it: the
// registry must hold the command and the services behind it must be built, not the stand-ins
// that only say "… isn't available yet". A service that lands makes its tools ready with no
// other change.

#include <string_view>

#include "quorvant_ui/services/readiness.hpp"

namespace quorvant_engine::catalog {
struct ToolGroup;
}

namespace quorvant_ui::app {

class QuorvantApp;

// The answer and its toast are the screens' (services/readiness.hpp).
using services::not_ready_text;
using services::Readiness;

// May create the application's dialog services (their defaults) on first use.
Readiness readiness(QuorvantApp& app, std::string_view command);

// Whether any tool of the group is ready.
bool any_ready(QuorvantApp& app, const quorvant_engine::catalog::ToolGroup& group);

}  // namespace quorvant_ui::app
