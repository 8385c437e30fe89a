#pragma once
// The application's menus: a menu model from fixed lists of command ids and the command
// registry, with every item's enabled and checked state; the in-window bar that draws it; and
// what a chosen menu command does. All of it reaches the application through the window's
// service; the application's own forms of these steps are in app/menu_host.hpp.

#include "morvo_menu/bar.hpp"
#include "morvo_menu/driver.hpp"
#include "morvo_menu/model.hpp"
#include "quorvant_core/result.hpp"
#include "quorvant_ui/commands.hpp"
#include "quorvant_ui/state/workspace.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvant_toolkit {
class Context;
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_ui::services {
class Window;
}

namespace quorvant_ui::menus {

using morvo_menu::model::CommandRef;

// The English menu title or command label behind a label the bar shows.
std::optional<std::string> english(const morvo_menu::bar::Labeled& request);

// One item for a command id: the registry's label and shortcut, else the extra table's, else
// the id itself; `label` replaces the label.
morvo_menu::model::Node menu_item(const services::Window& window, std::string_view id,
                                  std::optional<std::string> label = std::nullopt);

// Enabled and checked for one command in the window's present state.
morvo_menu::keymap::ItemState menu_state(const services::Window& window,
                                         quorvant_toolkit::Context& ctx, const CommandRef& command);

// The whole bar of this frame, states applied.
morvo_menu::model::MenuBar menu_bar(const services::Window& window, quorvant_toolkit::Context& ctx);

// The bar as the window shows it: laid out with the application menu, without the hide items
// that have nothing to act on here.
morvo_menu::model::MenuBar shown_bar(const services::Window& window,
                                     quorvant_toolkit::Context& ctx);

// `shown_bar` as of now, built again only when something it shows changed since the bar that
// this thread built last; valid until the next call on this thread.
const morvo_menu::model::MenuBar& kept_bar(const services::Window& window,
                                           quorvant_toolkit::Context& ctx);

// What menus may run now: modal while a dialog, a prompt or the close request is showing (or
// the command palette), text focus while a text field has the keyboard.
morvo_menu::driver::Gate gate(const services::Window& window, quorvant_toolkit::Context& ctx);

// Runs a chosen menu command (disabled or refused commands do nothing).
void run_menu_command(services::Window& window, quorvant_toolkit::Context& ctx,
                      const CommandRef& command);

// There is no system menu bar to install into here: always false.
bool install_native_menu(services::Window& window, quorvant_toolkit::Context& ctx);

// Draws the in-window bar in `ui` and runs what was chosen.
void show_bar(quorvant_toolkit::Ui& ui, services::Window& window);
// Names what the in-window menu bar shows now (its menus and their state, the gate): equal
// values, the same bar.
std::uint64_t bar_key(const services::Window& window, quorvant_toolkit::Context& ctx);

namespace tab_context {
// Shows the file in the desktop's file manager: through the file manager's D-Bus interface,
// else by opening its folder. Never through a shell.
quorvant_core::Result<void, std::string> reveal_via(std::string_view path);
}  // namespace tab_context

}  // namespace quorvant_ui::menus
