// The "app", "console", "color" and "display" objects of every run.

#include <optional>
#include <string>
#include <string_view>

#include "members.hpp"
#include "script.hpp"

namespace quorvant_js::globals {

namespace {

// The shared conversion of "alert" and "launchURL": an object that is neither an array nor
// callable gives its `key` property, anything else itself, as a line of text.
std::string message(duk_context* ctx, duk_idx_t idx, const char* key) {
    // With key "cMsg", both alert("Hi") and alert({cMsg: "Hi"}) give "Hi". An array or a function
    // is converted as itself, since its properties are not arguments by name.
    if (duk_is_object(ctx, idx) && !duk_is_array(ctx, idx) && !duk_is_callable(ctx, idx)) {
        (void)duk_get_prop_string(ctx, idx, key);
        std::string out = host::text_line(ctx, -1);
        duk_pop(ctx);
        return out;
    }
    return host::text_line(ctx, idx);
}

duk_ret_t alert(duk_context* ctx) {
    // The text is made before the host is asked for: reading a property can run a script's getter,
    // which may call another native, and Borrowed throws on a second borrow.
    std::string text = message(ctx, 0, "cMsg");
    host::host(ctx)->message(std::move(text));
    duk_push_int(ctx, 1);  // also when a limit dropped the message
    return 1;
}

duk_ret_t beep(duk_context* ctx) {
    host::host(ctx)->request(model::Beep{});
    return 0;
}

duk_ret_t response(duk_context* ctx) {
    // No question is put to anyone: the script gets null whatever it passed.
    duk_push_null(ctx);
    return 1;
}

duk_ret_t launch_url(duk_context* ctx) {
    std::string url = message(ctx, 0, "cURL");
    host::host(ctx)->request(model::LaunchUrl{std::move(url)});
    return 0;
}

duk_ret_t timer(duk_context* ctx) {
    // Timers never exist: a script cannot leave code to run after its run.
    duk_push_object(ctx);
    // The empty object gives scripts something to store and hand to clearTimeOut or clearInterval,
    // which do nothing.
    return 1;
}

duk_ret_t println(duk_context* ctx) {
    std::string line = host::text_line(ctx, 0);
    host::host(ctx)->console_line(std::move(line));
    return 0;
}

duk_ret_t console_clear(duk_context* ctx) {
    host::host(ctx)->clear_console();
    return 0;
}

}  // namespace

// Names must match exactly, case included: "print" gives no request. The panel numbers are part of
// the request, so they must stay in step with whatever reads ShowPanel.
std::optional<model::Request> menu_item(std::string_view name) {
    if (name == "Print") return model::Print{};
    // A script cannot save the document in place: "Save" asks for Save As as well.
    if (name == "Save" || name == "SaveAs") return model::SaveAs{};
    if (name == "ShowHideBookmarks") return model::ShowPanel{0};
    if (name == "ShowHideThumbnails") return model::ShowPanel{1};
    if (name == "ShowHideFileAttachment") return model::ShowPanel{2};
    if (name == "ShowHideSignatures") return model::ShowPanel{3};
    if (name == "ShowHideOptCont") return model::ShowPanel{4};
    return std::nullopt;
}

namespace {

duk_ret_t exec_menu_item(duk_context* ctx) {
    std::string name = host::text(ctx, 0);
    // An unknown name is ignored without an error, and the script gets undefined either way.
    if (auto r = menu_item(name)) host::host(ctx)->request(std::move(*r));
    return 0;
}

}  // namespace

void push_app(duk_context* ctx) {
    // The returned index counts from the bottom of the frame, so it stays valid while values are
    // pushed above it. The finished object is left on the stack top, where install_globals takes
    // it to define the global.
    duk_idx_t app = duk_push_object(ctx);
    def::function(ctx, app, "alert", alert, 1);
    def::function(ctx, app, "beep", beep, 0);
    def::function(ctx, app, "response", response, 1);
    def::function(ctx, app, "launchURL", launch_url, 2);
    def::function(ctx, app, "execMenuItem", exec_menu_item, 1);
    // Both timer names share one native, so neither ever calls the code it is given.
    def::function(ctx, app, "setTimeOut", timer, 2);
    def::function(ctx, app, "setInterval", timer, 2);
    def::function(ctx, app, "clearTimeOut", document::noop, 1);
    def::function(ctx, app, "clearInterval", document::noop, 1);
    duk_push_string(ctx, "Exchange-Pro");
    // Takes the string just pushed, so each value must be pushed directly before its name is
    // defined. These constants cannot be redefined by a script, unlike the functions above.
    def::constant(ctx, app, "viewerType");
    duk_push_string(ctx, "Full");
    def::constant(ctx, app, "viewerVariation");
    duk_push_int(ctx, 24);
    def::constant(ctx, app, "viewerVersion");
    duk_push_int(ctx, 24);
    def::constant(ctx, app, "formsVersion");
    // The value scripts expect from a viewer on a Unix system.
    duk_push_string(ctx, "UNIX");
    def::constant(ctx, app, "platform");
    duk_push_string(ctx, "ENU");
    def::constant(ctx, app, "language");
}

// Leaves the new object on the stack for the caller. Only "println" and "clear" reach the host;
// showing and hiding have no effect.
void push_console(duk_context* ctx) {
    duk_idx_t console = duk_push_object(ctx);
    def::function(ctx, console, "println", println, 1);
    def::function(ctx, console, "show", document::noop, 0);
    def::function(ctx, console, "hide", document::noop, 0);
    def::function(ctx, console, "clear", console_clear, 0);
}

void push_color_object(duk_context* ctx) {
    struct Colour {
        const char* name;
        const char* space;
        double c[4];
        // How many entries of c count; the rest are padding.
        int n;
    };
    static constexpr Colour kColours[] = {
        {"transparent", "T", {0, 0, 0, 0}, 0},  {"black", "G", {0, 0, 0, 0}, 1},
        {"white", "G", {1, 0, 0, 0}, 1},        {"red", "RGB", {1, 0, 0, 0}, 3},
        {"green", "RGB", {0, 1, 0, 0}, 3},      {"blue", "RGB", {0, 0, 1, 0}, 3},
        {"cyan", "CMYK", {1, 0, 0, 0}, 4},      {"magenta", "CMYK", {0, 1, 0, 0}, 4},
        {"yellow", "CMYK", {0, 0, 1, 0}, 4},    {"dkGray", "G", {0.25, 0, 0, 0}, 1},
        {"gray", "G", {0.5, 0, 0, 0}, 1},       {"ltGray", "G", {0.75, 0, 0, 0}, 1},
    };
    duk_idx_t color = duk_push_object(ctx);
    for (const auto& c : kColours) {
        duk_idx_t arr = duk_push_array(ctx);
        duk_push_string(ctx, c.space);
        duk_put_prop_index(ctx, arr, 0);
        // Builds the array form of a colour: "red" becomes ["RGB", 1, 0, 0], and "transparent",
        // with no components, is just ["T"]. Components start at index 1 because the colour space
        // sits at 0.
        for (int i = 0; i < c.n; ++i) {
            duk_push_number(ctx, c.c[i]);
            duk_put_prop_index(ctx, arr, static_cast<duk_uarridx_t>(i + 1));
        }
        // The arrays are made afresh on each call, so a script that changes one does not alter the
        // table.
        def::open(ctx, color, c.name);
    }
}

void push_display(duk_context* ctx) {
    duk_idx_t display = duk_push_object(ctx);
    // The position is the value: visible 0, hidden 1, noPrint 2, noView 3. Reordering the names
    // would change what scripts read.
    const char* names[] = {"visible", "hidden", "noPrint", "noView"};
    for (int i = 0; i < 4; ++i) {
        duk_push_int(ctx, i);
        def::constant(ctx, display, names[i]);
    }
}

}  // namespace quorvant_js::globals
