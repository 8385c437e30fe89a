#include "morvo_ui/panes/rail.hpp"

#include <algorithm>
#include <cmath>

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"

namespace morvo_ui::panes::rail {

namespace qt = quorvant_toolkit;

namespace {

constexpr float kInset = 1;
constexpr float kRadius = 4;
constexpr float kIconInset = 8;
constexpr float kDotRadius = 3;
constexpr float kDotOffset = 6;

qt::Response draw(qt::Ui& ui, const Rail& rail, const RailColors& colors, const RailItem& item,
                  qt::Id id, bool selected) {
    qt::Context& ctx = ui.ctx();
    const float side = std::max(rail.item_size, 0.0f);
    qt::Response r = ui.allocate_with_id(id, {side, side}, qt::Sense::clicks());
    qt::AccessNode& n = ui.access_node(r, qt::Role::Button, item.label);
    n.selected = selected;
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

qt::Response Rail::item_button(qt::Ui& ui, const RailColors& colors, const RailItem& item,
                               qt::Id id, bool selected) const {
    if (item.enabled) return draw(ui, *this, colors, item, id, selected);
    // A disabled region fades everything drawn in it by the theme's disabled opacity.
    qt::Response out;
    ui.add_enabled_ui(false, [&](qt::Ui& off) { out = draw(off, *this, colors, item, id, selected); });
    return out;
}

}  // namespace morvo_ui::panes::rail
