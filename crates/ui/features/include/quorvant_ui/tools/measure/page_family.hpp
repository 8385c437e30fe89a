#pragma once
// The measuring tools in the window: their step of the page input (a real tab's page, this
// frame's pointer and keys, the preview painted over the page), the "measure." commands and the
// control channel's tool option.

#include <optional>
#include <string_view>

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_ui/tools/measure/measure_ui.hpp"

namespace quorvant_toolkit {
class Painter;
class Ui;
}  // namespace quorvant_toolkit
namespace quorvant_ui::canvas {
struct PageCall;
}  // namespace quorvant_ui::canvas
namespace quorvant_ui::services {
struct Workbench;
}  // namespace quorvant_ui::services

namespace quorvant_ui::tools::measure_ui {

class PageMappings;

// The page input of the active measuring tool on one drawn page: runs `page_input` for the
// tab's view, paints the preview and sets the crosshair over the page. Whether the tool used
// the page's pointer this frame (a click or a press on the page). Takes nothing when the call
// lacks its page, its document or the session's services. `mappings` keeps the pages' view
// mappings between frames.
bool page_family(canvas::PageCall& call, PageMappings& mappings);

// Paints what `page_input` described, in screen points: the lines and vertex dots, the snap ring
// with the snap's name, the reading beside the pointer. Nothing when there are no points.
void paint_preview(quorvant_toolkit::Ui& ui, const Preview& preview, quorvant_toolkit::Color text);

// A "measure." command: shows the Tools pane at the measuring group; the four tool commands
// also cancel the sketch of the active tab and make their tool the active one.
void command(services::Workbench& bench, std::string_view id);

// The control channel's and command line's tool option: a measuring tool by its exact name
// ("distance", "perimeter", "area", "calibrate") or command id is made active as by its command.
// Whether the value named one.
bool select_by_name(services::Workbench& bench, std::string_view value);

}  // namespace quorvant_ui::tools::measure_ui
