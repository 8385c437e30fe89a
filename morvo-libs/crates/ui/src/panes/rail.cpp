/*
 * Draws a column of icon buttons above an optional footer and turns clicks and arrow keys into at
 * most one activated and one focused entry per frame. show_entries lays out the footer first,
 * gives the items the height it leaves, and draws the first entry of each id through item_button
 * and draw. The responses collected there feed the activation and focus steps, so those must
 * follow the column. The footer's height passes from one frame to the next in the context's
 * temporary memory, under footer_id.
 */
#include "morvo_ui/panes/rail.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"

namespace morvo_ui::panes::rail {

namespace qt = quorvant_toolkit;

namespace {

// In points. A 40-point item gets a 38-point highlight and a 24-point icon, with the dot's centre
// 6 points in from the top and side.
constexpr float kInset = 1;
constexpr float kRadius = 4;
constexpr float kIconInset = 8;
constexpr float kDotRadius = 3;
constexpr float kDotOffset = 6;

qt::Response draw(qt::Ui& ui, const Rail& rail, const RailColors& colors, const ItemFace& item,
                  qt::Id id, bool selected) {
    qt::Context& ctx = ui.ctx();
    const float side = std::max(rail.item_size, 0.0f);
    qt::Response r = ui.allocate_with_id(id, {side, side}, qt::Sense::clicks());
    qt::AccessNode& n = ui.access_node(r, qt::Role::Button, item.label);
    n.selected = selected;
    // A selected item shows no badge, and the badge's text is left out of the accessibility node
    // along with the dot.
    const bool dot = item.badge && !selected;
    if (dot && item.badge_text) n.description = std::string(*item.badge_text);

    const qt::Rect s = r.rect;
    if (!s.is_positive()) return r;
    const qt::Painter p = ui.painter();
    const qt::Rect inset = s.expand(-kInset);
    const bool highlighted = selected || (r.hovered && ui.is_enabled());
    if (highlighted) p.rect_filled(inset, qt::CornerRadius::same(kRadius), colors.highlight);
    if (r.has_focus) {
        p.rect_stroke(inset, qt::CornerRadius::same(kRadius), {1, colors.accent},
                      qt::StrokeKind::Inside);
    }
    const qt::Rect icon = s.expand(-kIconInset);
    if (icon.is_positive()) {
        const float ppp = ctx.pixels_per_point();
        // The image is requested in physical pixels: a 24-point icon at 1.5 pixels per point asks
        // for 36 × 36. The clamp gives a tiny icon one pixel at least and holds a huge one to 4096
        // a side.
        const int w = std::clamp(static_cast<int>(std::lround(icon.width() * ppp)), 1, 4096);
        const int h = std::clamp(static_cast<int>(std::lround(icon.height() * ppp)), 1, 4096);
        if (auto tex = ctx.images().get(item.icon, w, h)) {
            p.image(tex->id(), icon, {{0, 0}, {1, 1}},
                    highlighted ? colors.active_icon_color : colors.icon_color);
        }
    }
    if (dot) {
        const float x = rail.badge_at_left ? s.min.x + kDotOffset : s.max.x - kDotOffset;
        p.circle_filled({x, s.min.y + kDotOffset}, kDotRadius, colors.accent);
    }
    return r;
}

}  // namespace

// Both paths pass the same id, so an item keeps its identity when it is switched off, and
// show_entries can still find the focus on it.
qt::Response Rail::item_button(qt::Ui& ui, const RailColors& colors, const ItemFace& item,
                               qt::Id id, bool selected) const {
    if (item.enabled) return draw(ui, *this, colors, item, id, selected);
    // A disabled region fades everything drawn in it by the theme's disabled opacity.
    qt::Response out;
    ui.add_enabled_ui(false, [&](qt::Ui& off) { out = draw(off, *this, colors, item, id, selected); });
    return out;
}

qt::Id Rail::footer_id(qt::Id rail_id) { return rail_id.with("rail-foot"); }

detail::Shown Rail::show_entries(qt::Ui& ui, const RailColors& colors, qt::Id rail_id,
                                 std::span<const detail::Entry> entries,
                                 std::optional<qt::Id> open_id, const RailFooter& footer) const {
    qt::Context& ctx = ui.ctx();
    const qt::Rect region = ui.max_rect();
    detail::Shown out;

    // 1. The footer first, so the items get what it leaves. Its panel is as tall as what it
    // used last frame; a footer that builds upwards from the bottom edge is measured exactly in
    // its first frame too.
    const qt::Id foot = footer_id(rail_id);
    const float last_height = ctx.memory().get_temp_or<float>(foot, 0.0f);
    // With the region's bottom at 600 and a remembered height of 48, the panel starts at 552. With
    // nothing remembered it starts at the bottom edge.
    const float panel_top =
        std::clamp(region.max.y - std::max(last_height, 0.0f), region.min.y, region.max.y);
    float items_bottom = region.max.y;
    if (footer) {
        qt::Ui panel =
            ui.child_ui(qt::Rect{{region.min.x, panel_top}, region.max}, qt::Flow::TopDown, foot);
        footer(panel);
        const qt::Rect used = panel.min_rect();
        // A height that is not finite counts as zero. NaN never equals itself, so storing it would
        // ask for a repaint every frame.
        const float height = std::isfinite(used.height()) ? std::max(used.height(), 0.0f) : 0.0f;
        if (height != last_height) {
            ctx.memory().insert_temp(foot, height);
            ctx.request_repaint();
        }
        // A footer that builds upwards can reach above its panel, so the higher of the two tops
        // counts: used top 540, panel top 552 and gap 4 end the items at 536.
        items_bottom = std::clamp(std::min(used.min.y, panel_top) - item_gap, region.min.y,
                                  region.max.y);
    }
    ui.advance(region);

    // 2. The items column, scrolling above the footer.
    const float side = std::max(item_size, 0.0f);
    std::vector<qt::Response> shown;  // one per entry; a repeated id keeps a default response
    std::vector<bool> drawn(entries.size(), false);
    shown.resize(entries.size());
    const qt::Rect column{region.min, {region.max.x, items_bottom}};
    qt::Ui area = ui.child_ui(column, qt::Flow::TopDown, rail_id.with("rail-column"));
    qt::ScrollOptions so;
    so.id = rail_id.with("rail-items");
    qt::scroll_area(area, so, [&](qt::Ui& content) {
        // Centred on the rail, in line with the footer, as far as the scroll bar's lane allows.
        const float lo = content.max_rect().min.x;
        // Keeping hi at or above lo stops width going negative and keeps the bounds of the clamp
        // below in order, as std::clamp requires. For a rail from 0 to 48 with 40-point items and
        // a clip ending at 40, the centre moves from 24 to 20.
        const float hi = std::max(content.clip_rect().max.x, lo);
        const float width = std::min(side, hi - lo);
        const float cx = std::clamp(region.center().x, lo + width / 2, hi - width / 2);
        qt::Ui col = content.child_ui(
            qt::Rect{{cx - width / 2, content.cursor().y}, {cx + width / 2, content.max_rect().max.y}},
            qt::Flow::TopDown, content.id());
        col.set_spacing({item_gap, item_gap});
        std::unordered_set<qt::Id, qt::IdHash> seen;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const detail::Entry& e = entries[i];
            // The first entry with an id wins; a second button under it would share its focus and
            // clicks.
            if (!seen.insert(e.id).second) continue;
            const bool selected = open_id && *open_id == e.id;
            qt::Response r = item_button(col, colors, e.face, e.id, selected);
            qt::tooltip(col, r, e.face.label);
            if (e.face.enabled && r.gained_focus()) col.scroll_to_rect(r.rect);
            shown[i] = r;
            drawn[i] = true;
        }
        content.advance(col.min_rect());
    });

