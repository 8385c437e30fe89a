// The desktop settings reader against a bus of the test's own, on which a stand-in answers as
// the desktop's settings portal does.

#include "private_bus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/platform/desktop_settings.hpp"

#include <dbus/dbus.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace desktop_settings_test {

namespace {

namespace ds = quorvant_ui::platform::desktop_settings;
using namespace std::chrono_literals;

// Answers Read(namespace, key) from a table; the value is wrapped twice in variants, as the
// portal's older Read method does. `nested` false: wrapped once.
class FakePortal {
public:
    // The members are built in the order they are declared, so the table and its mutex exist
    // before service_ can pass a call to the handler.
    FakePortal(const std::string& address, bool nested)
        : nested_(nested),
          service_(address, "org.freedesktop.portal.Desktop",
                   [this](DBusConnection* bus, DBusMessage* msg) {
                       // Any other message gets no answer from this handler.
                       if (dbus_message_is_method_call(msg, "org.freedesktop.portal.Settings",
                                                       "Read")) {
                           answer(bus, msg);
                       }
                   },
                   50) {}
    bool ready() const { return service_.ready(); }
    // The key is the namespace and the setting's name joined by a slash. `boolean` picks the type
    // sent on the bus, and any value but 0 then means true. The lock is needed because the test
    // changes the table while the service's thread may be reading it.
    void set(const std::string& key, std::uint32_t value, bool boolean = false) {
        std::lock_guard lock(m_);
        values_[key] = {value, boolean};
    }

private:
    void answer(DBusConnection* bus, DBusMessage* call) {
        const char* ns = nullptr;
        const char* key = nullptr;
        // Both strings point into the message, so they are not freed here.
        dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &ns, DBUS_TYPE_STRING, &key,
                              DBUS_TYPE_INVALID);
        // The entry is copied out, so the lock is not held while the reply is built and sent.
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
            // A variant must be opened with the signature of what it holds: "v" when another
            // variant follows, otherwise the type of the value itself.
            dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, nested_ ? "v" : sig, &outer);
            DBusMessageIter* target = &outer;
            if (nested_) {
                dbus_message_iter_open_container(&outer, DBUS_TYPE_VARIANT, sig, &inner);
                target = &inner;
            }
            if (value->second) {
                // libdbus reads a boolean through the pointer as a 32-bit dbus_bool_t, so the
                // address of a C++ bool would not do.
                dbus_bool_t b = value->first != 0;
                dbus_message_iter_append_basic(target, DBUS_TYPE_BOOLEAN, &b);
            } else {
                dbus_uint32_t u = value->first;
                dbus_message_iter_append_basic(target, DBUS_TYPE_UINT32, &u);
            }
            // Containers close in the reverse of the order they were opened in.
            if (nested_) dbus_message_iter_close_container(&outer, &inner);
            dbus_message_iter_close_container(&it, &outer);
        }
        // Sending only queues the reply and takes a reference of its own; the flush writes it out,
        // and the unref then drops ours.
        dbus_connection_send(bus, reply, nullptr);
        dbus_connection_flush(bus);
        dbus_message_unref(reply);
    }

    bool nested_;
    std::mutex m_;
    std::map<std::string, std::pair<std::uint32_t, bool>> values_;
    quorvant_ui_tests::StandIn service_;  // last: its thread stops before the table goes
};

// Starts a reading and waits until the counter moves. The count is taken before refresh(), so a
// reading that ends at once is not missed. After 10 seconds it gives back whatever answers the
// reader holds, and the caller's checks decide.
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
    quorvant_ui_tests::PrivateBus bus;
    ASSERT_FALSE(bus.address.empty());
    for (const bool nested : {true, false}) {
        SCOPED_TRACE(nested ? "variant in a variant" : "one variant");
        FakePortal portal(bus.address, nested);
        ASSERT_TRUE(portal.ready());
        // Each pass has a new reader and a new count, so the totals below hold for either
        // wrapping.
        ds::Reader reader(bus.address);
        int changes = 0;
        reader.set_on_change([&] { ++changes; });
        // Nothing set: the portal refuses; both stay unknown.
        EXPECT_EQ(read_once(reader), ds::Answers{});
        portal.set("org.freedesktop.appearance/color-scheme", 1);
        // The desktop's setting says whether animations are on and the answer says whether to
        // reduce them, so false here becomes true there.
        portal.set("org.gnome.desktop.interface/enable-animations", 0, true);
        ds::Answers a = read_once(reader);
        EXPECT_EQ(a.dark, true);
        EXPECT_EQ(a.reduce_motion, true);
        // For the colour scheme 1 means dark and 2 means light.
        portal.set("org.freedesktop.appearance/color-scheme", 2);
        portal.set("org.gnome.desktop.interface/enable-animations", 1, true);
        a = read_once(reader);
        EXPECT_EQ(a.dark, false);
        EXPECT_EQ(a.reduce_motion, false);
        portal.set("org.freedesktop.appearance/color-scheme", 0);  // no preference
        a = read_once(reader);
        EXPECT_EQ(a.dark, std::nullopt);
        // Four readings but three changes: the first found nothing set, which is what the reader
        // started with.
        EXPECT_EQ(changes, 3);
        (void)read_once(reader);  // the same answers: no change reported
        EXPECT_EQ(changes, 3);
    }
}

TEST(DesktopSettings, NoBusLeavesEverythingUnknown) {
    ds::Reader reader(std::string("unix:path=/nonexistent/bus"));
    EXPECT_EQ(read_once(reader), ds::Answers{});
    // A reading that fails still counts, otherwise read_once would wait out its 10 seconds here.
    EXPECT_EQ(reader.readings(), 1u);
}

}  // namespace

}  // namespace desktop_settings_test
