// The file dialog as the desktop portal's file chooser (org.freedesktop.portal.FileChooser)
// over the session bus: the desktop draws its own dialog, also for a sandboxed program.

#include "quorvant_core/log.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_ui/platform/picker_backend.hpp"

#include "session_bus.hpp"

#include <dbus/dbus.h>

#include <fmt/format.h>

#include <atomic>

namespace quorvant_ui::platform::pickers {
namespace {

constexpr const char* kPortalPickerLog = "quorvant_ui::platform::pickers";
constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kChooser = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequest = "org.freedesktop.portal.Request";
// Limits the wait for the portal to accept the request, not the time the user takes to choose: the
// choice comes later, as a signal.
constexpr int kCallMillis = 5000;

using session_bus::Error;

// The path a file URI names, as bytes; none for another scheme or a remote host.
std::optional<std::string> path_of_uri(std::string_view uri) {
    constexpr std::string_view kScheme = "file://";
    if (uri.substr(0, kScheme.size()) != kScheme) return std::nullopt;
    uri.remove_prefix(kScheme.size());
    const auto slash = uri.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = uri.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    uri.remove_prefix(slash);
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    // Both digits must exist and be hex, otherwise the percent sign is kept as it stands: "%2" at
    // the end and "%zz" pass through unchanged. Decoding is a single pass, so "%2541" becomes
    // "%41" and not "A".
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size() && hex(uri[i + 1]) >= 0 &&
            hex(uri[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, the letter A. Bytes above 127 are added one by one
            // without a UTF-8 check, so a file name in any encoding keeps its exact bytes.
            const char c = static_cast<char>(hex(uri[i + 1]) * 16 + hex(uri[i + 2]));
            // A path never holds a NUL byte; such a URI names no file.
            if (c == '\0') return std::nullopt;
            out += c;
            i += 2;
        } else {
            out += uri[i];
        }
    }
    return out;
}

// Appends a{sv} entries.
class Options {
public:
    // The dictionary stays open from here until close(), so nothing else may be appended to args
    // in between, and args must outlive this object because its address is kept.
    explicit Options(DBusMessageIter* args) {
        dbus_message_iter_open_container(args, DBUS_TYPE_ARRAY, "{sv}", &dict_);
        parent_ = args;
    }
    void text(const char* key, const std::string& value) {
        // D-Bus strings must be UTF-8.
        const std::string v = quorvant_core::utf8::lossy(value);
        // libdbus takes the address of the char pointer and copies the text while appending, so v
        // has to live until entry() returns.
        const char* p = v.c_str();
        entry(key, "s", [&](DBusMessageIter* it) {
            dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &p);
        });
    }
    void flag(const char* key, bool value) {
        // dbus_bool_t is wider than bool, and libdbus reads the full width through the pointer, so
        // the address of value itself would not do.
        dbus_bool_t b = value;
        entry(key, "b", [&](DBusMessageIter* it) {
            dbus_message_iter_append_basic(it, DBUS_TYPE_BOOLEAN, &b);
        });
    }
    // A path as the portal takes it: its bytes with a closing NUL.
    void bytes(const char* key, const std::string& value) {
        entry(key, "ay", [&](DBusMessageIter* it) {
            DBusMessageIter arr;
            dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "y", &arr);
            const char* data = value.c_str();
            // The length counts the closing NUL that c_str() guarantees: "/tmp" is sent as 5
            // bytes.
            dbus_message_iter_append_fixed_array(&arr, DBUS_TYPE_BYTE, &data,
                                                 static_cast<int>(value.size() + 1));
            dbus_message_iter_close_container(it, &arr);
        });
    }
    void filters(const Filters& filters) {
        entry("filters", "a(sa(us))", [&](DBusMessageIter* it) {
            DBusMessageIter list;
            dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "(sa(us))", &list);
            for (const auto& [label, exts] : filters) {
                std::vector<std::string> globs;
                for (const auto& ext : exts) {
                    if (auto g = any_case_glob(ext)) globs.push_back(std::move(*g));
                }
                // An extension may yield no glob; a filter left with none is dropped before its
                // struct is opened, so the dialog offers no filter that matches nothing.
                if (globs.empty()) continue;
                DBusMessageIter filter, patterns;
                dbus_message_iter_open_container(&list, DBUS_TYPE_STRUCT, nullptr, &filter);
                const std::string name = quorvant_core::utf8::lossy(label);
                const char* n = name.c_str();
                dbus_message_iter_append_basic(&filter, DBUS_TYPE_STRING, &n);
                dbus_message_iter_open_container(&filter, DBUS_TYPE_ARRAY, "(us)", &patterns);
                for (const auto& g : globs) {
                    DBusMessageIter pair;
                    dbus_message_iter_open_container(&patterns, DBUS_TYPE_STRUCT, nullptr, &pair);
                    // Each pattern is a pair of a kind and a text, and 0 marks the text as a glob.
                    // Containers close from the inside out: pair, patterns, filter, list.
                    dbus_uint32_t glob_kind = 0;
                    const char* p = g.c_str();
                    dbus_message_iter_append_basic(&pair, DBUS_TYPE_UINT32, &glob_kind);
                    dbus_message_iter_append_basic(&pair, DBUS_TYPE_STRING, &p);
                    dbus_message_iter_close_container(&patterns, &pair);
                }
                dbus_message_iter_close_container(&filter, &patterns);
                dbus_message_iter_close_container(&list, &filter);
            }
            dbus_message_iter_close_container(it, &list);
        });
    }
    // Call once, after the last entry and before the message is sent; until then the message is
    // incomplete.
    void close() { dbus_message_iter_close_container(parent_, &dict_); }

