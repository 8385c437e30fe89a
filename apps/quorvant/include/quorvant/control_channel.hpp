#pragma once
// Starting the UI control channel for `--control FILE` and writing its control file. The
// channel itself belongs to the UI control library; start-up hands it the client half of the
// application's channel and writes where it listens.

#include "quorvant_core/result.hpp"
#include "quorvant_ui/control/control.hpp"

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
// What start-up calls without a server.
quorvant_core::Result<ServeResult, std::string> serve_unavailable();
// Starts the channel's server for the application's client half.
using ServeClient = std::function<quorvant_core::Result<ServeResult, std::string>(
    quorvant_ui::control::ControlClient)>;
// The program's server: the listener on 127.0.0.1, the run's token and the accept thread.
quorvant_core::Result<ServeResult, std::string> serve_control(
    quorvant_ui::control::ControlClient client);

// Starts the server and writes the control file at `control_file` (as the command line gave
// it). Logs "UI control channel on 127.0.0.1:P (connection details in F)" on success; on
// failure logs and returns "--control F: E. Use a control file in a folder only you can
// write, such as ~/.quorvant-control.json". A control file that another running window holds
// is left alone: "--control F: another window uses F". The token is never logged.
quorvant_core::Result<void, std::string> start_control_channel(std::string_view control_file,
                                                               const Serve& serve);

}  // namespace quorvant