    auto usable = [&](std::size_t i) { return drawn[i] && entries[i].face.enabled; };

    // 3. At most one request: the first item activated this frame.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (usable(i) && shown[i].clicked()) {
            out.activated = i;
            break;
        }
    }

    // 4. Up and Down between enabled items, never wrapping and never leaving the rail.
    std::optional<std::size_t> at;
    // Tests drawn rather than usable, so that focus resting on a disabled item is found and can be
    // handed on in step 5.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (drawn[i] && ctx.has_focus(entries[i].id)) at = i;
    if (at && usable(*at)) {
        const qt::Id id = entries[*at].id;
        ctx.set_focus_filter(id, qt::FocusFilter{false, true, false, false});
        std::size_t to = *at;
        // Presses within one frame add up, each starting where the last one landed. With item 1 of
        // 0 to 2 disabled, Down from 0 goes to 2, and another Down stays there.
        for (const auto& k : ctx.reserved_keys(id)) {
            if (!k.pressed) continue;
            if (k.key == qt::Key::ArrowDown) {
                for (std::size_t j = to + 1; j < entries.size(); ++j) {
                    if (usable(j)) {
                        to = j;
                        break;
                    }
                }
            } else if (k.key == qt::Key::ArrowUp) {
                for (std::size_t j = to; j-- > 0;) {
                    if (usable(j)) {
                        to = j;
                        break;
                    }
                }
            }
        }
        if (to != *at) {
            ctx.request_focus(entries[to].id);
            at = to;
        }
    } else if (at) {
        // 5. A disabled item kept the focus: hand it to the next enabled item, else the last
        // enabled one before it.
        std::optional<std::size_t> to;
        for (std::size_t j = *at + 1; j < entries.size() && !to; ++j)
            if (usable(j)) to = j;
        for (std::size_t j = *at; j-- > 0 && !to;)
            if (usable(j)) to = j;
        if (to) ctx.request_focus(entries[*to].id);
        at = to;
    }
    // Reports where the focus is going, not where it was. It stays unset when no enabled item
    // could take the focus.
    if (at && usable(*at)) out.focused = *at;
    return out;
}

}  // namespace morvo_ui::panes::rail
