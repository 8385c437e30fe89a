// The file-chooser portal back-end against a bus of the test's own, on which a stand-in answers
// as the desktop's portal does: what each kind of ask sends, how the chosen URIs come back as
// paths, and how a cancel, a refusal and the end of a dialog are told apart.

#include "private_bus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/platform/picker_backend.hpp"

#include <dbus/dbus.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace portal_picker_test {

namespace {

namespace pk = quorvant_ui::platform::pickers;
using namespace std::chrono_literals;
using testing::HasSubstr;

// What one OpenFile or SaveFile call carried, written out as text for comparison.
struct Call {
    std::string method, title;
    // Option name to the text that text_of makes of its value. Tests compare the whole map, so an
    // option too many fails as surely as a missing one.
    std::map<std::string, std::string> options;
};

// Reads a variant's value as text: strings as they are, booleans as true/false, byte arrays
// up to their NUL, filters as "name: glob glob; …".
std::string text_of(DBusMessageIter* v) {
    switch (dbus_message_iter_get_arg_type(v)) {
        case DBUS_TYPE_STRING: {
            const char* s = nullptr;
            dbus_message_iter_get_basic(v, &s);
            // The pointer belongs to the message; returning a std::string copies the text, so it
            // outlives the message.
            return s;
        }
        case DBUS_TYPE_BOOLEAN: {
            // D-Bus booleans are read into a dbus_bool_t, which is wider than a C++ bool; reading
            // into a bool would write past it.
            dbus_bool_t b = 0;
            dbus_message_iter_get_basic(v, &b);
            return b ? "true" : "false";
        }
        case DBUS_TYPE_ARRAY: {
            DBusMessageIter a;
            dbus_message_iter_recurse(v, &a);
            // The element type tells the two arrays apart: bytes are a path, anything else is
            // taken as the filter list.
            if (dbus_message_iter_get_arg_type(&a) == DBUS_TYPE_BYTE) {
                const char* bytes = nullptr;
                int n = 0;
                dbus_message_iter_get_fixed_array(&a, &bytes, &n);
                std::string s(bytes, static_cast<std::size_t>(n));
                // Portal paths travel as bytes with a closing NUL. "/tmp/in" plus NUL reads as
                // "/tmp/in"; without the NUL the text gets a suffix that makes the comparison
                // fail.
                return s.back() == '\0' ? s.substr(0, s.size() - 1) : s + "(no NUL)";
            }
            std::string out;
            // One struct per filter: its name, then an array of (kind, pattern) structs. Past the
            // last element the type is no longer STRUCT, which ends the loop, so an empty list
            // gives an empty text.
            for (; dbus_message_iter_get_arg_type(&a) == DBUS_TYPE_STRUCT;
                 dbus_message_iter_next(&a)) {
                DBusMessageIter f, globs;
                dbus_message_iter_recurse(&a, &f);
                const char* name = nullptr;
                dbus_message_iter_get_basic(&f, &name);
                out += std::string(out.empty() ? "" : "; ") + name + ":";
                dbus_message_iter_next(&f);
                dbus_message_iter_recurse(&f, &globs);
                for (; dbus_message_iter_get_arg_type(&globs) == DBUS_TYPE_STRUCT;
                     dbus_message_iter_next(&globs)) {
                    DBusMessageIter g;
                    dbus_message_iter_recurse(&globs, &g);
                    dbus_uint32_t kind = 9;
                    dbus_message_iter_get_basic(&g, &kind);
                    dbus_message_iter_next(&g);
                    const char* glob = nullptr;
                    dbus_message_iter_get_basic(&g, &glob);
                    out += " " + std::to_string(kind) + "/" + glob;
                }
            }
            return out;
        }
        // A value of an unexpected type becomes a text that no row expects, so it fails the
        // comparison instead of being misread.
        default: return "?";
    }
}

// Owns the portal's name; answers the version question, takes each request and answers it
// with the response the test set (none: waits for Close).
class FakeChooser {
public:
    struct Response {
        // The portal's response codes: 0 for success, 1 for a cancel by the user, 2 for a dialog
        // that ended some other way.
        std::uint32_t code = 0;
        std::vector<std::string> uris;
    };

