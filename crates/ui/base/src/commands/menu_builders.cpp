/*
 * Builds menu nodes from command ids, open documents and the tool catalog, and reads a side panel
 * back out of a menu command. The caller's `make` turns an id into an item, so this code decides
 * only which items appear and in what order. `from_ids` records the ids it places, and `tools`
 * leaves those out, so the fixed menus must be built before the tools.
 */
#include "quorvant_ui/menu_builders.hpp"

#include "quorvant_engine/catalog.hpp"
#include "quorvant_engine/commands.hpp"
#include "quorvant_ui/commands.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

#include <algorithm>

namespace quorvant_ui::menus {

namespace model = morvo_menu::model;

// Ids are appended to `shown` without clearing it, so one list can collect several menus.
// Separators are not recorded.
std::vector<model::Node> from_ids(std::span<const std::string_view> ids, const MenuItemFn& make,
                                  std::vector<std::string>& shown) {
    std::vector<model::Node> out;
    out.reserve(ids.size());
    for (const auto id : ids) {
        if (id == "---") {
            out.push_back(model::Node::separator());
            continue;
        }
        out.push_back(model::Node::item(make(id)));
        shown.emplace_back(id);
    }
    return out;
}

std::vector<model::Node> documents(std::span<const std::optional<std::string>> labels,
                                   std::optional<std::size_t> active) {
    std::vector<model::Node> out;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (!labels[i]) continue;
        model::Item item;
        // The index is the place in `labels`, gaps included: with the second of three labels
        // missing, the two items carry 0 and 2.
        item.command = {"window.document", nlohmann::json{{"index", i}}};
        item.label = *labels[i];
        item.kind = model::ItemKind::Check;
        // An empty `active` equals no index, so nothing is checked then.
        item.checked = active == i;
        out.push_back(model::Node::item(std::move(item)));
    }
    return out;
}

std::vector<model::Node> tools(const MenuItemFn& make, const std::vector<std::string>& shown) {
    using quorvant_engine::catalog::Availability;
    std::vector<model::Node> out;
    for (const auto& group : quorvant_engine::catalog::groups()) {
        if (group.availability.kind != Availability::Kind::Available) continue;
        std::vector<model::Node> nodes;
        std::vector<std::string_view> added;
        for (const auto& section : group.sections) {
            nodes.push_back(model::Node::separator());
            for (const auto& item : section.items) {
                if (item.availability.kind != Availability::Kind::Available) continue;
                const bool single = item.variants.empty();
                // Both cases give a view into the catalog's own data; a tool without variants is
                // seen as a list of one.
                const std::span<const std::string_view> commands =
                    single ? std::span<const std::string_view>(&item.command, 1) : item.variants;
                for (const auto id : commands) {
                    if (!quorvant_engine::commands::command(id)) continue;
                    // A command the other menus already show is not repeated here.
                    if (std::find(shown.begin(), shown.end(), id) != shown.end()) continue;
                    // `added` starts empty for each group, so this stops repeats within a submenu
                    // but not between two submenus.
                    if (std::find(added.begin(), added.end(), id) != added.end()) continue;
                    added.push_back(id);
                    model::Item built = make(id);
                    // Only a tool with a single command takes the catalog's label. Variants keep
                    // the labels from `make`, since a shared one would make them look the same.
                    if (single) built.label = i18n::words(item.label);
                    nodes.push_back(model::Node::item(std::move(built)));
                }
            }
        }
        out.push_back(model::Node::submenu(i18n::words(group.title), std::move(nodes)));
    }
    return out;
}

std::optional<state::RightPanel> panel(const model::CommandRef& command) {
    const auto& args = command.args;
    if (!args.is_object()) return std::nullopt;
    // The bar's own items say "pane"; "panel" is the older spelling, still accepted.
    auto it = args.find("pane");
    if (it == args.end()) it = args.find("panel");
    // The type is tested before `get_ref`, which throws on a mismatch. A "pane" that is not a
    // string ends the search, without trying "panel".
    if (it == args.end() || !it->is_string()) return std::nullopt;
    return panel_named(it->get_ref<const std::string&>());
}

std::optional<state::RightPanel> panel(const model::Item& item) { return panel(item.command); }

} // namespace quorvant_ui::menus
