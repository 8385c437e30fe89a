// The plainest page drawing: blank sheets at their places, with the frame's scrolling applied.

#include <algorithm>
#include <cmath>

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/cache.hpp"
#include "quorvant_ui/canvas/document_area.hpp"

namespace quorvant_ui::canvas {

namespace qt = quorvant_toolkit;

// Scrolls the port first, then paints each shown page that meets the view. One page index ties
// together its entries in placed, page_xforms, visible and wanted.
PagesOut plain_pages(qt::Ui& ui, PageViewport& port, DocView& view, const ColumnContext& cx,
                     const ScrollFrame& sf) {
    PagesOut out;
    // Scrolling happens before drawing; wheel distances over an engaged page wait until after.
    Vec2 d = sf.fling + sf.autoscroll + sf.edge;
    if (!sf.wheel_over_pages) d += sf.line_wheel + sf.point_wheel;
    // The key distance runs opposite to the other vertical distances, so it is subtracted.
    port.scroll_by(static_cast<double>(d.x),
                   static_cast<double>(d.y) - static_cast<double>(sf.key));

    // Cleared before the null layout return, so the previous frame's placements never outlive
    // their layout.
    view.placed.clear();
    view.page_xforms.clear();
    if (cx.layout == nullptr) return out;
    const ColumnLayout& col = *cx.layout;
    const Rect vis = port.visible;
    const qt::Painter painter = ui.painter();
    // Rows are laid out top to bottom: stop once a page starts below the view.
    const double top = port.offset.y + col.content_shift;
    // With an offset of 500, a shift of 20 and a view 800 high, the band runs from 520 to 1320 in
    // layout coordinates; to_screen below gets them with the shift taken off again.
    const double bottom = top + static_cast<double>(vis.height());
    std::vector<PageIndex> row;
    if (!view.continuous) row = shown_row(view, col.pages.size());
    for (std::size_t i = 0; i < col.pages.size(); ++i) {
        if (!view.continuous && std::find(row.begin(), row.end(), i) == row.end()) continue;
        const DRect& r = col.pages[i];
        if (r.y1 < top || r.y0 > bottom) continue;
        const qt::Vec2 a = port.to_screen(r.x0, r.y0 - col.content_shift);
        const qt::Vec2 b = port.to_screen(r.x1, r.y1 - col.content_shift);
        const Rect screen{a, b};
        if (!screen.intersects(vis)) continue;
        view.placed.emplace_back(i, screen);
        xform::PageXform x;
        x.screen = screen;
        // Takes the zoom out of the laid-out size: a width of 1200 with s at 2 gives 600.
        const double s = static_cast<double>(view.zoom * kPointScale);
        x.view_size = {std::max(static_cast<float>(r.width() / s), 1.0f),
                       std::max(static_cast<float>(r.height() / s), 1.0f)};
        x.rotation = view.rotation;
        view.page_xforms.emplace_back(i, x);
        painter.rect_filled(screen, qt::CornerRadius{}, cx.background);
        out.visible.push_back(static_cast<std::uint32_t>(i));
        out.wanted.push_back({static_cast<std::uint32_t>(i), cx.render_scale, cx.scale_key, std::nullopt});
    }
    if (sf.wheel_over_pages) {
        // A reference into the input: it must be summed into w before it is zeroed, and zeroing
        // keeps the same distance from being read again.
        qt::Vec2& rest = ui.ctx().input().wheel_delta;
        const Vec2 w = sf.line_wheel + sf.point_wheel + rest;
        rest = {};
        port.scroll_by(static_cast<double>(w.x), static_cast<double>(w.y));
    }
    return out;
}

}  // namespace quorvant_ui::canvas
