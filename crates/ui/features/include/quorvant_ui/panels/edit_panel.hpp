#pragma once
// The Edit panel: what the Tools pane shows for the tool group "edit". A header (back, title,
// Preferences, close), a context block that follows the edit tools on the page (the object
// selection, the open paragraph editor's format, a selected added image or text box, or the
// add-text tool's style for new boxes) and the group's catalogue rows. It acts through the
// services it is handed: workspace changes, edits through the tabs' road and at most one
// command per frame.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_engine/catalog.hpp"
#include "quorvant_toolkit/response.hpp"
#include "quorvant_ui/panels/format_text_ui.hpp"

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit
namespace quorvant_ui::canvas {
struct DocView;
}  // namespace quorvant_ui::canvas
namespace quorvant_ui::services {
struct Workbench;
}  // namespace quorvant_ui::services
namespace quorvant_ui::theme {
struct Tokens;
}  // namespace quorvant_ui::theme
namespace quorvant_ui::tools::edit_text_ui {
struct LineEditor;
}  // namespace quorvant_ui::tools::edit_text_ui

namespace quorvant_ui::panels::edit {

// The panel for one frame over the catalogue group `group` (the group "edit").
void edit_panel(quorvant_toolkit::Ui& ui, services::Workbench& bench, const theme::Tokens& tokens,
                const quorvant_engine::catalog::ToolGroup& group);

// The block between the header and the rows, for one frame (drawn by edit_panel).
void context_block(quorvant_toolkit::Ui& ui, services::Workbench& bench, const theme::Tokens& tokens);

// One catalogue row 34 points high across the pane: wash, icon, label and the tooltip of a
// planned or optional item; an available row whose command would only say it isn't available
// yet (`works` false) is greyed and carries the "Not yet" pill. Every status reacts to clicks.
quorvant_toolkit::Response edit_row(quorvant_toolkit::Ui& ui, const theme::Tokens& tokens, std::string_view icon,
                                    std::string_view label, quorvant_engine::catalog::Availability status,
                                    bool works = true);

// The Format text panel over an added text box's style, with the three families as its only
// fonts; of its outcomes only a chosen family is used. Returns the panel's result.
format_text_ui::PanelResult added_text_format(quorvant_toolkit::Ui& ui, const theme::Tokens& tokens, format_text_ui::FormatValues& format);

// The text the font chooser shows for an open paragraph editor: the chosen document font's
// name, else the family's when it changed or was chosen, else the paragraph's own font name
// without its subset tag, else "Keep source fonts" (translated).
std::string editor_font_label(const quorvant_ui::tools::edit_text_ui::LineEditor& editor,
                              const std::vector<format_text_ui::DocumentFontEntry>& fonts);

// How many page objects the edit-text tool has selected in a view: the object selection's own
// count, unless a test installs another source.
using ObjectCount = std::function<std::size_t(const canvas::DocView&)>;
std::size_t selected_objects(const canvas::DocView& view);
// Installs the count's source (none: the object selection).
void set_object_count(ObjectCount count);

}  // namespace quorvant_ui::panels::edit
