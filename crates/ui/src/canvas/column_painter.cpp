/*
 * Paints the column of pages for one frame. It gathers the scroll distances, permissions and
 * layout into a ColumnFrame, lists the pages near the viewport and passes it all to draw_pages.
 * The scroll position goes out in a ColumnViewport and is copied back afterwards, so the port
 * keeps whatever position the drawing leaves. What was drawn then becomes the lists of wanted and
 * visible pages for the caller.
 */
#include "quorvant_ui/canvas/column_painter.hpp"

#include <cmath>

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/draw_pages.hpp"

namespace quorvant_ui::canvas {

namespace tk = quorvant_toolkit;

namespace {

// Extra reach above and below the viewport, so that pages just out of sight are listed too.
constexpr double kListMargin = 400;

}  // namespace

PagesOut paint_column(tk::Ui& ui, PageViewport& port, DocView& view, const ColumnContext& cx,
                      const ScrollFrame& sf, const DocInfo* info) {
    ColumnFrame f;
    // Distances are signed like wheel deltas (positive moves the content down), the key
    // scroll the other way.
    f.scroll_now = sf.fling + sf.autoscroll + sf.edge + tk::Vec2{0, -sf.key};
    f.scroll_motion = sf.line_wheel + sf.point_wheel;
    f.defer_motion = sf.wheel_over_pages;
    f.render_scale = cx.render_scale;
    f.scale_key = cx.scale_key;
    f.pixels_per_point = ui.ctx().pixels_per_point();
    f.info = info;
    f.comment_author = cx.author;
    f.stamp_text = cx.stamp_by;
    f.text_select = cx.switches.text_selection;
    f.may_annotate = cx.switches.may_annotate;
    f.may_copy = cx.switches.may_copy;
    f.may_fill_forms = cx.switches.may_fill_forms;
    f.may_change_pages = cx.switches.may_assemble;
    f.may_modify = cx.switches.may_modify;
    f.page_pointer = true;
    const tk::Color bg = cx.background;
    // Opaque: straight and premultiplied bytes agree.
    f.paper = {bg.r, bg.g, bg.b, 255};
    f.visible_rect = port.visible;
    // Without a layout the frame's rectangles stay as default-made, and the listing below has no
    // pages to go through.
    if (cx.layout != nullptr) {
        const ColumnLayout& col = *cx.layout;
        f.layout_rects = col.pages;
        f.content_width = col.content_width;
        f.content_height = col.content_height;
        f.layout_top = col.content_shift;
    }

    ColumnViewport vp;
    vp.screen = port.visible;
    vp.x = port.offset.x;
    vp.y = port.offset.y;
    vp.max_x = port.max.x;
    vp.max_y = port.max.y;
    // The pages near the viewport, in column order, after this frame's scroll (draw_pages
    // applies the same distances first; listing with the larger reach covers both).
    const double reach = kListMargin + std::abs(static_cast<double>(f.scroll_now.y)) +
                         std::abs(static_cast<double>(f.scroll_motion.y));
    // Page rectangles include the content shift and the offset doesn't, so the shift is added
    // before comparing. With offset 1000, no shift, a height of 800 and a scroll of -50, the reach
    // is 450 and the range runs from 550 to 2250. The reach uses absolute values because the
    // scroll may go either way.
    const double top = vp.y + f.layout_top - reach;
    const double bottom = vp.y + f.layout_top + static_cast<double>(port.visible.height()) + reach;
    for (std::size_t i = 0; i < f.layout_rects.size(); ++i) {
        const DRect& r = f.layout_rects[i];
        // A page that overlaps the range only in part, or just touches its edge, is listed as
        // well.
        if (r.y1 >= top && r.y0 <= bottom) f.page_list.push_back(static_cast<std::uint32_t>(i));
    }

    PageOut out;
    ColumnDrawn drawn = draw_pages(ui, vp, view, f, out, nullptr);
    port.offset = {vp.x, vp.y};
    view.content_id = drawn.column_id;

    PagesOut result;
    result.wanted = std::move(drawn.wants);
    result.visible = std::move(drawn.visible);
    // Placing a stamp or a form field finishes the tool's work; either one is enough.
    result.tool_done = out.stamp_placed || out.field_placed;
    return result;
}

// The painter is made on the first call and shared after that, so the reference stays good until
// the program exits. Columns painted through it get no document info.
const PagePainter& column_painter() {
    static const PagePainter painter = [](tk::Ui& ui, PageViewport& port, DocView& view,
                                          const ColumnContext& cx, const ScrollFrame& sf) {
        return paint_column(ui, port, view, cx, sf, nullptr);
    };
    return painter;
}

}  // namespace quorvant_ui::canvas
