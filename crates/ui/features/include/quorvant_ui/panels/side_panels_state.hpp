#pragma once
// The side panels' layout that lasts for the run and is saved with the preferences: the widths
// of the two docked panes and the edge the Tools pane docks on.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>

namespace quorvant_ui::panels::side_panels {

enum class ToolsSide : std::uint8_t { Left, Right };

// The widths' limits, in points.
inline constexpr float kToolsMinWidth = 240;
inline constexpr float kInspectorMinWidth = 260;
inline constexpr float kPaneMaxWidth = 520;

struct SidePanels {
    float tools_width = 272;  // kept within kToolsMinWidth…kPaneMaxWidth
    float side_width = 330;   // the Inspector's; kept within kInspectorMinWidth…kPaneMaxWidth
    ToolsSide tools_side = ToolsSide::Left;
    // The saved form (version 1) of the layout with the Tools pane's open flag.
    nlohmann::json to_json(bool tools_open) const;
    friend bool operator==(const SidePanels&, const SidePanels&) = default;
};

}  // namespace quorvant_ui::panels::side_panels
