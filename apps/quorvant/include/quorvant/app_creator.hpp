#pragma once
// Builds and prepares the application object once the toolkit has made the window and its
// renderer, before the first frame.

#include "quorvant/apple_events.hpp"
#include "quorvant/command_line.hpp"
#include "quorvant/control_channel.hpp"
#include "quorvant/shell_app.hpp"
#include "quorvant/system_prefs.hpp"
#include "quorvant_toolkit/app.hpp"

#include <functional>
#include <optional>
#include <string>

namespace quorvant {

// Whether the launch file's early open is still preparing its answer, which opening that file
// waits for.
bool launch_open_pending();

// The services the creator reaches through seams; tests give fakes.
struct CreatorDeps {
    AppFactory make_app = quorvant::make_app;
    ServeClient serve = serve_control;
    std::string defaults_program = kDefaultsProgram;
    std::function<bool()> open_pending = launch_open_pending;
};

// The creator the toolkit calls with its creation context. It sets `started` first. When it
// refuses to start (the control file), it logs, leaves the reason in `failure` and returns no
// application, which ends the window run; `failure` then becomes the run's error.
quorvant_toolkit::AppCreator app_creator(const Launch& launch, bool& started,
                                         apple_events::AppleEvents& events, CreatorDeps deps,
                                         std::optional<std::string>& failure);

// The texts of the renderer report: the info line, and the notice for a renderer that draws
// without a graphics processor (none otherwise).
struct RendererReport {
    std::string line;
    std::optional<std::string> notice;
};
RendererReport renderer_report(const quorvant_toolkit::RendererInfo& info);

}  // namespace quorvant