private:
    // Wraps one value as a dictionary entry: the key, then a variant whose type is sig. fill must
    // append exactly one complete value of that type, since libdbus checks the contents against
    // the signature.
    template <typename Fill>
    void entry(const char* key, const char* sig, Fill&& fill) {
        DBusMessageIter e, v;
        dbus_message_iter_open_container(&dict_, DBUS_TYPE_DICT_ENTRY, nullptr, &e);
        dbus_message_iter_append_basic(&e, DBUS_TYPE_STRING, &key);
        dbus_message_iter_open_container(&e, DBUS_TYPE_VARIANT, sig, &v);
        fill(&v);
        dbus_message_iter_close_container(&e, &v);
        dbus_message_iter_close_container(&dict_, &e);
    }
    DBusMessageIter dict_;
    DBusMessageIter* parent_;
};

// The chosen URIs of a Response's results (a{sv} with "uris" → as).
std::vector<std::string> uris_of(DBusMessageIter* results) {
    // Entries with other keys or unexpected types are skipped, so a malformed answer gives an
    // empty list. The strings are copied out because the pointers belong to the message, which
    // show() releases right after this.
    std::vector<std::string> out;
    if (dbus_message_iter_get_arg_type(results) != DBUS_TYPE_ARRAY) return out;
    DBusMessageIter dict;
    dbus_message_iter_recurse(results, &dict);
    for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&dict)) {
        DBusMessageIter e, v;
        dbus_message_iter_recurse(&dict, &e);
        if (dbus_message_iter_get_arg_type(&e) != DBUS_TYPE_STRING) continue;
        const char* key = nullptr;
        dbus_message_iter_get_basic(&e, &key);
        if (std::string_view(key) != "uris" || !dbus_message_iter_next(&e) ||
            dbus_message_iter_get_arg_type(&e) != DBUS_TYPE_VARIANT) {
            continue;
        }
        dbus_message_iter_recurse(&e, &v);
        if (dbus_message_iter_get_arg_type(&v) != DBUS_TYPE_ARRAY) continue;
        DBusMessageIter arr;
        dbus_message_iter_recurse(&v, &arr);
        for (; dbus_message_iter_get_arg_type(&arr) == DBUS_TYPE_STRING;
             dbus_message_iter_next(&arr)) {
            const char* uri = nullptr;
            dbus_message_iter_get_basic(&arr, &uri);
            out.emplace_back(uri);
        }
    }
    return out;
}

