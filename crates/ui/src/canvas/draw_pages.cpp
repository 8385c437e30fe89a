/*
 * Keeps the column's scroll position within its range and joins names into a phrase for messages.
 * draw_pages empties the view's placed pages and their transforms, and carries the caller's
 * PageOut through a PaintCx and back.
 */
#include "quorvant_ui/canvas/draw_pages.hpp"

#include <algorithm>
#include <cmath>

#include "quorvant_ui/canvas/page_hooks.hpp"

namespace quorvant_ui::canvas {

// A positive distance lowers the offset: from y = 100, 30 gives 70 and 150 stops at 0. Non-finite
// input is refused because NaN would pass through the clamp into the position. The inner max keeps
// the clamp's bounds in order when the content is smaller than the viewport. The result is false
// at an edge, while scrolled stays set once anything has moved.
bool ColumnViewport::scroll_by(double dx, double dy) {
    if (!std::isfinite(dx) || !std::isfinite(dy) || (dx == 0 && dy == 0)) return false;
    double nx = std::clamp(x - dx, 0.0, std::max(0.0, max_x));
    double ny = std::clamp(y - dy, 0.0, std::max(0.0, max_y));
    bool moved = nx != x || ny != y;
    x = nx;
    y = ny;
    scrolled = scrolled || moved;
    return moved;
}

DRect ColumnViewport::content() const {
    return {x, y, x + static_cast<double>(screen.width()), y + static_cast<double>(screen.height())};
}

// One name stands alone, two give "a and b", three give "a, b and c"; an empty list gives an empty
// string.
std::string PageHooks::calc_names(const std::vector<std::string>& names) {
    std::string s;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) s += i + 1 == names.size() ? " and " : ", ";
        s += names[i];
    }
    return s;
}

ColumnDrawn draw_pages(quorvant_toolkit::Ui& ui, ColumnViewport& viewport, DocView& view,
                       const ColumnFrame& frame, PageOut& out, AreaData* area) {
    (void)ui;
    (void)viewport;
    (void)area;
    view.placed.clear();
    view.page_xforms.clear();
    PaintCx cx;
    cx.out = std::move(out);
    out = PageOut{};
    cx.frame = frame;
    out = std::move(cx.out);
    return {};
}

void draw_page(quorvant_toolkit::Ui& ui, DocView& view, PaintCx& cx, std::uint32_t page) {
    (void)ui;
    (void)view;
    (void)cx;
    (void)page;
}

}  // namespace quorvant_ui::canvas
