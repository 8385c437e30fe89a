// The pill, ghost and icon-pill buttons.

#include "quorvant_ui/widgets/widgets.hpp"

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/response.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/kit.hpp"

#include <algorithm>
#include <cmath>

namespace quorvant_ui::widgets {

namespace qt = quorvant_toolkit;
using theme::Rgba;

namespace kit {

void hand_cursor(qt::Ui& ui, const qt::Response& r) {
    if (r.hovered) ui.ctx().set_cursor(qt::CursorIcon::PointingHand);
}

Rgba scaled(Rgba c, float factor) {
    return theme::blend(Rgba{0, 0, 0, 0}, c, factor);
}

}  // namespace kit

namespace {

// The pill's fill and border: the accent deepening on hover and darkening under press, or the
// surface washing towards the hover and pressed colours inside a border.
void pill_background(qt::Ui& ui, const theme::Tokens& t, qt::Rect rect, float radius,
                     bool primary, theme::Press p) {
    const qt::CornerRadius corners = qt::CornerRadius::same(radius);
    if (primary) {
        const Rgba fill = theme::blend(theme::blend(t.accent, t.accent_strong, p.hover),
                                       theme::darken(t.accent), p.press);
        ui.painter().rect_filled(rect, corners, fill.color());
        return;
    }
    const Rgba fill = theme::blend(theme::blend(t.surface, t.hover, p.hover), t.pressed, p.press);
    ui.painter().rect(rect, corners, fill.color(), {1, t.border.color()}, qt::StrokeKind::Inside);
}

// The keyboard's mark: a ring just outside the button, for the marked button of a prompt and
// for whatever button holds the toolkit's focus.
void focus_ring(qt::Ui& ui, const theme::Tokens& t, qt::Rect rect, float radius) {
    ui.painter().rect_stroke(rect.expand(2), qt::CornerRadius::same(radius + 2),
                             {2, t.accent.color()}, qt::StrokeKind::Outside);
}

}  // namespace

qt::Response pill_button_marked(qt::Ui& ui, std::string_view text, bool primary, bool focused) {
    qt::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::Tokens::get(ctx);
    const qt::LabelFont font = kit::font("medium", 12.5f);
    const qt::Vec2 label = ctx.labels().measure(text, font, 0);
    qt::Response r = ui.allocate({label.x + 26, 28}, qt::Sense::clicks());
    ui.access_node(r, qt::Role::Button, text);
    const theme::Press p = theme::Press::track(ui, r);
    pill_background(ui, t, r.rect, 14, primary, p);
    if (focused) ctx.request_focus(r.id);
    if (focused || r.has_focus) focus_ring(ui, t, r.rect, 14);
    const qt::Vec2 at = r.rect.center() - label / 2 + qt::Vec2{0, p.press};
    ctx.labels().paint(ui.painter(), at, text, font,
                       primary ? qt::Color::white() : t.text.color(), 0);
    kit::hand_cursor(ui, r);
    return r;
}

qt::Response ghost_button_sized(qt::Ui& ui, std::string_view icon, std::string_view text,
                                float height) {
    qt::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::Tokens::get(ctx);
    const qt::LabelFont font = kit::font("medium", 13);
    const qt::Vec2 label = ctx.labels().measure(text, font, 0);
    // A height that is no usable number gives a button of no height rather than a broken layout.
    const float h = std::isfinite(height) ? std::clamp(height, 0.0f, 4096.0f) : 0.0f;
    qt::Response r = ui.allocate({label.x + 38, h}, qt::Sense::clicks());
    ui.access_node(r, qt::Role::Button, text);
    const theme::Press p = theme::Press::track(ui, r);
    theme::Press::wash(ui, r.rect, 6, false, p.hover, p.press);
    if (r.has_focus) focus_ring(ui, t, r.rect, 6);
    const float mid = r.rect.center().y + p.press;
    icons::paint(ui, qt::Rect::from_min_size({r.rect.min.x + 6, mid - 9}, {18, 18}), icon,
                 t.icon.color(), 17);
    ctx.labels().paint(ui.painter(), {r.rect.min.x + 30, mid - label.y / 2}, text, font,
                       t.text.color(), 0);
    kit::hand_cursor(ui, r);
    return r;
}

qt::Response icon_pill(qt::Ui& ui, std::string_view icon, std::string_view text, bool primary) {
    qt::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::Tokens::get(ctx);
    const qt::LabelFont font = kit::font("medium", 12.5f);
    const qt::Vec2 label = ctx.labels().measure(text, font, 0);
    qt::Response r = ui.allocate({label.x + 46, 30}, qt::Sense::clicks());
    ui.access_node(r, qt::Role::Button, text);
    const theme::Press p = theme::Press::track(ui, r);
    pill_background(ui, t, r.rect, 15, primary, p);
    if (r.has_focus) focus_ring(ui, t, r.rect, 15);
    const qt::Color content = primary ? qt::Color::white() : t.text.color();
    icons::paint(ui, qt::Rect::from_min_size({r.rect.min.x + 12, r.rect.min.y + 7 + p.press}, {16, 16}),
                 icon, content, 15);
    ctx.labels().paint(ui.painter(),
                       {r.rect.min.x + 34, r.rect.center().y + p.press - label.y / 2}, text, font,
                       content, 0);
    kit::hand_cursor(ui, r);
    return r;
}

}  // namespace quorvant_ui::widgets
