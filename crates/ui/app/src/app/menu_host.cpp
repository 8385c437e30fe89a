// The menus' steps taking the application, over the window's service, and the entry of menus
// and shortcuts into the command runner.

#include "quorvant_ui/app/menu_host.hpp"

#include "quorvant_ui/app/quorvant_app.hpp"
#include "window_adaptor.hpp"

#include <utility>

namespace quorvant_ui::app {

namespace menu_host {
namespace {

using adaptors::AppWindow;

// The steps that only read take the application as const: the service they are handed is
// const too, so nothing reaches the application's state through it but its const members.
AppWindow reader(const QuorvantApp& app) {
    return AppWindow(const_cast<QuorvantApp&>(app));
}

menus::DispatchFn& dispatch_slot() {
    static menus::DispatchFn fn;
    return fn;
}

}  // namespace
}  // namespace menu_host

}  // namespace quorvant_ui::app

namespace quorvant_ui::menus {

using app::adaptors::AppWindow;
using app::menu_host::reader;
namespace mm = morvo_menu::model;

mm::Node menu_item(const QuorvantApp& app, std::string_view id, std::optional<std::string> label) {
    const AppWindow w = reader(app);
    return menu_item(w, id, std::move(label));
}

morvo_menu::keymap::ItemState menu_state(const QuorvantApp& app, quorvant_toolkit::Context& ctx,
                                         const CommandRef& command) {
    const AppWindow w = reader(app);
    return menu_state(w, ctx, command);
}

mm::MenuBar menu_bar(const QuorvantApp& app, quorvant_toolkit::Context& ctx) {
    const AppWindow w = reader(app);
    return menu_bar(w, ctx);
}

mm::MenuBar shown_bar(const QuorvantApp& app, quorvant_toolkit::Context& ctx) {
    const AppWindow w = reader(app);
    return shown_bar(w, ctx);
}

const mm::MenuBar& kept_bar(const QuorvantApp& app, quorvant_toolkit::Context& ctx) {
    const AppWindow w = reader(app);
    return kept_bar(w, ctx);
}

morvo_menu::driver::Gate gate(const QuorvantApp& app, quorvant_toolkit::Context& ctx) {
    const AppWindow w = reader(app);
    return gate(w, ctx);
}

void run_menu_command(QuorvantApp& app, quorvant_toolkit::Context& ctx, const CommandRef& command) {
    AppWindow w(app);
    run_menu_command(w, ctx, command);
}

bool install_native_menu(QuorvantApp& app, quorvant_toolkit::Context& ctx) {
    AppWindow w(app);
    return install_native_menu(w, ctx);
}

void show_bar(quorvant_toolkit::Ui& ui, QuorvantApp& app) {
    AppWindow w(app);
    show_bar(ui, w);
}

std::uint64_t bar_key(const QuorvantApp& app, quorvant_toolkit::Context& ctx) {
    const AppWindow w = reader(app);
    return bar_key(w, ctx);
}

void set_dispatch(DispatchFn fn) {
    app::menu_host::dispatch_slot() = std::move(fn);
}

void dispatch(QuorvantApp& app, quorvant_toolkit::Context& ctx, std::string_view id) {
    if (const DispatchFn& fn = app::menu_host::dispatch_slot()) {
        fn(app, ctx, id);
    } else {
        app.dispatch_command(ctx, id);
    }
}

void choose_right_panel(QuorvantApp& app, std::optional<state::RightPanel> panel) {
    app.choose_right_panel(panel);
}

}  // namespace quorvant_ui::menus
