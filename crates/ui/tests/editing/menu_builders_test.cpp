/*
 * Checks the functions that build menu nodes from command ids, open tabs and the tool catalog, and
 * the one that reads a panel out of a menu item. The list and tools builders get their items from
 * a callback, so the tests supply a plain one that labels items from the command registry. Ids
 * already shown matter to both: the list builder adds to them, and the tools builder leaves out
 * the commands it is told are on display.
 */
#include "quorvant_engine/catalog.hpp"
#include "quorvant_engine/commands.hpp"
#include "quorvant_ui/menu_builders.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace menu_builders_test {

namespace {

namespace model = morvo_menu::model;
using quorvant_ui::menus::MenuItemFn;

// Items named after their command, with the registry's label.
const MenuItemFn kMake = [](std::string_view id) {
    model::Item item;
    item.command = {std::string(id), nullptr};
    const auto* spec = quorvant_engine::commands::command(id);
    // An id that the registry does not know becomes its own label, so building an item does not
    // fail on it.
    item.label = spec ? std::string(spec->label) : std::string(id);
    return item;
};

TEST(MenuBuilders, ListOfIdsWithSeparatorsRecordsWhatIsShown) {
    const std::string_view ids[] = {"file.open", "---", "file.save", "file.save_as"};
    std::vector<std::string> shown{"edit.undo"};
    const auto nodes = quorvant_ui::menus::from_ids(ids, kMake, shown);
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(nodes[0].as_item()->command.id, "file.open");
    EXPECT_TRUE(nodes[1].is_separator());
    EXPECT_EQ(nodes[3].as_item()->label, "Save as\u2026");
    // The ids are appended, so "edit.undo" from before stays in front. The separator makes a node
    // but is not recorded, which gives four nodes and three new ids.
    EXPECT_EQ(shown, (std::vector<std::string>{"edit.undo", "file.open", "file.save",
                                               "file.save_as"}));
}

TEST(MenuBuilders, OpenDocumentsSkipUnlabelledTabsAndCheckTheActiveOne) {
    const std::optional<std::string> labels[] = {"a.pdf", std::nullopt, "c.pdf"};
    const auto nodes = quorvant_ui::menus::documents(labels, 2);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].as_item()->label, "a.pdf");
    EXPECT_EQ(nodes[0].as_item()->command.id, "window.document");
    EXPECT_EQ(nodes[0].as_item()->command.args, (nlohmann::json{{"index", 0}}));
    EXPECT_FALSE(nodes[0].as_item()->checked);
    // The index is the tab's position, not the row's: "c.pdf" is the second row but keeps index 2,
    // since the tab without a label still counts. The active tab is compared by the same index.
    EXPECT_EQ(nodes[1].as_item()->command.args, (nlohmann::json{{"index", 2}}));
    EXPECT_TRUE(nodes[1].as_item()->checked);
}

TEST(MenuBuilders, ToolsMenuHoldsReadyRegistryCommandsNotShownElsewhere) {
    using quorvant_engine::catalog::Availability;
    std::size_t ready = 0;
    for (const auto& g : quorvant_engine::catalog::groups()) {
        // The comparison adds 1 or 0, so this counts the available groups. The menu must have one
        // submenu for each of them.
        ready += g.availability.kind == Availability::Kind::Available;
    }
    const auto everything = quorvant_ui::menus::tools(kMake, {});
    ASSERT_EQ(everything.size(), ready);
    // Pick one command the menu shows, and tell the builder the bar shows it already.
    std::string some;
    for (const auto& sub : everything) {
        // Starts empty for each submenu: a command may not appear twice within one, but it may
        // appear in several.
        std::set<std::string> seen;
        for (const auto& n : sub.as_submenu()->children) {
            if (const auto* item = n.as_item()) {
                EXPECT_TRUE(quorvant_engine::commands::command(item->command.id));
                EXPECT_TRUE(seen.insert(item->command.id).second) << item->command.id;
                if (some.empty()) some = item->command.id;
            }
        }
    }
    // Without a command to leave out, the second half would pass without testing anything.
    ASSERT_FALSE(some.empty());
    const auto without = quorvant_ui::menus::tools(kMake, {some});
    for (const auto& sub : without) {
        for (const auto& n : sub.as_submenu()->children) {
            if (const auto* item = n.as_item()) {
                EXPECT_NE(item->command.id, some);
            }
        }
    }
}

TEST(MenuBuilders, ToolItemOfOneCommandShowsTheItemName) {
    using quorvant_engine::catalog::Availability;
    const auto menu = quorvant_ui::menus::tools(kMake, {});
    std::size_t checked = 0;
    for (const auto& group : quorvant_engine::catalog::groups()) {
        if (group.availability.kind != Availability::Kind::Available) continue;
        for (const auto& section : group.sections) {
            for (const auto& item : section.items) {
                // Skips items that are not available, that have variants or whose command is not
                // in the registry, since the check below is about an item that stands for one
                // registered command.
                if (item.availability.kind != Availability::Kind::Available ||
                    !item.variants.empty() || !quorvant_engine::commands::command(item.command)) {
                    continue;
                }
                // The first time the command appears in the menu it carries this item's name.
                for (const auto& sub : menu) {
                    for (const auto& n : sub.as_submenu()->children) {
                        const auto* built = n.as_item();
                        // The callback labels items with the registry's text, so a match with the
                        // catalog's name shows that the builder replaced the label where the two
                        // differ.
                        if (built && built->command.id == item.command &&
                            built->label == item.label) {
                            ++checked;
                        }
                    }
                }
            }
        }
    }
    // Asks for at least one match, not one for each item: a command listed under several names
    // need not show them all.
    EXPECT_GT(checked, 0u);
}

TEST(MenuBuilders, PanelArgument) {
    using quorvant_ui::state::RightPanel;
    model::Item item;
    item.command = {"view.panel", nlohmann::json{{"panel", "layers"}}};
    EXPECT_EQ(quorvant_ui::menus::panel(item), RightPanel(RightPanel::Layers));
    // A number in place of a name gives no panel and does not throw, and so do null arguments.
    item.command.args = nlohmann::json{{"panel", 3}};
    EXPECT_FALSE(quorvant_ui::menus::panel(item));
    item.command.args = nullptr;
    EXPECT_FALSE(quorvant_ui::menus::panel(item));
    item.command.args = nlohmann::json{{"panel", "Layers"}};
    EXPECT_FALSE(quorvant_ui::menus::panel(item));
    // The bar's own items name the panel under "pane"; it wins over "panel".
    item.command.args = nlohmann::json{{"pane", "tags"}};
    EXPECT_EQ(quorvant_ui::menus::panel(item), RightPanel(RightPanel::Tags));
    item.command.args = nlohmann::json{{"pane", "search"}, {"panel", "tags"}};
    // Passes the command itself, not the item; both forms are accepted.
    EXPECT_EQ(quorvant_ui::menus::panel(item.command), RightPanel(RightPanel::Search));
    // An unknown name under "pane" gives no panel.
    item.command.args = nlohmann::json{{"pane", "nowhere"}};
    EXPECT_FALSE(quorvant_ui::menus::panel(item));
}

}  // namespace

}  // namespace menu_builders_test