// Owns the bus connection, which serves one dialog after another. show() runs on the dialog's
// thread and blocks there, while end() may come from another thread; it therefore leaves the
// connection alone and just sets a flag that show() polls.
class Portal final : public Backend {
public:
    explicit Portal(DBusConnection* bus) : bus_(bus) {}
    ~Portal() override { session_bus::close(bus_); }
    Answer show(const Ask& ask) override;
    void end() override {
        // With no dialog up there is nothing to end, and the request is not kept for the next
        // dialog.
        if (showing_.load()) ending_.store(true);
    }
    const char* name() const override { return "desktop portal"; }

private:
    DBusConnection* bus_;  // used by the picker thread only
    std::atomic<bool> showing_{false}, ending_{false};
    // Makes the token, and so the request path, differ from one dialog to the next on the same
    // connection.
    unsigned requests_ = 0;
};

Answer Portal::show(const Ask& ask) {
    // The order matters: end() acts once showing_ is true, so clearing ending_ after that could
    // erase a request to end this very dialog.
    ending_.store(false);
    showing_.store(true);
    // Clears the flag on every way out, including the early failures and the bad_alloc below.
    struct Done {
        std::atomic<bool>& flag;
        ~Done() { flag.store(false); }
    } done{showing_};

    // The request's object path is known before the call (portal version 0.9 and later), so
    // the answer's signal is listened for before it can be sent.
    const std::string token = fmt::format("quorvant{}", ++requests_);
    // The portal builds the path from the caller's bus name without its colon and with dots turned
    // into underscores: ":1.42" with the first token gives ".../request/1_42/quorvant1". The same
    // token must go out as handle_token, or the paths won't agree.
    std::string sender = dbus_bus_get_unique_name(bus_);
    if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
    for (char& c : sender) {
        if (c == '.') c = '_';
    }
    std::string handle = fmt::format("{}/request/{}/{}", kPath, sender, token);
    const std::string rule = fmt::format(
        "type='signal',sender='{}',interface='{}',member='Response'", kPortal, kRequest);
    {
        Error e;
        dbus_bus_add_match(bus_, rule.c_str(), &e.e);
        if (dbus_error_is_set(&e.e)) return Answer::failed("the portal's answers: " + e.text());
    }
    // Declared after the rule was added, so a failed add removes nothing. It refers to rule, which
    // is declared earlier and so outlives it. Without the removal, rules would pile up on the
    // shared connection.
    struct Unmatch {
        DBusConnection* bus;
        const std::string& rule;
        ~Unmatch() { dbus_bus_remove_match(bus, rule.c_str(), nullptr); }
    } unmatch{bus_, rule};

    // Picking files and picking a folder both go through OpenFile; the options below tell them
    // apart.
    const bool save = ask.kind == AskKind::SaveFile;
    DBusMessage* call =
        dbus_message_new_method_call(kPortal, kPath, kChooser, save ? "SaveFile" : "OpenFile");
    if (call == nullptr) throw std::bad_alloc();
    DBusMessageIter args;
    dbus_message_iter_init_append(call, &args);
    const char* parent = "";
    const std::string title = quorvant_core::utf8::lossy(ask.title.value_or(""));
    const char* t = title.c_str();
    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &parent);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &t);
    Options options(&args);
    options.text("handle_token", token);
    options.flag("modal", true);
    if (ask.kind == AskKind::PickFiles) options.flag("multiple", true);
    if (ask.kind == AskKind::PickFolder) options.flag("directory", true);
    if (!ask.filters.empty()) options.filters(ask.filters);
    // The folder travels as raw bytes, so a name that is not valid UTF-8 still reaches the portal
    // intact. The suggested file name goes as text, where invalid bytes are replaced.
    if (ask.folder && !ask.folder->empty()) options.bytes("current_folder", *ask.folder);
    if (save && ask.file_name) options.text("current_name", *ask.file_name);
    options.close();

    Error e;
    // Signals that arrive during this wait stay queued on the connection, so even an answer that
    // overtakes the reply is found by the loop below.
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus_, call, kCallMillis, &e.e);
    dbus_message_unref(call);
    if (reply == nullptr) return Answer::failed("the portal didn't take the request: " + e.text());
    const char* returned = nullptr;
    // returned points into reply, so it is copied into handle before the reply is released. If the
    // reply holds no object path, the computed handle stays in use.
    if (dbus_message_get_args(reply, nullptr, DBUS_TYPE_OBJECT_PATH, &returned,
                              DBUS_TYPE_INVALID)) {
        handle = returned;  // an older portal makes a path of its own
    }
    dbus_message_unref(reply);

    while (true) {
        // Waits at most 100 ms for traffic, which bounds how long a call of end() goes unnoticed.
        // The loop has no time limit of its own: the dialog may stay up as long as the user likes.
        if (!dbus_connection_read_write(bus_, 100)) {
            return Answer::failed("the session bus went away");
        }
        // Tested before the queue is read, so when an answer and a call of end() arrive together,
        // ending wins and the answer is not used.
        if (ending_.load()) {
            DBusMessage* close =
                dbus_message_new_method_call(kPortal, handle.c_str(), kRequest, "Close");
            if (close != nullptr) {
                dbus_connection_send(bus_, close, nullptr);
                // Sending just queues the message; show() returns at once, so the flush is what
                // gets Close to the portal.
                dbus_connection_flush(bus_);
                dbus_message_unref(close);
            }
            return Answer::failed("the dialog was ended");
        }
        // Popping hands over the reference, so each message is released here, ours or not. The
        // match rule names no path, so the comparison with handle keeps out the answer to another
        // request.
        while (DBusMessage* msg = dbus_connection_pop_message(bus_)) {
            const bool ours = dbus_message_is_signal(msg, kRequest, "Response") &&
                              dbus_message_get_path(msg) != nullptr &&
                              handle == dbus_message_get_path(msg);
            if (!ours) {
                dbus_message_unref(msg);
                continue;
            }
            DBusMessageIter it;
            // Starts as a failure code, so an answer without a number is reported as failed and
            // not taken for an empty choice.
            dbus_uint32_t code = 2;
            std::vector<std::string> uris;
            if (dbus_message_iter_init(msg, &it) &&
                dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_UINT32) {
                dbus_message_iter_get_basic(&it, &code);
                if (dbus_message_iter_next(&it)) uris = uris_of(&it);
            }
            dbus_message_unref(msg);
            // Code 1 returns an Answer without error text, 0 goes on to the paths, and anything
            // else is a failure, such as "the portal ended the dialog (2)".
            if (code == 1) return {};
            if (code != 0) return Answer::failed(fmt::format("the portal ended the dialog ({})", code));
            // A URI that names no local file is logged and left out while the others are kept, so
            // the list can be shorter than the selection, or even empty.
            std::vector<std::string> paths;
            for (const auto& uri : uris) {
                if (auto p = path_of_uri(uri)) {
                    paths.push_back(std::move(*p));
                } else {
                    QV_LOG_WARN(kPortalPickerLog, "the portal chose {}, which is no local file",
                                quorvant_core::utf8::lossy(uri));
                }
            }
            return Answer::chosen(std::move(paths));
        }
    }
}

}  // namespace

