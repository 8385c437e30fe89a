#pragma once
// The platform-neutral menu model: a bar of titled menus, each a tree of command items,
// separators, submenus and the system's own items, plus the open documents for the Window menu.
// Applications build a fresh model every frame; the two 64-bit keys tell a native menu whether
// it must be rebuilt (structure), partly rebuilt (window) or only updated in place.

#include "morvo_keymap/command.hpp"
#include "morvo_keymap/key.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace morvo_menu::model {

using morvo_keymap::Chord;
using morvo_keymap::CommandRef;

enum class MenuRole : std::uint8_t { Plain, App, File, Edit, View, Window, Help };
enum class ItemKind : std::uint8_t { Plain, Check, Radio };
enum class ItemRole : std::uint8_t { About, Settings, Quit, Hide, Minimize, Appearance, Language };
enum class StandardItem : std::uint8_t { Services, ShowAll, Minimize, Zoom, BringAllToFront, CloseWindow };

// Every platform shows an item with the full mask; bit n stands for platform n (0 = macOS).
inline constexpr std::uint8_t kAllPlatforms = 0x0F;

struct Item {
    CommandRef command;
    std::string label;
    ItemKind kind = ItemKind::Plain;
    bool checked = false;  // only meaningful for Check and Radio items
    bool enabled = true;
    bool assigned_key = false;  // the layout gave the item its shortcut
    std::optional<Chord> key;
    std::optional<ItemRole> role;
    std::uint8_t shown_on = kAllPlatforms;
};

struct Node;

struct Separator {};

struct Submenu {
    std::string title;
    std::vector<Node> children;
    std::optional<ItemRole> role;
    std::uint8_t shown_on = kAllPlatforms;
};

struct Standard {
    std::string title;
    StandardItem kind = StandardItem::Services;
};

struct Node {
    std::variant<Item, Separator, Submenu, Standard> v;

    static Node item(Item i) { return Node{std::move(i)}; }
    static Node separator() { return Node{Separator{}}; }
    static Node submenu(std::string title, std::vector<Node> children,
                        std::optional<ItemRole> role = std::nullopt) {
        return Node{Submenu{std::move(title), std::move(children), role, kAllPlatforms}};
    }
    static Node standard(std::string title, StandardItem kind) {
        return Node{Standard{std::move(title), kind}};
    }

    Item* as_item() { return std::get_if<Item>(&v); }
    const Item* as_item() const { return std::get_if<Item>(&v); }
    Submenu* as_submenu() { return std::get_if<Submenu>(&v); }
    const Submenu* as_submenu() const { return std::get_if<Submenu>(&v); }
    bool is_separator() const { return std::holds_alternative<Separator>(v); }
    bool is_standard() const { return std::holds_alternative<Standard>(v); }
};

// Variants must match; separators are equal; items compare every field, `checked` only when
// the kind is not Plain.
bool operator==(const Item& a, const Item& b);
bool operator==(const Node& a, const Node& b);

struct Menu {
    std::string title;
    std::vector<Node> items;
    MenuRole role = MenuRole::Plain;
};

struct Document {
    CommandRef command;  // brings the document to the front
    std::string title;
    bool current = false;
    bool hidden = false;
};

struct MenuBar {
    std::vector<Menu> menus;
    std::vector<Document> documents;

    // Every item of every menu, depth first in menu order (a submenu's items at its place);
    // separators, standard nodes and documents are skipped.
    void for_each_item_mut(const std::function<void(Item&)>& fn);
    std::vector<const Item*> items() const;
    // Sets `role` on every item whose command equals `command`, at every depth.
    void tag_item(const CommandRef& command, ItemRole role);
};

// Feeds the nodes into the key stream (`out` collects the bytes the hash runs over).
void hash_nodes(const std::vector<Node>& nodes, std::string& out);
// The key of the first Window menu's nodes; the key of the empty stream without one.
std::uint64_t window_key(const MenuBar& bar);
// The key of every menu's title, role and nodes, with the Window menu's document items and
// the separators that trail them left out, so documents change only the window key.
std::uint64_t structure_key(const MenuBar& bar);

// Drops empty submenus (after tidying their children) and leading, trailing and doubled
// separators.
std::vector<Node> tidy(std::vector<Node> nodes);

// Calls `fn` for every item of `nodes`, depth first.
void for_each_item(std::vector<Node>& nodes, const std::function<void(Item&)>& fn);

}  // namespace morvo_menu::model

namespace morvo_menu::keymap {

// What the application says of one item: enabled, and a checked value when it has one.
struct ItemState {
    bool enabled = true;
    std::optional<bool> checked;
};

// Writes the application's state into every item, leaving alone the library's own commands
// and the items whose command is in `skip`. A checked value turns a Plain item into a Check
// item; Radio items stay radio.
void apply_state(model::MenuBar& bar, const std::vector<model::CommandRef>& skip,
                 const std::function<ItemState(const model::Item&)>& state);

// The library's own null-argument commands, served by the menu library itself.
bool is_library_command(const model::CommandRef& command);

}  // namespace morvo_menu::keymap
