#pragma once

// What the control channel may ask of the application. Everything the channel does to the
// window goes through these nine operations, so the channel's own code never touches the
// application's state and its tests run against a recording fake.
//
// Every operation runs on the main thread, inside a frame.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace quorvant_toolkit {
class Context;
}

namespace quorvant_ui::control {

// A JSON value, or the error text the channel sends as the message of a JSON-RPC error.
using Answer = std::expected<nlohmann::json, std::string>;

class Host {
public:
    virtual ~Host() = default;

    // Changes whenever the target of synthetic input may have changed: the capture epoch's
    // facts or the widget holding keyboard focus. Only ever compared within one run.
    virtual std::uint64_t input_epoch() const = 0;
    // Changes exactly when the active document, the open dialog, the password prompt, the
    // command palette, the close prompt or the active view's find bar changes.
    virtual std::uint64_t capture_epoch() const = 0;
    // Ends every press or drag in progress in every view without committing it.
    virtual void cancel_pointer_gestures() = 0;

    // ui.set: {"set": key, "value": value}, or the setting's refusal.
    virtual Answer set(std::string_view key, std::string_view value) = 0;
    // ui.open: focused, opened or accepted-and-pending; the path comes back as received.
    virtual Answer open(std::string_view path) = 0;
    // ui.quit: true when the application quits now, false when the close prompt asks first.
    virtual bool quit(quorvant_toolkit::Context& ctx) = 0;
    // ui.state: the whole visible state as one object.
    virtual nlohmann::json state() const = 0;
    // ui.command: runs a registry command by id.
    virtual Answer command(std::string_view id) = 0;
    // ui.commands: every registry command and the side-panel method.
    virtual nlohmann::json commands() const = 0;
    // ui.panel and ui.dock.reset: the side-panel layout changed as `params` asks, or put back
    // to its start (`reset`); {"side_panels": layout after}, or what was wrong.
    virtual Answer panel_command(bool reset, const nlohmann::json& params) = 0;
};

} // namespace quorvant_ui::control