// A null result means there is no usable portal, and system_backend() then turns to zenity. An
// address passed in takes the place of the session's own.
std::shared_ptr<Backend> portal_backend(std::optional<std::string> bus_address) {
    // The connection is opened on the first dialog's thread and used by the threads of later ones,
    // so libdbus needs its locking set up before the first use. Repeating the call is harmless.
    dbus_threads_init_default();
    const auto address = bus_address ? bus_address : session_bus::address();
    if (!address) return nullptr;
    std::string why;
    DBusConnection* bus = session_bus::open(*address, why);
    if (bus == nullptr) return nullptr;
    // Until Portal takes over the connection in the last line, each early return has to close it.
    auto drop = [bus] { session_bus::close(bus); };
    Error e;
    // The portal answers when its file chooser has a version.
    DBusMessage* call = dbus_message_new_method_call(kPortal, kPath,
                                                     "org.freedesktop.DBus.Properties", "Get");
    if (call == nullptr) {
        drop();
        return nullptr;
    }
    const char* iface = kChooser;
    const char* prop = "version";
    dbus_message_append_args(call, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &prop,
                             DBUS_TYPE_INVALID);
    // The version itself is not read: a reply of any content proves that the chooser exists. An
    // error reply, or none within two seconds, comes back as null.
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, 2000, &e.e);
    dbus_message_unref(call);
    if (reply == nullptr) {
        QV_LOG_DEBUG(kPortalPickerLog, "no file chooser portal: {}", e.text());
        drop();
        return nullptr;
    }
    dbus_message_unref(reply);
    return std::make_shared<Portal>(bus);
}

}  // namespace quorvant_ui::platform::pickers