    // The callback captures this and may run as soon as the service is up. That works because
    // service_ is the last member, so the lock, the lists and the counter are already built.
    explicit FakeChooser(const std::string& address)
        : service_(address, "org.freedesktop.portal.Desktop",
                   [this](DBusConnection* bus, DBusMessage* msg) { serve(bus, msg); }) {}
    bool ready() const { return service_.ready(); }
    // Holds for every later request until it is set again; nullopt leaves requests open. Set it
    // before the request is made, since request() copies it when the call comes in.
    void respond(std::optional<Response> r) {
        std::lock_guard lock(m_);
        response_ = std::move(r);
    }
    // Returns a copy made under the lock, as the service's thread may append while the test reads.
    std::vector<Call> calls() const {
        std::lock_guard lock(m_);
        return calls_;
    }
    int closed() const { return closed_.load(); }

private:
    void serve(DBusConnection* bus, DBusMessage* msg) {
        // Gives the same version number whichever property is asked for, as a variant holding a
        // uint32.
        if (dbus_message_is_method_call(msg, "org.freedesktop.DBus.Properties", "Get")) {
            DBusMessage* reply = dbus_message_new_method_return(msg);
            DBusMessageIter it, v;
            dbus_message_iter_init_append(reply, &it);
            dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "u", &v);
            dbus_uint32_t version = 3;
            dbus_message_iter_append_basic(&v, DBUS_TYPE_UINT32, &version);
            dbus_message_iter_close_container(&it, &v);
            dbus_connection_send(bus, reply, nullptr);
            dbus_message_unref(reply);
        } else if (dbus_message_is_method_call(msg, "org.freedesktop.portal.FileChooser",
                                               "OpenFile") ||
                   dbus_message_is_method_call(msg, "org.freedesktop.portal.FileChooser",
                                               "SaveFile")) {
            request(bus, msg);
        } else if (dbus_message_is_method_call(msg, "org.freedesktop.portal.Request", "Close")) {
            // Only counted: neither a reply nor a Response signal follows, so whoever waits in
            // show() has to be released by the back-end itself.
            ++closed_;
        }
    }
    // Keeps the portal's order: the call is recorded, then answered with the request's handle, and
    // the outcome follows as a Response signal on that handle.
    void request(DBusConnection* bus, DBusMessage* call) {
        Call c;
        c.method = dbus_message_get_member(call);
        DBusMessageIter it, dict;
        dbus_message_iter_init(call, &it);
        dbus_message_iter_next(&it);  // the parent window
        c.title = text_of(&it);
        dbus_message_iter_next(&it);
        dbus_message_iter_recurse(&it, &dict);
        for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY;
             dbus_message_iter_next(&dict)) {
            DBusMessageIter e, v;
            dbus_message_iter_recurse(&dict, &e);
            const char* key = nullptr;
            dbus_message_iter_get_basic(&e, &key);
            dbus_message_iter_next(&e);
            // Each option's value is wrapped in a variant, which has to be entered before text_of
            // can see the real type.
            dbus_message_iter_recurse(&e, &v);
            c.options[key] = text_of(&v);
        }
        // The handle follows the portal's convention, which lets a client work out the path, and
        // listen on it, before it calls. A sender ":1.42" with the token "quorvant7" gives
        // ".../request/1_42/quorvant7": the colon goes and dots become underscores.
        std::string sender = dbus_message_get_sender(call);
        sender.erase(0, 1);
        for (char& ch : sender) {
            if (ch == '.') ch = '_';
        }
        const std::string handle =
            "/org/freedesktop/portal/desktop/request/" + sender + "/" + c.options["handle_token"];
        std::optional<Response> response;
        {
            // The call is stored before anything is sent, so a test that has its answer also finds
            // the call in calls(). The lock is dropped before the sending starts.
            std::lock_guard lock(m_);
            calls_.push_back(c);
            response = response_;
        }
        DBusMessage* reply = dbus_message_new_method_return(call);
        const char* h = handle.c_str();
        dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &h, DBUS_TYPE_INVALID);
        dbus_connection_send(bus, reply, nullptr);
        dbus_message_unref(reply);
        // The caller has its handle but no outcome, like a dialog the user leaves open.
        if (!response) return;
        DBusMessage* signal =
            dbus_message_new_signal(handle.c_str(), "org.freedesktop.portal.Request", "Response");
        // Addressed to the caller alone rather than broadcast on the bus.
        dbus_message_set_destination(signal, dbus_message_get_sender(call));
        DBusMessageIter s, results, entry, v, list;
        dbus_message_iter_init_append(signal, &s);
        dbus_uint32_t code = response->code;
        dbus_message_iter_append_basic(&s, DBUS_TYPE_UINT32, &code);
        // The results are an a{sv} with the single entry "uris", a variant holding an array of
        // strings. The entry is there even when the list is empty, as for a cancel. Containers
        // must be closed innermost first.
        dbus_message_iter_open_container(&s, DBUS_TYPE_ARRAY, "{sv}", &results);
        dbus_message_iter_open_container(&results, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        const char* key = "uris";
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &v);
        dbus_message_iter_open_container(&v, DBUS_TYPE_ARRAY, "s", &list);
        for (const auto& u : response->uris) {
            const char* p = u.c_str();
            dbus_message_iter_append_basic(&list, DBUS_TYPE_STRING, &p);
        }
        dbus_message_iter_close_container(&v, &list);
        dbus_message_iter_close_container(&entry, &v);
        dbus_message_iter_close_container(&results, &entry);
        dbus_message_iter_close_container(&s, &results);
        dbus_connection_send(bus, signal, nullptr);
        dbus_message_unref(signal);
    }

    std::atomic<int> closed_{0};
    mutable std::mutex m_;
    // Empty at the start, so requests stay open until respond() sets an answer.
    std::optional<Response> response_;
    std::vector<Call> calls_;
    quorvant_ui_tests::StandIn service_;  // last: its thread stops before what it fills goes
};

