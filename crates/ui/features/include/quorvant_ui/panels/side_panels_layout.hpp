#pragma once
// The side-panel layout kept with the preferences: read back at start-up (an older layout form
// is migrated once), and read and changed by commands that come without the mouse.

#include "quorvant_core/result.hpp"
#include "quorvant_ui/panels/side_panels_state.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace quorvant_ui::services {
class ToolPane;
struct Workbench;
}  // namespace quorvant_ui::services
namespace quorvant_ui::state {
struct RightPanel;
}

namespace quorvant_ui::panels::side_panels {

// What the stored preferences say of the layout.
struct RestoredPanels {
    float tools_width = 272;
    float side_width = 330;
    ToolsSide tools_side = ToolsSide::Left;
    // Absent when nothing was stored: the app keeps its own flag.
    std::optional<bool> tools_open;
    // An older layout that did not show the right panel: it starts closed.
    bool inspector_hidden = false;
    friend bool operator==(const RestoredPanels&, const RestoredPanels&) = default;
};

// Reads the whole preferences object (the older form lives beside "side_panels"). Never fails:
// whatever is missing or unreadable gives its default.
RestoredPanels restore(const nlohmann::json& prefs);

// Puts a restored layout into `layout` (and the Tools pane's open flag); answers whether the
// right panel must stay closed.
bool apply_restored(SidePanels& layout, services::ToolPane& pane, const RestoredPanels& restored);

// The layout as the control channel describes it: `layout`, the kind the Inspector shows
// (none while closed) and whether the Tools pane is open.
nlohmann::json state(const SidePanels& layout, const std::optional<state::RightPanel>& inspector,
                     bool tools_open);

// Puts the layout back to its start values (`reset`; `params` is then ignored), or opens,
// closes or resizes one panel as `params` asks ({"panel": "tools"|"side", "open", "width"}).
// Answers {"side_panels": state after}, or the text of what was wrong; a request that fails
// changes nothing.
quorvant_core::Result<nlohmann::json, std::string> command(SidePanels& layout,
                                                           services::Workbench& bench, bool reset,
                                                           const nlohmann::json& params);

}  // namespace quorvant_ui::panels::side_panels
