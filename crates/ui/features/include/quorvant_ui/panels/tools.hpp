#pragma once
// The Tools pane: the compact list of the catalogue's tool groups, the detail of one group with
// a row per tool, and the header row both share. Everything the pane decides goes through the
// services it is handed (the tabs, the tool pane); the pane keeps no state of its own.

#include <string_view>

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_ui/widgets/panel_header.hpp"

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_engine::catalog {
struct ToolGroup;
}

namespace quorvant_ui::services {
class ToolPane;
struct Workbench;
}  // namespace quorvant_ui::services
namespace quorvant_ui::theme {
struct Tokens;
}

namespace quorvant_ui::panels::tools {

// The pane's content for this frame, filling `ui`'s region: the organizer's panel while the
// active tab shows its page grid, else what the app's left panel names.
void left_panel(quorvant_toolkit::Ui& ui, services::Workbench& bench);

// The header row the pane's views share, and the one-line label of its rows: widgets/panel_header.hpp.
using widgets::HeaderButton;
using widgets::HeaderClicks;
using widgets::panel_header;
using widgets::row_label;

// The compact list of tool groups with "View more" / "View less"; choosing a row opens its
// group in the pane.
void all_tools(quorvant_toolkit::Ui& ui, services::Workbench& bench);

// The grey "Not yet" pill at the right end of a 34-point tool row whose command only says it
// isn't available yet; returns its left edge. Rows that work carry no pill.
float not_yet_pill(quorvant_toolkit::Ui& ui, const theme::Tokens& tokens, const quorvant_toolkit::Rect& row);

// The detail of one group: back and close, the planned notice, the group's own content and a
// row per item; the command chosen this frame, if any, runs at the end.
void tool_detail(quorvant_toolkit::Ui& ui, services::Workbench& bench,
                 const quorvant_engine::catalog::ToolGroup& group);

// Ends the text tools when the pane goes back to the list: the add-text and edit-text tools
// give way to the select tool, and an open paragraph editor is finished (applied only when it
// changed something).
void leave_text_tools(services::ToolPane& pane);

}  // namespace quorvant_ui::panels::tools
