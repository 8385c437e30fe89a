#pragma once
// Whether a command does its work today. The answer comes from what would answer it: the
// registry must hold the command and the services behind it must be built, not the stand-ins
// that only say "… isn't available yet". A service that lands makes its tools ready with no
// other change.

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvant_engine::catalog {
struct ToolGroup;
}

namespace quorvant_ui::app {

class QuorvantApp;

enum class Readiness : std::uint8_t {
    Ready,
    NotYet,   // nothing behind it is built yet
    NeedsAi,  // an optional tool that needs an AI provider the user configures
};

// May create the application's dialog services (their defaults) on first use.
Readiness readiness(QuorvantApp& app, std::string_view command);

// Whether any tool of the group is ready.
bool any_ready(QuorvantApp& app, const quorvant_engine::catalog::ToolGroup& group);

// The toast for a tool that is not ready: "{label} isn't available yet", or for the AI tools
// "{label} needs an AI provider (off by default)". `label` is English; translated here.
std::string not_ready_text(Readiness readiness, std::string_view label);

}  // namespace quorvant_ui::app
