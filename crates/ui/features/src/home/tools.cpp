// The "Recommended tools" card: one tile per recommended tool group the catalogue knows, then
// the "Open file" tile, in a row that wraps.

#include "quorvant_ui/home/home.hpp"

#include "draw.hpp"
#include "quorvant_engine/catalog.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include <algorithm>
#include <cmath>

namespace quorvant_ui::home {
namespace {

namespace qt = quorvant_toolkit;
namespace catalog = quorvant_engine::catalog;
using theme::Rgba;

// Picks the recommended tool groups through the caller's lookup, wraps their tiles into rows and
// reports which tile was clicked. tools_card drives it: the groups give a list of tile widths, the
// widths give offsets, and the offsets give both the card's height and each tile's place. Nothing
// is kept here between frames, so a click is known only from the value returned in the frame it
// happens. The tiles share one press animation scheme, in which the contents sink by the press
// amount while the outline stays put.
constexpr float kToolW = 190, kOpenW = 170, kTileH = 104, kGap = 14;
constexpr std::string_view kSummaryJoin = " \u00B7 ";

void pointing_hand(qt::Ui& ui, const qt::Response& r) {
    if (r.hovered) ui.ctx().set_cursor(qt::CursorIcon::PointingHand);
}

// One tool tile; whether it was clicked.
bool tool_tile(qt::Ui& ui, const theme::Tokens& t, const catalog::ToolGroup& g, qt::Rect rect) {
    qt::Context& ctx = ui.ctx();
    const std::string_view title = i18n::t(g.title);
    // The id comes from the group's id rather than its position, so a tile keeps its identity when
    // other groups appear or vanish.
    const qt::Response r = ui.interact(rect, ui.make_id("tile").with(g.id), qt::Sense::clicks());
    ui.access_node(r, qt::Role::Button, title);
    // 1–2.
    const theme::Press press = theme::Press::track(ui, r);
    card_lift(ui, t, rect, press.hover, press.press);
    // Two blends in sequence: hover tints the surface first, then the press colour goes over that
    // result, so a tile both hovered and pressed shows the two together.
    const Rgba fill = theme::blend(theme::blend(t.surface, t.hover, press.hover), t.pressed, press.press);
    ui.painter().rect(rect, qt::CornerRadius::same(12), fill.color(), {1, t.divider.color()},
                      qt::StrokeKind::Inside);
    // 3.
    const float x = rect.min.x, y = rect.min.y + press.press, bottom = rect.max.y + press.press;
    // 4.
    const Rgba colour{g.accent[0], g.accent[1], g.accent[2], 255};
    const Rgba plate_fill = theme::blend(Rgba{0, 0, 0, 0}, colour, t.dark ? 0.22f : 0.12f);
    // Placed from the shifted y, so the plate and its icon sink with the press. Shrinking the
    // 30-wide plate by 5 on each side leaves 20 for the icon.
    const qt::Rect plate = qt::Rect::from_min_size({x + 12, y + 12}, {30, 30});
    ui.painter().rect_filled(plate, qt::CornerRadius::same(9), plate_fill.color());
    widgets::icons::paint(ui, plate.expand(-5), g.icon, colour.color(), 19);
    // 5.
    const auto [shown_title, title_cut] =
        draw::cut_line(ctx, title, draw::font("semibold", 13.5f), rect.width() - 64);
    // The text starts at 52: 12 of margin, 30 of plate and a gap of 10. The 64 taken off the width
    // above is that 52 plus 12 on the right, which leaves 126 in a 190-wide tile.
    draw::paint_line(ui, shown_title, draw::font("semibold", 13.5f), t.text.color(), x + 52, y + 27);
    // 6.
    const std::string summary = tile_summary(g);
    bool summary_cut = false;
    if (!summary.empty()) {
        const qt::LabelFont f = draw::font("", 11.5f);
        const float wrap = rect.width() - 28;
        const std::string fitted = widgets::fit_rows(ctx.labels(), summary, f, wrap, 2);
        // Any difference from the full text means some was dropped, and the tooltip below then
        // shows all of it.
        summary_cut = fitted != summary;
        ctx.labels().paint(ui.painter(), {x + 14, y + 50}, fitted, f, t.text_secondary.color(), wrap);
    }
    // 7.
    draw::paint_line(ui, i18n::t("Use now"), draw::font("medium", 12), t.accent_strong.color(),
                     x + 14, bottom - 14);
    // 8–9.
    if (title_cut || summary_cut) qt::tooltip(ui, r, std::string(title) + "\n" + summary);
    pointing_hand(ui, r);
    return r.clicked();
}

// Built like tool_tile, but in accent colours and with the icon and label centred instead of set
// from the left.
bool open_tile(qt::Ui& ui, const theme::Tokens& t, qt::Rect rect) {
    const std::string_view label = i18n::t("Open file");
    const qt::Response r = ui.interact(rect, ui.make_id("tile-open"), qt::Sense::clicks());
    ui.access_node(r, qt::Role::Button, label);
    const theme::Press press = theme::Press::track(ui, r);
    card_lift(ui, t, rect, press.hover, press.press);
    const Rgba base = theme::blend(t.accent_wash, t.accent, 0.1f);
    const Rgba fill =
        theme::blend(theme::blend(t.accent_wash, base, press.hover), t.accent_pressed, press.press);
    const Rgba stroke = theme::blend(Rgba{0, 0, 0, 0}, t.accent, 0.35f);
    ui.painter().rect(rect, qt::CornerRadius::same(12), fill.color(), {1, stroke.color()},
                      qt::StrokeKind::Inside);
    // The icon and label both hang from this point, so adding the press here moves them together.
    const qt::Vec2 c = rect.center() + qt::Vec2{0, press.press};
    widgets::icons::paint(ui, qt::Rect::from_min_size({c.x - 14, c.y - 16 - 14}, {28, 28}),
                          "folder-open", t.accent_strong.color(), 26);
    const qt::LabelFont f = draw::font("semibold", 13);
    const float w = ui.ctx().labels().measure(label, f, 0).x;
    draw::paint_line(ui, label, f, t.accent_strong.color(), c.x - w / 2, c.y + 22);
    pointing_hand(ui, r);
    return r.clicked();
}

}  // namespace

// Keeps the order of kRecommended and skips ids the lookup answers with null, so the result may be
// empty. The pointers are the lookup's own and are not owned here.
std::vector<const catalog::ToolGroup*> recommended(const GroupLookup& lookup) {
    std::vector<const catalog::ToolGroup*> out;
    for (std::string_view id : kRecommended) {
        if (const auto* g = lookup(id)) out.push_back(g);
    }
    return out;
}

// Joins up to three labels from the first section, giving for instance "A · B · C" when it has
// five items. It is empty when there are no sections or the first has no items, and the tile then
// paints no summary.
std::string tile_summary(const catalog::ToolGroup& group) {
    std::string out;
    if (group.sections.empty()) return out;
    const auto& items = group.sections.front().items;
    for (std::size_t i = 0; i < items.size() && i < 3; ++i) {
        if (i > 0) out += kSummaryJoin;
        out += i18n::t(items[i].label);
    }
    return out;
}

// Offsets from the row's top left corner, one per width. Widths 190, 190, 170 in 400 give (0, 0),
// (204, 0), then (0, 118), since 408 + 170 passes 400.
std::vector<qt::Vec2> tile_offsets(std::span<const float> widths, float width) {
    std::vector<qt::Vec2> out;
    float x = 0, y = 0;
    for (float w : widths) {
        // Without x > 0, a tile wider than the whole row would wrap from an empty row and leave a
        // blank one above it.
        if (x > 0 && x + w > width) {
            x = 0;
            y += kTileH + kGap;
        }
        out.push_back({x, y});
        x += w + kGap;
    }
    return out;
}

ToolsClick tools_card(qt::Ui& ui, const theme::Tokens& t, const GroupLookup& lookup) {
    ToolsClick click;
    const std::vector<const catalog::ToolGroup*> groups = recommended(lookup);
    std::vector<float> widths(groups.size(), kToolW);
    // The "Open file" tile goes last, which also means the list is never empty and at.back() below
    // is valid.
    widths.push_back(kOpenW);
    const float width = ui.available_size().x;
    const float inner_w = std::max(width - 40, 0.0f);
    const std::vector<qt::Vec2> at = tile_offsets(widths, inner_w);
    // Rows only go down, so the last tile sits on the lowest one.
    const float tiles_h = at.back().y + kTileH;
    const qt::LabelFont heading = draw::font("semibold", 15);
    const std::string_view title = i18n::t("Recommended tools");
    // Measured at the inner width, so that a heading which wraps gets its full height in the card.
    const float heading_h = ui.ctx().labels().measure(title, heading, inner_w).y;
    const qt::Rect card = ui.allocate_space({width, 20 + heading_h + 10 + tiles_h + 20});
    ui.painter().rect(card, qt::CornerRadius::same(16), t.surface.color(), {1, t.border.color()},
                      qt::StrokeKind::Inside);
    const qt::Rect inner{{card.min.x + 20, card.min.y + 20}, {card.max.x - 20, card.max.y - 20}};
    ui.put(inner, [&](qt::Ui& c) {
        widgets::wrapped_text(c, title, heading, t.text.color(), false);
    });
    const bool rtl = ui.style().right_to_left;
    const float top = inner.min.y + heading_h + 10;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        // Right to left mirrors each offset from the right edge: in an inner width of 400, offset
        // 204 and width 190 land at 6.
        const float x = rtl ? inner.max.x - at[i].x - widths[i] : inner.min.x + at[i].x;
        const qt::Rect rect = qt::Rect::from_min_size({x, top + at[i].y}, {widths[i], kTileH});
        if (i < groups.size()) {
            // The loop goes on after a click because the remaining tiles still have to be drawn in
            // this frame.
            if (tool_tile(ui, t, *groups[i], rect)) click.group = groups[i];
        } else if (open_tile(ui, t, rect)) {
            click.open_file = true;
        }
    }
    return click;
}

}  // namespace quorvant_ui::home
