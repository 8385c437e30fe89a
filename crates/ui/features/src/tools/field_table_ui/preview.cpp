/*
 * Draws a laid-out field table over a page, or the reason why it has no cells. paint_preview turns
 * page rectangles into screen rectangles through mapped and to_screen, then paints either the
 * cells with their names or, when laid.cells holds an error, a red outline with the translated
 * message. Both kinds of text go through label, which cuts them to their target. Nothing is
 * remembered between calls.
 */
#include "quorvant_ui/tools/field_table_ui.hpp"

#include <algorithm>
#include <cmath>

#include "quorvant_ui/canvas/overlays.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

namespace quorvant_ui::tools::field_table_ui {

namespace tk = quorvant_toolkit;
namespace ov = canvas::overlays;

namespace {

using canvas::Rgba;
constexpr Rgba kCellFill{27, 52, 84, 89};
constexpr Rgba kErrorRed{209, 59, 59, 255};

// A point of page space (top left of the page as displayed, y down) on the screen.
tk::Vec2 to_screen(tk::Rect screen, tk::Vec2 size, std::uint16_t rotation, double x, double y) {
    const double a = x / std::max<double>(size.x, 0.001);
    const double b = y / std::max<double>(size.y, 0.001);
    double u = a, v = b;
    // At 90 the corner with a = 0, b = 0 gives u = 1, v = 0, the top right of the screen
    // rectangle, and growing x then runs down the screen.
    switch (rotation) {
    case 90: u = 1 - b; v = a; break;
    case 180: u = 1 - a; v = 1 - b; break;
    case 270: u = b; v = 1 - a; break;
    default: break;
    }
    return {screen.min.x + static_cast<float>(u) * (screen.max.x - screen.min.x),
            screen.min.y + static_cast<float>(v) * (screen.max.y - screen.min.y)};
}

// A turn can move the first corner to another side, so the two results are sorted into min and max
// again.
tk::Rect mapped(tk::Rect screen, tk::Vec2 size, std::uint16_t rotation,
                const std::array<double, 4>& r) {
    const tk::Vec2 p = to_screen(screen, size, rotation, r[0], r[1]);
    const tk::Vec2 q = to_screen(screen, size, rotation, r[2], r[3]);
    return {{std::min(p.x, q.x), std::min(p.y, q.y)}, {std::max(p.x, q.x), std::max(p.y, q.y)}};
}

// The strict comparisons also refuse the inverted rectangle that intersect returns for two
// rectangles that do not overlap.
bool valid(tk::Rect r) {
    return std::isfinite(r.min.x) && std::isfinite(r.min.y) && std::isfinite(r.max.x) &&
           std::isfinite(r.max.y) && r.max.x > r.min.x && r.max.y > r.min.y;
}

tk::Rect intersect(tk::Rect a, tk::Rect b) {
    return {{std::max(a.min.x, b.min.x), std::max(a.min.y, b.min.y)},
            {std::min(a.max.x, b.max.x), std::min(a.max.y, b.max.y)}};
}

// White text in a box of `colour`, centred in `target` and cut at its edges.
void label(ov::OverlayPainter& painter, tk::Rect target, std::string_view text, float size,
           Rgba colour) {
    const auto measured = painter.text_size(text, size);
    if (!measured) return;
    const tk::Vec2 box_size{measured->x + 6, measured->y + 2};
    const tk::Vec2 centre{(target.min.x + target.max.x) / 2, (target.min.y + target.max.y) / 2};
    const tk::Rect box{{centre.x - box_size.x / 2, centre.y - box_size.y / 2},
                       {centre.x + box_size.x / 2, centre.y + box_size.y / 2}};
    const tk::Rect shown = intersect(box, target);
    if (!valid(shown)) return;
    painter.rect(shown, 1, colour, 0, ov::kNone, ov::Place::Inside);
    // Placed from the whole box and clipped to the visible part, so a text that is too long stays
    // centred and loses both ends.
    painter.text({box.min.x + 3, box.min.y + 1}, text, size, ov::kWhite, shown);
}

}  // namespace

void paint_preview(ov::OverlayPainter& painter, tk::Rect page_screen, tk::Vec2 page_size,
                   std::uint16_t rotation, const Laid& laid) {
    const bool turned = rotation == 90 || rotation == 270;
    const float on_screen = turned ? page_screen.max.y - page_screen.min.y
                                   : page_screen.max.x - page_screen.min.x;
    // The zoom is screen length over page width, and at a quarter turn that width lies along the
    // screen's height. A width of 600 shown over 900 gives 1.5, for which label_size returns its
    // upper limit of 13.
    const float size = label_size(on_screen / std::max(page_size.x, 0.001f));
    const tk::Rect area = mapped(page_screen, page_size, rotation, laid.table.area);
    if (laid.cells) {
        if (valid(area)) painter.rect(area, 0, ov::kNone, 1, ov::kAccent30, ov::Place::Middle);
        for (const Cell& cell : *laid.cells) {
            const tk::Rect r = mapped(page_screen, page_size, rotation, cell.rect);
            if (!valid(r)) continue;
            painter.rect(r, 0, kCellFill, 1.5f, ov::kAccent, ov::Place::Middle);
            if (r.max.x - r.min.x >= 24 && r.max.y - r.min.y >= size + 2)
                label(painter, r, cell.name, size, ov::kAccent);
        }
        return;
    }
    if (!valid(area)) return;
    painter.rect(area, 0, ov::kNone, 1.5f, kErrorRed, ov::Place::Middle);
    const std::string said =
        laid.cells.error().said([](std::string_view e) { return std::string(i18n::t(e)); });
    label(painter, area, said, size, kErrorRed);
}

}  // namespace quorvant_ui::tools::field_table_ui
