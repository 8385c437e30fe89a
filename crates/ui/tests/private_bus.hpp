// A message bus of the test's own, and a stand-in service on it: it owns a well-known name and
// hands every message it receives to the test's handler on a thread of its own.
#pragma once

#include "quorvant_testkit/tool.hpp"

#include <dbus/dbus.h>
#include <signal.h>

#include <atomic>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace quorvant_ui_tests {

struct PrivateBus {
    std::string address;
    pid_t pid = 0;
    PrivateBus() {
        auto r = quorvant_testkit::run_tool(
            {"dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"});
        std::istringstream out(r.out);
        std::getline(out, address);
        out >> pid;
    }
    ~PrivateBus() {
        if (pid > 0) ::kill(pid, SIGTERM);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
};

class StandIn {
public:
    // `handle` gets each message while it is still owned by the stand-in; replies go out through
    // the connection it is given. Messages are read every `poll_ms`.
    using Handler = std::function<void(DBusConnection*, DBusMessage*)>;

    StandIn(const std::string& address, const char* name, Handler handle, int poll_ms = 20)
        : handle_(std::move(handle)), poll_ms_(poll_ms) {
        DBusError e;
        dbus_error_init(&e);
        bus_ = dbus_connection_open_private(address.c_str(), &e);
        if (bus_ != nullptr) dbus_connection_set_exit_on_disconnect(bus_, false);
        if (bus_ != nullptr && dbus_bus_register(bus_, &e) &&
            dbus_bus_request_name(bus_, name, 0, &e) == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
            ready_ = true;
            thread_ = std::thread([this] { serve(); });
        }
        dbus_error_free(&e);
    }
    ~StandIn() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (bus_ != nullptr) {
            dbus_connection_close(bus_);
            dbus_connection_unref(bus_);
        }
    }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    bool ready() const { return ready_; }

private:
    void serve() {
        while (!stop_) {
            dbus_connection_read_write(bus_, poll_ms_);
            while (DBusMessage* msg = dbus_connection_pop_message(bus_)) {
                handle_(bus_, msg);
                dbus_message_unref(msg);
            }
            dbus_connection_flush(bus_);
        }
    }

    Handler handle_;
    int poll_ms_;
    DBusConnection* bus_ = nullptr;
    bool ready_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace quorvant_ui_tests
