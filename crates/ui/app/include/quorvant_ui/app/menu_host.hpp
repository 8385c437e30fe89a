#pragma once
// The menus as the application drives them: the menus' steps taking the application itself
// (for the frame, the handlers and the tests), and the entry of menus and shortcuts into the
// command runner.

#include "quorvant_ui/menus/menus.hpp"

#include <functional>
#include <optional>
#include <string_view>

namespace quorvant_ui::app {
class QuorvantApp;
}
namespace quorvant_ui::menus {

using app::QuorvantApp;

// The menus' steps over the application: each builds the window's service and calls the step
// of the same name in menus.hpp.
morvo_menu::model::Node menu_item(const QuorvantApp& app, std::string_view id,
                                  std::optional<std::string> label = std::nullopt);
morvo_menu::keymap::ItemState menu_state(const QuorvantApp& app, quorvant_toolkit::Context& ctx,
                                         const CommandRef& command);
morvo_menu::model::MenuBar menu_bar(const QuorvantApp& app, quorvant_toolkit::Context& ctx);
morvo_menu::model::MenuBar shown_bar(const QuorvantApp& app, quorvant_toolkit::Context& ctx);
const morvo_menu::model::MenuBar& kept_bar(const QuorvantApp& app, quorvant_toolkit::Context& ctx);
morvo_menu::driver::Gate gate(const QuorvantApp& app, quorvant_toolkit::Context& ctx);
void run_menu_command(QuorvantApp& app, quorvant_toolkit::Context& ctx, const CommandRef& command);
bool install_native_menu(QuorvantApp& app, quorvant_toolkit::Context& ctx);
void show_bar(quorvant_toolkit::Ui& ui, QuorvantApp& app);
std::uint64_t bar_key(const QuorvantApp& app, quorvant_toolkit::Context& ctx);

// The entry of menus and shortcuts into the command runner. Defaults to the application's
// `dispatch_command`, which waits while a form field is typed into; tests install their own.
using DispatchFn = std::function<void(QuorvantApp&, quorvant_toolkit::Context&, std::string_view)>;
void set_dispatch(DispatchFn fn);
void dispatch(QuorvantApp& app, quorvant_toolkit::Context& ctx, std::string_view id);

// Shows a panel on the right (none hides it), remembering that the user closed one.
void choose_right_panel(QuorvantApp& app, std::optional<state::RightPanel> panel);

}  // namespace quorvant_ui::menus
