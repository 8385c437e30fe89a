#pragma once
// Reshapes a platform-neutral menu bar into the layout a macOS user expects: the application
// menu named after the program, the completed Window menu, Close Window at the end of File,
// and every standard shortcut handed to its standard item unless one of the application's own
// commands already uses it (each such decision is returned as a Clash). The in-window bar
// draws the same layout on every platform. Stateless: every call builds a new result.

#include "morvo_menu/model.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvo_menu::layout {

using model::Chord;
using model::CommandRef;

struct LayoutOptions {
    std::string app;                                      // the application's display name
    std::function<std::string(std::string_view)> tr;      // translation; identity when empty
    std::vector<std::pair<Chord, CommandRef>> extra_keys; // chords taken besides the items'

    // `tr` of `english` with every "{app}" replaced by `app`.
    std::string text(std::string_view english) const;
};

// A standard shortcut displaced by the application's own command.
struct Clash {
    CommandRef command;  // the owner of the wanted chord
    std::string item;    // "Settings", "Hide", "Hide Others", "Quit", "Close Window", "Minimize"
    std::string note;    // what happened to the standard item
    Chord chord;         // the wanted chord
    friend bool operator==(const Clash&, const Clash&) = default;
};

struct Layout {
    model::MenuBar bar;
    std::vector<Clash> clashes;  // in the order Settings, Hide, Hide Others, Quit, Close Window, Minimize
};

Layout mac_layout(const model::MenuBar& bar, const LayoutOptions& options);

// The copy of the bar that platform `platform` (0–3) shows; standard nodes stay only for
// platform 0.
model::MenuBar shown_on(const model::MenuBar& bar, unsigned platform);
std::vector<model::Node> keep(const std::vector<model::Node>& nodes, std::uint8_t bit,
                              bool keep_standard);

// The first menu with `role`; a new empty one (title `options.text(english_title)`) is
// inserted when there is none: File first, Edit after File, Help last, others before Help.
model::Menu& ensure_menu(std::vector<model::Menu>& menus, model::MenuRole role,
                         std::string_view english_title, const LayoutOptions& options);

// An item's own command, or every command below a submenu in order.
std::vector<CommandRef> node_commands(const model::Node& node);

// One radio item per document that is not hidden, in list order.
std::vector<model::Node> document_items(const std::vector<model::Document>& documents);

// The application menu's Hide and Hide Others items act on nothing where there is no
// application-wide hiding (X11 desktops): removes both, with a separator they leave doubled.
void drop_hide_items(model::MenuBar& bar);

namespace take {

using Pick = std::function<bool(const model::Node&)>;

// Removes and returns the first node that `pick` accepts: the list's own nodes first, then the
// children of each submenu in order, recursively. Removes at most one node per call.
std::optional<model::Node> walk(std::vector<model::Node>& nodes, const Pick& pick);

// The picks the layout uses.
bool item_with_role(const model::Node& node, model::ItemRole role);
bool item_or_submenu_with_role(const model::Node& node, model::ItemRole role);
bool submenu_with_role(const model::Node& node, model::ItemRole role);

}  // namespace take

}  // namespace morvo_menu::layout
