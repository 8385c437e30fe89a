// The desktop's settings portal (org.freedesktop.portal.Settings), read on a worker thread.

#include "quorvant_ui/platform/desktop_settings.hpp"

#include "session_bus.hpp"

#include "quorvant_core/log.hpp"
#include "quorvant_render/render_pool.hpp"

#include <dbus/dbus.h>
#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace quorvant_ui::platform::desktop_settings {
namespace {

constexpr const char* kDesktopSettingsLog = "quorvant_ui::platform::desktop_settings";
constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.Settings";
constexpr int kCallMillis = 1000;

// Reads a basic number out of a (possibly nested) variant.
std::optional<std::uint32_t> read_number(DBusMessageIter* it) {
    // Each variant layer uses up one pass, so a number is found under at most three of them. For a
    // variant holding a variant holding the uint32 1, two passes unwrap and the third returns 1.
    for (int depth = 0; depth < 4; ++depth) {
        switch (dbus_message_iter_get_arg_type(it)) {
            case DBUS_TYPE_VARIANT: {
                DBusMessageIter inner;
                dbus_message_iter_recurse(it, &inner);
                *it = inner;
                continue;
            }
            case DBUS_TYPE_UINT32: {
                dbus_uint32_t v = 0;
                dbus_message_iter_get_basic(it, &v);
                return v;
            }
            case DBUS_TYPE_INT32: {
                dbus_int32_t v = 0;
                dbus_message_iter_get_basic(it, &v);
                // A negative number has no unsigned form and counts as no answer, rather than
                // wrapping to a huge value.
                if (v < 0) return std::nullopt;
                return static_cast<std::uint32_t>(v);
            }
            case DBUS_TYPE_BOOLEAN: {
                dbus_bool_t v = 0;
                dbus_message_iter_get_basic(it, &v);
                return v ? 1u : 0u;
            }
            default: return std::nullopt;
        }
    }
    return std::nullopt;
}

// One setting through the portal's Read; none when the portal has no answer.
std::optional<std::uint32_t> read_setting(DBusConnection* bus, const char* ns, const char* key) {
    // Blocks for up to kCallMillis waiting for the reply, which is why this belongs on the worker
    // thread. The number is copied out of the reply before the reply is released.
    DBusMessage* call = dbus_message_new_method_call(kPortal, kPath, kInterface, "Read");
    if (call == nullptr) return std::nullopt;
    dbus_message_append_args(call, DBUS_TYPE_STRING, &ns, DBUS_TYPE_STRING, &key,
                             DBUS_TYPE_INVALID);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, kCallMillis, &error);
    dbus_message_unref(call);
    std::optional<std::uint32_t> value;
    if (reply != nullptr) {
        DBusMessageIter it;
        if (dbus_message_iter_init(reply, &it)) value = read_number(&it);
        dbus_message_unref(reply);
    } else {
        QV_LOG_DEBUG(kDesktopSettingsLog, "{} {}: {}", ns, key, error.message ? error.message : "no answer");
    }
    dbus_error_free(&error);
    return value;
}

// A setting without an answer leaves its field as Answers initialises it, so one failed read
// doesn't spoil the other.
Answers read_answers(DBusConnection* bus) {
    Answers a;
    if (auto scheme = read_setting(bus, "org.freedesktop.appearance", "color-scheme")) {
        // 1 prefers dark, 2 prefers light, 0 (or anything else) states no preference.
        if (*scheme == 1) a.dark = true;
        if (*scheme == 2) a.dark = false;
    }
    if (auto animations = read_setting(bus, "org.gnome.desktop.interface", "enable-animations")) {
        // The setting says that animations are enabled, the field that motion is reduced, hence
        // the inversion: 0 gives true and 1 gives false.
        a.reduce_motion = *animations == 0;
    }
    return a;
}

DBusConnection* connect(const std::string& address) {
    std::string why;
    DBusConnection* bus = session_bus::open(address, why);
    if (bus == nullptr) QV_LOG_DEBUG(kDesktopSettingsLog, "no session bus at {}: {}", address, why);
    return bus;
}

}  // namespace

