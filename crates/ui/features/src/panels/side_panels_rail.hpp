#pragma once
// The right rail of the side panels: the Inspector kinds' buttons with their marks and, below
// them, the current view's page and zoom controls.

#include <optional>
#include <string>
#include <vector>

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_ui/state/workspace.hpp"

namespace quorvant_toolkit {
class Ui;
}
namespace quorvant_ui::services {
class Tabs;
}

namespace quorvant_ui::panels::side_panels {

// What the rail asked for in one frame.
struct RailOutcome {
    std::optional<state::RightPanel> select;  // the open rule for this kind
    bool close = false;                       // the close rule
    std::optional<std::string> command;       // a view control's command id
};

struct RailEntry;

// Draws the rail for the tab in `strip` (the window's right edge): the kinds `entries` (the
// tab's rail_entries), `open` the one the Inspector shows.
RailOutcome show_rail(quorvant_toolkit::Ui& ui, services::Tabs& tabs, std::size_t tab,
                      const std::vector<RailEntry>& entries,
                      const std::optional<state::RightPanel>& open, quorvant_toolkit::Rect strip);

}  // namespace quorvant_ui::panels::side_panels
