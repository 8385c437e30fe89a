#pragma once
// The right rail of the side panels: the Inspector kinds' buttons with their marks and, below
// them, the current view's page and zoom controls.

#include <optional>
#include <string>

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_ui/state/workspace.hpp"

namespace quorvant_toolkit {
class Ui;
}
namespace quorvant_ui::app {
class QuorvantApp;
}

namespace quorvant_ui::panels::side_panels {

// What the rail asked for in one frame.
struct RailOutcome {
    std::optional<state::RightPanel> select;  // the open rule for this kind
    bool close = false;                       // the close rule
    std::optional<std::string> command;       // a view control's command id
};

// Draws the rail for the tab in `strip` (the window's right edge).
RailOutcome show_rail(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, std::size_t tab,
                      quorvant_toolkit::Rect strip);

}  // namespace quorvant_ui::panels::side_panels