// The state that the Reader and its worker share. The mutex guards the flags, the answers, the
// count and the callback. bus_address needs no lock, because it is set before the worker exists
// and not changed afterwards. The bus connection is a local of run, so no other thread touches it.
struct Reader::Shared {
    std::optional<std::string> bus_address;
    mutable std::mutex m;
    std::condition_variable wake;
    bool started = false, wanted = false, stop = false;
    Answers answers;
    std::uint64_t readings = 0;
    std::function<void()> on_change;
    std::thread worker;

    void run() {
        // The kernel keeps 15 bytes of a thread's name and refuses a longer one outright.
        quorvant_core::log::set_thread_name("quorvant-settings");
        pthread_setname_np(pthread_self(),
                           quorvant_render::raster::pool::kernel_thread_name("quorvant-settings").c_str());
        dbus_threads_init_default();  // the window system's libraries use the bus too
        DBusConnection* bus = nullptr;
        bool tried = false;
        while (true) {
            {
                std::unique_lock lock(m);
                // The flag is tested under the lock, so a refresh made before the worker gets here
                // isn't lost. Several refreshes made in the meantime share one reading.
                wake.wait(lock, [&] { return stop || wanted; });
                // Stop is looked at before wanted, so a refresh still waiting at shutdown is
                // dropped.
                if (stop) break;
                // Cleared before the reading, not after it: a refresh that arrives during the
                // reading then causes another one.
                wanted = false;
            }
            if (bus == nullptr && !tried) {
                tried = true;  // a missing bus stays missing for the run
                if (auto address = bus_address ? bus_address : session_bus::address()) {
                    bus = connect(*address);
                }
            }
            // Without a bus the reading still happens, with default answers, and is counted.
            const Answers now = bus != nullptr ? read_answers(bus) : Answers{};
            std::function<void()> notify;
            {
                std::lock_guard lock(m);
                // Compared before answers is overwritten. A first reading equal to the default
                // answers therefore notifies nobody.
                if (!(now == answers)) notify = on_change;
                answers = now;
                ++readings;
            }
            // Runs on the worker thread with the lock released, because a callback that calls
            // answers() or refresh() would otherwise deadlock on the mutex. The new answers and
            // count are already stored by then.
            if (notify) notify();
        }
        session_bus::close(bus);
    }
};

Reader::Reader(std::optional<std::string> bus) : shared_(std::make_shared<Shared>()) {
    shared_->bus_address = std::move(bus);
}

// The lock is released before the join, since the worker needs it to see stop. A reading in
// progress is finished first, so this can wait for its two portal calls.
Reader::~Reader() {
    {
        std::lock_guard lock(shared_->m);
        shared_->stop = true;
    }
    shared_->wake.notify_all();
    if (shared_->worker.joinable()) shared_->worker.join();
}

void Reader::refresh() {
    std::lock_guard lock(shared_->m);
    shared_->wanted = true;
    if (!shared_->started) {
        // Set before the attempt, so a thread that couldn't start is reported once and not tried
        // again; the answers then keep their defaults.
        shared_->started = true;
        try {
            // The raw pointer is enough because the destructor joins the worker before it lets go
            // of shared_.
            shared_->worker = std::thread([s = shared_.get()] {
                // An exception that left the thread function would end the whole program.
                try {
                    s->run();
                } catch (const std::exception& e) {
                    QV_LOG_WARN(kDesktopSettingsLog, "desktop settings reader stopped: {}", e.what());
                }
            });
        } catch (const std::system_error& e) {
            QV_LOG_WARN(kDesktopSettingsLog, "couldn't start the desktop settings reader: {}", e.what());
        }
    }
    shared_->wake.notify_all();
}

Answers Reader::answers() const {
    std::lock_guard lock(shared_->m);
    return shared_->answers;
}

void Reader::set_on_change(std::function<void()> on_change) {
    // The worker copies the callback under this lock and calls it later, so the previous one may
    // still run after this returns.
    std::lock_guard lock(shared_->m);
    shared_->on_change = std::move(on_change);
}

std::uint64_t Reader::readings() const {
    std::lock_guard lock(shared_->m);
    // Grows with each finished reading, changed or not, which tells default answers that were read
    // from ones not read yet.
    return shared_->readings;
}

Reader& process_reader() {
    // Built on the first call; its destructor joins the worker when the program exits.
    static Reader reader;
    return reader;
}

}  // namespace quorvant_ui::platform::desktop_settings
