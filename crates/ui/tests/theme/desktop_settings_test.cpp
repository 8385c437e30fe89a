// The desktop settings reader against a bus of the test's own, on which a stand-in answers as
// the desktop's settings portal does.

#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/platform/desktop_settings.hpp"

#include <dbus/dbus.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

namespace ds = quorvant_ui::platform::desktop_settings;
using namespace std::chrono_literals;

// A private message bus for the test's life.
struct Bus {
    std::string address;
    pid_t pid = 0;
    Bus() {
        auto r = quorvant_testkit::run_tool(
            {"dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"});
        std::istringstream out(r.out);
        std::getline(out, address);
        out >> pid;
    }
    ~Bus() {
        if (pid > 0) ::kill(pid, SIGTERM);
    }
};

// Answers Read(namespace, key) from a table; the value is wrapped twice in variants, as the
// portal's older Read method does. `nested` false: wrapped once.
class FakePortal {
public:
    FakePortal(const std::string& address, bool nested) : nested_(nested) {
        DBusError e;
        dbus_error_init(&e);
        bus_ = dbus_connection_open_private(address.c_str(), &e);
        if (bus_ == nullptr || !dbus_bus_register(bus_, &e)) return;
        dbus_connection_set_exit_on_disconnect(bus_, false);
        if (dbus_bus_request_name(bus_, "org.freedesktop.portal.Desktop", 0, &e) !=
            DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
            return;
        }
        ready_ = true;
        thread_ = std::thread([this] { serve(); });
    }
    ~FakePortal() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (bus_ != nullptr) {
            dbus_connection_close(bus_);
            dbus_connection_unref(bus_);
        }
    }
    bool ready() const { return ready_; }
    void set(const std::string& key, std::uint32_t value, bool boolean = false) {
        std::lock_guard lock(m_);
        values_[key] = {value, boolean};
    }

private:
    void serve() {
        while (!stop_) {
            dbus_connection_read_write(bus_, 50);
            while (DBusMessage* msg = dbus_connection_pop_message(bus_)) {
                if (dbus_message_is_method_call(msg, "org.freedesktop.portal.Settings", "Read")) {
                    answer(msg);
                }
                dbus_message_unref(msg);
            }
        }
    }
    void answer(DBusMessage* call) {
        const char* ns = nullptr;
        const char* key = nullptr;
        dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &ns, DBUS_TYPE_STRING, &key,
                              DBUS_TYPE_INVALID);
        std::optional<std::pair<std::uint32_t, bool>> value;
        {
            std::lock_guard lock(m_);
            auto it = values_.find(std::string(ns) + "/" + key);
            if (it != values_.end()) value = it->second;
        }
        DBusMessage* reply = nullptr;
        if (!value) {
            reply = dbus_message_new_error(call, "org.freedesktop.portal.Error.NotFound",
                                           "Requested setting not found");
        } else {
            reply = dbus_message_new_method_return(call);
            DBusMessageIter it, outer, inner;
            dbus_message_iter_init_append(reply, &it);
            const char* sig = value->second ? "b" : "u";
            dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, nested_ ? "v" : sig, &outer);
            DBusMessageIter* target = &outer;
            if (nested_) {
                dbus_message_iter_open_container(&outer, DBUS_TYPE_VARIANT, sig, &inner);
                target = &inner;
            }
            if (value->second) {
                dbus_bool_t b = value->first != 0;
                dbus_message_iter_append_basic(target, DBUS_TYPE_BOOLEAN, &b);
            } else {
                dbus_uint32_t u = value->first;
                dbus_message_iter_append_basic(target, DBUS_TYPE_UINT32, &u);
            }
            if (nested_) dbus_message_iter_close_container(&outer, &inner);
            dbus_message_iter_close_container(&it, &outer);
        }
        dbus_connection_send(bus_, reply, nullptr);
        dbus_connection_flush(bus_);
        dbus_message_unref(reply);
    }

    DBusConnection* bus_ = nullptr;
    bool nested_;
    bool ready_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex m_;
    std::map<std::string, std::pair<std::uint32_t, bool>> values_;
};

ds::Answers read_once(ds::Reader& reader) {
    const auto before = reader.readings();
    reader.refresh();
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (reader.readings() == before && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(5ms);
    }
    return reader.answers();
}

TEST(DesktopSettings, ReadsTheColourSchemeAndAnimationsThroughThePortal) {
    if (!quorvant_testkit::tool_exists("dbus-daemon")) GTEST_SKIP() << "no dbus-daemon";
    Bus bus;
    ASSERT_FALSE(bus.address.empty());
    for (const bool nested : {true, false}) {
        SCOPED_TRACE(nested ? "variant in a variant" : "one variant");
        FakePortal portal(bus.address, nested);
        ASSERT_TRUE(portal.ready());
        ds::Reader reader(bus.address);
        int changes = 0;
        reader.set_on_change([&] { ++changes; });
        // Nothing set: the portal refuses; both stay unknown.
        EXPECT_EQ(read_once(reader), ds::Answers{});
        portal.set("org.freedesktop.appearance/color-scheme", 1);
        portal.set("org.gnome.desktop.interface/enable-animations", 0, true);
        ds::Answers a = read_once(reader);
        EXPECT_EQ(a.dark, true);
        EXPECT_EQ(a.reduce_motion, true);
        portal.set("org.freedesktop.appearance/color-scheme", 2);
        portal.set("org.gnome.desktop.interface/enable-animations", 1, true);
        a = read_once(reader);
        EXPECT_EQ(a.dark, false);
        EXPECT_EQ(a.reduce_motion, false);
        portal.set("org.freedesktop.appearance/color-scheme", 0);  // no preference
        a = read_once(reader);
        EXPECT_EQ(a.dark, std::nullopt);
        EXPECT_EQ(changes, 3);
        (void)read_once(reader);  // the same answers: no change reported
        EXPECT_EQ(changes, 3);
    }
}

TEST(DesktopSettings, NoBusLeavesEverythingUnknown) {
    ds::Reader reader(std::string("unix:path=/nonexistent/bus"));
    EXPECT_EQ(read_once(reader), ds::Answers{});
    EXPECT_EQ(reader.readings(), 1u);
}

}  // namespace
