#pragma once
// The texts the window shows for commands: shortcut labels and tooltips with the shortcut in
// them, and the rows of the menu bar that the command registry does not hold.

#include "quorvant_engine/commands.hpp"
#include "quorvant_ui/state/workspace.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quorvant_ui::commands {

// A shortcut as the user reads it: "Ctrl+Shift+S" (one "Ctrl" for the command key and Control
// both), or with `mac` the symbol form "⇧⌘S" ("⌃", "⇧", "⌘" in that order, no separators). The
// modifier names and the key name are translated with the context "key".
std::string shortcut_label(const quorvant_engine::commands::Shortcut& shortcut, bool mac = false);

// `tip` ("Save ({key})") translated, with "{key}" replaced by the label of the command's
// shortcut, or by nothing when the command has none or is unknown.
std::string command_tip(std::string_view tip, std::string_view id, bool mac = false);

} // namespace quorvant_ui::commands

namespace quorvant_ui::menus {

// A menu-bar row that is not a registry command (clipboard items, zoom and view rotation).
struct MenuOnly {
    std::string_view id;
    std::string_view label; // English
    std::optional<quorvant_engine::commands::Shortcut> shortcut;
};

std::optional<MenuOnly> extra(std::string_view id);

// The right-panel a menu item's "panel" argument names ("comments", "bookmarks", ...); none for
// any other text.
std::optional<state::RightPanel> panel_named(std::string_view name);

// The English text of a menu title shown as `label` in the current language; none when no menu
// title matches.
std::optional<std::string_view> english_title(std::string_view label);
// The English label of a menu item's command id: the registry's, else the menu-only row's.
std::optional<std::string_view> english_item(std::string_view id);

} // namespace quorvant_ui::menus
