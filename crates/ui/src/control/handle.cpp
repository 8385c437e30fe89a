/*
 * Builds an error text that quotes the given method name and lists the control method names.
 */
#include "quorvant_ui/control/control.hpp"

#include <fmt/format.h>

namespace quorvant_ui::control {

std::expected<Action, std::string> handle(std::string_view method, const nlohmann::json&,
                                          quorvant_toolkit::Context&, Host&, Control&,
                                          Clock::time_point) {
    // Dumping the name as a JSON string adds the quotes and escapes control characters. The
    // replace handler turns invalid UTF-8 into U+FFFD, where the default one would throw.
    const std::string quoted = nlohmann::json(std::string(method))
                                   .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return std::unexpected(fmt::format(
        "unknown method {} (ui.state, ui.inspect, ui.click, ui.focus, ui.resize, ui.quit, "
        "ui.move, ui.drag, ui.type, ui.key, ui.command, ui.commands, ui.set, ui.open, "
        "ui.screenshot)",
        quoted));
}

}  // namespace quorvant_ui::control