TEST(PortalPicker, EachKindOfAskAndItsAnswer) {
    if (!quorvant_testkit::tool_exists("dbus-daemon")) GTEST_SKIP() << "no dbus-daemon";
    quorvant_ui_tests::PrivateBus bus;
    ASSERT_FALSE(bus.address.empty());
    // No portal on the bus: no back-end, so zenity is used.
    EXPECT_EQ(pk::portal_backend(bus.address), nullptr);
    // Created only after the check above, which needs a bus where nobody owns the portal's name.
    FakeChooser chooser(bus.address);
    ASSERT_TRUE(chooser.ready());
    auto backend = pk::portal_backend(bus.address);
    ASSERT_NE(backend, nullptr);

    struct Row {
        const char* name;
        pk::Ask ask;
        FakeChooser::Response response;
        std::string method;
        // The folder travels as bytes and keeps its \xe9. The suggested name is a D-Bus string,
        // which must be UTF-8, so each \xe9 in "r\xe9sum\xe9.pdf" becomes U+FFFD, the bytes ef bf
        // bd.
        std::map<std::string, std::string> options;  // without the token
        // Follows the code, but also the URIs: code 0 whose only URI contains %00 yields no usable
        // path and counts as Cancelled, not as Chosen with an empty list.
        pk::Answer::Kind kind;
        std::vector<std::string> paths;
    };
    // In the first row three URIs give two paths: "%20" becomes a space, the host "localhost" is
    // accepted, "%E9" becomes the raw byte e9 whatever the encoding, and the https one is dropped.
    // Of the filters, "pdf" becomes a pattern that matches either case, and the "*" among the
    // image extensions is left out. The rows with an empty Ask show that a default ask goes out as
    // OpenFile with nothing but "modal".
    const Row rows[] = {
        {"several files, URIs percent-decoded to bytes",
         {pk::AskKind::PickFiles, "Open", {{"PDF", {"pdf"}}, {"Images", {"png", "*"}}}, "/tmp/in",
          std::nullopt},
         {0, {"file:///tmp/a%20b.pdf", "file://localhost/tmp/caf%E9.pdf", "https://x/y.pdf"}},
         "OpenFile",
         {{"modal", "true"},
          {"multiple", "true"},
          {"filters", "PDF: 0/*.[pP][dD][fF]; Images: 0/*.[pP][nN][gG]"},
          {"current_folder", "/tmp/in"}},
         pk::Answer::Kind::Chosen,
         {"/tmp/a b.pdf", "/tmp/caf\xe9.pdf"}},
        {"a folder", {pk::AskKind::PickFolder, std::nullopt, {}, std::nullopt, std::nullopt},
         {0, {"file:///home/u/Docs"}}, "OpenFile",
         {{"modal", "true"}, {"directory", "true"}}, pk::Answer::Kind::Chosen, {"/home/u/Docs"}},
        {"save with a name that is no UTF-8",
         {pk::AskKind::SaveFile, "Save As", {}, "/tmp/caf\xe9", "r\xe9sum\xe9.pdf"},
         {0, {"file:///tmp/out.pdf"}}, "SaveFile",
         {{"modal", "true"},
          {"current_folder", "/tmp/caf\xe9"},
          {"current_name", "r\xef\xbf\xbdsum\xef\xbf\xbd.pdf"}},
         pk::Answer::Kind::Chosen, {"/tmp/out.pdf"}},
        {"cancelled", {}, {1, {}}, "OpenFile", {{"modal", "true"}}, pk::Answer::Kind::Cancelled,
         {}},
        {"ended by the portal", {}, {2, {}}, "OpenFile", {{"modal", "true"}},
         pk::Answer::Kind::Failed, {}},
        {"a URI with a NUL names no file", {}, {0, {"file:///tmp/a%00b"}}, "OpenFile",
         {{"modal", "true"}}, pk::Answer::Kind::Cancelled, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        chooser.respond(r.response);
        // One chooser serves all the rows and its list keeps growing, so the count from before
        // shows that this ask sent exactly one call.
        const auto before = chooser.calls().size();
        const pk::Answer a = backend->show(r.ask);
        EXPECT_EQ(a.kind, r.kind) << a.error;
        EXPECT_EQ(a.paths, r.paths);
        const auto calls = chooser.calls();
        ASSERT_EQ(calls.size(), before + 1);
        Call c = calls.back();
        EXPECT_EQ(c.method, r.method);
        // The title is a fixed argument of the call, so an ask without one sends an empty string.
        EXPECT_EQ(c.title, r.ask.title.value_or(""));
        EXPECT_THAT(c.options["handle_token"], testing::StartsWith("quorvant"));
        // Only the token's prefix is known in advance. It is checked and then removed from this
        // copy, so that the other options can be compared as a whole.
        c.options.erase("handle_token");
        EXPECT_EQ(c.options, r.options);
    }
}

TEST(PortalPicker, EndClosesTheRequestOnScreen) {
    if (!quorvant_testkit::tool_exists("dbus-daemon")) GTEST_SKIP() << "no dbus-daemon";
    quorvant_ui_tests::PrivateBus bus;
    FakeChooser chooser(bus.address);
    ASSERT_TRUE(chooser.ready());
    auto backend = pk::portal_backend(bus.address);
    ASSERT_NE(backend, nullptr);
    chooser.respond(std::nullopt);  // the user never answers
    // show() doesn't return while the request is open, so it needs a thread of its own.
    auto shown = std::async(std::launch::async, [&] { return backend->show(pk::Ask{}); });
    // Waits up to 500 × 10 ms = 5 s for the request to arrive. Calling end() sooner could hit a
    // moment with no request on screen, which is another case.
    for (int i = 0; i < 500 && chooser.calls().empty(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(chooser.calls().size(), 1u);
    backend->end();
    ASSERT_EQ(shown.wait_for(30s), std::future_status::ready);
    // Being ended by the program is told apart from a cancel by the user.
    EXPECT_EQ(shown.get().kind, pk::Answer::Kind::Failed);
    for (int i = 0; i < 500 && chooser.closed() == 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(chooser.closed(), 1);
}

}  // namespace

}  // namespace portal_picker_test
