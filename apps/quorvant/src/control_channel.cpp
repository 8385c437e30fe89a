/*
 * Starts the UI control server and publishes its port and token in a file where a client can find
 * them. The order matters: the file is checked for another live window first, then the server
 * starts, and only then are its details known and written. Errors come back as text that has
 * already been logged.
 */
#include "quorvant/control_channel.hpp"

#include "quorvant/control_file.hpp"
#include "quorvant_core/log.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_ui/control/transport.hpp"

#include <fmt/format.h>
#include <unistd.h>

namespace quorvant {

quorvant_core::Result<ServeResult, std::string> serve_unavailable() {
    return std::unexpected(std::string(kControlUnavailable));
}

quorvant_core::Result<ServeResult, std::string> serve_control(
    quorvant_ui::control::ControlClient client) {
    auto served = quorvant_ui::control::transport::serve(std::move(client));
    if (!served) return std::unexpected(served.error());
    return ServeResult{served->port, std::move(served->token)};
}

quorvant_core::Result<void, std::string> start_control_channel(std::string_view control_file,
                                                               const Serve& serve) {
    // The lossy copy is for messages only; the file operations use the original bytes, which need
    // not be valid UTF-8.
    auto shown = quorvant_core::utf8::lossy(control_file);
    auto fail = [&](const std::string& error) -> quorvant_core::Result<void, std::string> {
        auto text = fmt::format("--control {}: {}. Use a control file in a folder only you can "
                                "write, such as ~/.quorvant-control.json",
                                shown, error);
        QV_LOG_ERROR("quorvant", "{}", text);
        return std::unexpected(text);
    };
    // A second window on the same file would take it over and leave the first unreachable.
    if (control_file_in_use(control_file)) {
        auto text = fmt::format("--control {}: another window uses {}", shown, shown);
        QV_LOG_ERROR("quorvant", "{}", text);
        return std::unexpected(text);
    }
    // An empty Serve means this build or caller offers no server, and takes the same error path as
    // a server that failed to start.
    auto served = serve ? serve() : serve_unavailable();
    if (!served) return fail(served.error());
    auto written =
        write_control_file(control_file, control_file_text(::getpid(), served->port, served->token));
    if (!written) return fail(written.error());
    QV_LOG_INFO("quorvant", "UI control channel on 127.0.0.1:{} (connection details in {})",
                served->port, shown);
    return {};
}

}  // namespace quorvant
