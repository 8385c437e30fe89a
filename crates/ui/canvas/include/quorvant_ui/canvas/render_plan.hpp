#pragma once
// Which renders a frame wants, in priority order: the page column's wishes, neighbour pages
// prefetched in page-at-a-time mode, trimmed tile cache, and text layers last.

#include <quorvant_ui/canvas/cache.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvant_ui::canvas::cache {

// One render the page column wants this frame.
struct Wanted {
    std::uint32_t page = 0;
    float scale = 1.0f;
    std::uint64_t key = 0;
    std::optional<quorvant_render::raster::Tile> tile;
};

// What the planner reads besides the caches.
struct PlanInput {
    std::vector<Wanted> wanted;
    std::vector<std::uint32_t> visible;   // ascending
    std::vector<std::uint32_t> shown_row; // the one-row mode's pages (empty in other modes)
    bool continuous = true;
    bool two_up = false;
    // Displayed width and height of each page in points; read only when not continuous (the
    // neighbours prefetched), so a continuous column's planner may leave it empty.
    std::vector<std::pair<float, float>> page_sizes;
    float scale = 1.0f; // the current render scale
    std::uint32_t max_texture_side = 4096;
    bool hand_tool = false;
    std::optional<std::string> find_query; // present while a find is open
    bool settling = false;                 // zooming or scrolling has not settled
};

// Settle times of zooming and scrolling, kept from frame to frame.
struct Settle {
    float last_scale = 0.0f;
    double zoom_settle_until = 0.0;
    std::pair<float, float> last_offset{0.0f, 0.0f};
    double scroll_settle_until = 0.0;

    // Before the page column: returns the repaint delay to ask for (ms), 0 for none.
    int note_scale(float s, double now);
    // After the page column: returns the repaint delay to ask for (ms), 0 for none.
    int note_offset(std::pair<float, float> offset, double now);
    bool settling(double now) const { return now < zoom_settle_until || now < scroll_settle_until; }
};

// Plans this frame's requests into `c.planned`, sets `c.visible_pages` and trims `c.tiles`.
// Returns whether a slow page's render was held back because the view is settling: only then
// does the frame after the settle time have anything to plan that this one did not.
bool plan_renders(RenderCache& c, PlanInput in, TextureSink& sink);

} // namespace quorvant_ui::canvas::cache
