/*
 * Finds the session bus address in the environment and turns it into a libdbus connection that the
 * caller owns; `open` gives back a half-made connection through the same `close` the caller uses
 * later.
 */
#include "session_bus.hpp"

#include <cstdlib>
#include <filesystem>

namespace quorvant_ui::platform::session_bus {

std::optional<std::string> address() {
    if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return std::string(a);
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
        std::error_code ec;
        const std::filesystem::path socket = std::filesystem::path(run) / "bus";
        if (std::filesystem::is_socket(socket, ec)) return "unix:path=" + socket.string();
    }
    return std::nullopt;
}

DBusConnection* open(const std::string& address, std::string& why) {
    Error e;
    DBusConnection* bus = dbus_connection_open_private(address.c_str(), &e.e);
    if (bus == nullptr) {
        why = e.text();
        return nullptr;
    }
    dbus_connection_set_exit_on_disconnect(bus, false);
    if (!dbus_bus_register(bus, &e.e)) {
        why = e.text();
        close(bus);
        return nullptr;
    }
    return bus;
}

void close(DBusConnection* bus) {
    if (bus == nullptr) return;
    // libdbus wants a private connection closed before its last reference is dropped, so the unref
    // has to come second.
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
}

}  // namespace quorvant_ui::platform::session_bus
