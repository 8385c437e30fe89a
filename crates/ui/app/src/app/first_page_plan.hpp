#pragma once
// The opening page's first picture: where the window puts the page column and what it asks
// for there, shared by the first frame's plan and the guess made before the window exists.

#include "quorvant_render/inspect.hpp"
#include "quorvant_render/render_request.hpp"
#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_ui/state/workspace.hpp"
#include "quorvant_ui/panels/side_panels_state.hpp"

#include <optional>
#include <span>

namespace quorvant_ui::canvas {
struct DocView;
}  // namespace quorvant_ui::canvas

namespace quorvant_ui::app::first_page {

// What decides the page column's width and height; a new window's at first.
struct Chrome {
    bool full_screen = false;
    bool tab_strip_in_title_bar = false;
    state::Mode mode = state::Mode::AllTools;
    bool all_tools_expanded = false;
    bool left_panel_open = true;
    bool right_panel_open = false;
    panels::side_panels::ToolsSide tools_side = panels::side_panels::ToolsSide::Left;
    float tools_width = 272;
    float side_width = 330;
};

// A texture side every renderer has: a guess made before the renderer exists asks for no
// picture larger than this.
constexpr int kGuessTextureSide = 4096;

// The document area a window of `whole` gives its page column: the window less the tab strip,
// the mode bar, the rail and the panes open beside a document.
quorvant_toolkit::Rect page_column(const Chrome& chrome, quorvant_toolkit::Rect whole);

// The whole-page picture of the view's page that a view not laid out yet asks for first in
// `area` (fitting its zoom there); none when the page would be drawn in tiles.
std::optional<quorvant_render::raster::RenderRequest> opening_request(
    canvas::DocView& v, std::span<const quorvant_render::inspect::PageInfo> pages,
    quorvant_toolkit::Rect area, float pixels_per_point, int max_texture_side);

}  // namespace quorvant_ui::app::first_page
