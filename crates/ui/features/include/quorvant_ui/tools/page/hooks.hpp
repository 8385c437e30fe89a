#pragma once
// The tools' side of the document view: the page input's families, the page column's hooks
// (tool input, stamp preview, overlays, editing backgrounds, calculation order, the page menu)
// and the document area's tool steps. install() registers them with the view; the application
// calls it at start-up, and a program that draws the view without the application calls it
// first as well.

namespace quorvant_ui::canvas {
class AreaTools;
class PageHooks;
class ToolFamilies;
}  // namespace quorvant_ui::canvas

namespace quorvant_ui::tools::page {

canvas::ToolFamilies& families();
canvas::PageHooks& page_hooks();
canvas::AreaTools& area_tools();

// Registers the three with the view (canvas::install_tool_hooks); calling it again is harmless.
void install();

}  // namespace quorvant_ui::tools::page
