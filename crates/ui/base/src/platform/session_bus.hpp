// The session message bus as both desktop readers reach it: found from the environment without
// starting one, and opened as a private, registered connection that never ends the process
// when the bus goes away.
#pragma once

#include <dbus/dbus.h>

#include <optional>
#include <string>

namespace quorvant_ui::platform::session_bus {

// An owned DBusError, freed at scope end.
struct Error {
    DBusError e;
    Error() { dbus_error_init(&e); }
    ~Error() { dbus_error_free(&e); }
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    std::string text() const { return e.message ? e.message : "no answer"; }
};

// DBUS_SESSION_BUS_ADDRESS, else the "bus" socket in XDG_RUNTIME_DIR; none when neither exists.
std::optional<std::string> address();

// A private connection to `address`, registered on the bus; null with `why` filled when the
// bus can't be reached. Close it with `close`.
DBusConnection* open(const std::string& address, std::string& why);

void close(DBusConnection* bus);

}  // namespace quorvant_ui::platform::session_bus
