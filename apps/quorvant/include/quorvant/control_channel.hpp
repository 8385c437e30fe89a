#pragma once
// Starting the UI control channel for `--control FILE` and writing its control file. The
// channel itself belongs to the UI control library, which is not built yet: until then the
// default server answers that it isn't available, so `--control` ends start-up with status 1.

#include "quorvant_core/result.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quorvant {

inline constexpr std::string_view kControlUnavailable =
    "the UI control channel isn't available yet";

struct ServeResult {
    std::uint16_t port = 0;
    std::string token;
};
// Starts the channel's server on 127.0.0.1; the port and access token, or an error text.
using Serve = std::function<quorvant_core::Result<ServeResult, std::string>()>;
// The server until the UI control channel lands.
quorvant_core::Result<ServeResult, std::string> serve_unavailable();

// Starts the server and writes the control file at `control_file` (as the command line gave
// it). Logs "UI control channel on 127.0.0.1:P (connection details in F)" on success; on
// failure logs and returns "--control F: E. Use a control file in a folder only you can
// write, such as ~/.quorvant-control.json". The token is never logged.
quorvant_core::Result<void, std::string> start_control_channel(std::string_view control_file,
                                                               const Serve& serve);

}  // namespace quorvant
