#pragma once
// The generated parts of the menu bar: menus made from lists of command ids, the open
// documents, and the Tools menu made from the tools catalogue.

#include "morvo_menu/model.hpp"
#include "quorvant_ui/state/workspace.hpp"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_ui::menus {

// Builds the menu item of one command id (label, shortcut, enabled state).
using MenuItemFn = std::function<morvo_menu::model::Item(std::string_view id)>;

// One node per id in order: "---" is a separator, any other id the item `make` builds. Every
// item's id is appended to `shown`, the ids the menu bar already shows.
std::vector<morvo_menu::model::Node> from_ids(std::span<const std::string_view> ids,
                                              const MenuItemFn& make,
                                              std::vector<std::string>& shown);

// The open documents: for each labelled tab in order, "window.document" with {"index": tab},
// the label as text, checked on the active tab. Tabs without a label are left out.
std::vector<morvo_menu::model::Node> documents(std::span<const std::optional<std::string>> labels,
                                               std::optional<std::size_t> active);

// One submenu per ready catalogue group, titled with its translated title: per section a
// separator, then each ready item's registry commands that the bar does not show yet (`shown`)
// and this submenu does not hold yet. An item of one command shows the item's own name.
std::vector<morvo_menu::model::Node> tools(const MenuItemFn& make,
                                           const std::vector<std::string>& shown);

// The right panel a "view.panel" command names through its {"pane": name} argument ("panel" is
// accepted too); none without one.
std::optional<state::RightPanel> panel(const morvo_menu::model::CommandRef& command);
std::optional<state::RightPanel> panel(const morvo_menu::model::Item& item);

} // namespace quorvant_ui::menus
