#pragma once
// Whether a command does its work today, as a screen shows it: ready, not built yet, or an
// optional tool that needs an AI provider. The application answers it (app/readiness.hpp).

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvant_ui::services {

enum class Readiness : std::uint8_t {
    Ready,
    NotYet,   // nothing behind it is built yet
    NeedsAi,  // an optional tool that needs an AI provider the user configures
};

// The toast for a tool that is not ready: "{label} isn't available yet", or for the AI tools
// "{label} needs an AI provider (off by default)". `label` is English; translated here.
std::string not_ready_text(Readiness readiness, std::string_view label);

}  // namespace quorvant_ui::services
