// The two themes' tokens, the toolkit style made from them, the layout direction, the contrast
// helpers and the press animation.

#include "quorvant_ui/theme/theme.hpp"

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/response.hpp"
#include "quorvant_toolkit/style.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

#include <algorithm>
#include <cmath>

namespace quorvant_ui::theme {
namespace {

namespace qt = quorvant_toolkit;

constexpr Rgba hex(std::uint32_t rgb, std::uint8_t alpha = 255) {
    return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
            static_cast<std::uint8_t>(rgb), alpha};
}

// Where the context keeps the tokens and the direction last set.
qt::Id tokens_id() {
    static const qt::Id id = qt::Id::root().with("quorvant_ui::theme::Tokens");
    return id;
}
qt::Id direction_id() {
    static const qt::Id id = qt::Id::root().with("quorvant_ui::theme::right_to_left");
    return id;
}

qt::WidgetLook look(qt::WidgetLook base, qt::Color fg) {
    base.fg_stroke = {1, fg};
    base.rounding = qt::CornerRadius::same(8);
    return base;
}

qt::Visuals visuals_of(const Tokens& t) {
    qt::Visuals v = t.dark ? qt::Visuals::dark() : qt::Visuals::light();
    const qt::Color text = t.text.color();
    v.text = text;
    v.weak_text = t.text_secondary.color();
    // Non-interactive widgets (separators, frames): a hairline in the divider colour.
    v.noninteractive = look(v.noninteractive, text);
    v.noninteractive.bg_stroke = {1, t.divider.color()};
    // Resting widgets: no outline, the field fill; plain buttons show no fill at rest.
    v.inactive = look(v.inactive, text);
    v.inactive.bg_stroke = {};
    v.inactive.bg_fill = t.input_bg.color();
    v.inactive.weak_bg_fill = qt::Color::transparent();
    v.hovered = look(v.hovered, text);
    v.hovered.bg_stroke = {};
    v.hovered.bg_fill = v.hovered.weak_bg_fill = t.hover.color();
    v.active = look(v.active, text);
    v.active.bg_fill = v.active.weak_bg_fill = t.pressed.color();
    v.open = look(v.open, text);
    v.open.weak_bg_fill = t.hover.color();
    v.window_shadow = {{0, 12}, 40, 0, qt::Color{0, 0, 0, static_cast<std::uint8_t>(t.dark ? 130 : 34)}};
    v.popup_shadow = {{0, 6}, 22, 0, qt::Color{0, 0, 0, static_cast<std::uint8_t>(t.dark ? 100 : 26)}};
    v.window_stroke = {1, t.border.color()};
    v.selection_bg = t.accent_wash.color();
    v.focus_ring = t.accent.color();
    v.hyperlink = t.accent_strong.color();
    v.faint_bg = t.hover.color();
    v.extreme_bg = t.input_bg.color();
    v.window_fill = t.surface.color();
    v.panel_fill = t.panel.color();
    v.tooltip_fill = t.surface.color();
    v.window_rounding = qt::CornerRadius::same(14);
    v.menu_rounding = qt::CornerRadius::same(10);
    return v;
}

// sRGB channel → linear light.
double linear(std::uint8_t channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(Rgba c) {
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

// `weight` of `a` and the rest of `b`, per channel, rounded.
Rgba mix(Rgba a, Rgba b, double weight) {
    const auto ch = [&](std::uint8_t x, std::uint8_t y) {
        return static_cast<std::uint8_t>(std::lround(x * weight + y * (1 - weight)));
    };
    return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

float ease_out_quad(float x) { return 1 - (1 - x) * (1 - x); }

}  // namespace

Tokens Tokens::light() {
    Tokens t;
    t.app_bg = hex(0xF3F1EF);
    t.panel = hex(0xFFFFFF);
    t.panel_alt = hex(0xFFFFFF);
    t.sunken = hex(0xF6F4F2);
    t.surface = hex(0xFFFFFF);
    t.border = hex(0xE7E3DF);
    t.divider = hex(0xEFECE9);
    t.text = hex(0x1C1917);
    t.text_secondary = hex(0x57534E);
    t.text_muted = hex(0x6B645E);
    t.icon = hex(0x44403C);
    t.hover = hex(0xF5F2EF);
    t.pressed = hex(0xECE7E2);
    t.accent_pressed = hex(0xFFE6D8);
    t.accent = hex(0xD9480F);
    t.accent_strong = hex(0xC2410C);
    t.accent_wash = hex(0xFFEFE6);
    t.input_bg = hex(0xFFFFFF);
    t.focus = hex(0xD9480F);
    t.shadow = hex(0x050302, 30);
    t.radius = 8;
    t.dark = false;
    return t;
}

Tokens Tokens::dark_theme() {
    Tokens t;
    t.app_bg = hex(0x0C0C0E);
    t.panel = hex(0x18181B);
    t.panel_alt = hex(0x18181B);
    t.sunken = hex(0x101012);
    t.surface = hex(0x1F1F23);
    t.border = hex(0x2E2E33);
    t.divider = hex(0x26262A);
    t.text = hex(0xF4F4F5);
    t.text_secondary = hex(0xA1A1AA);
    t.text_muted = hex(0x8E8E96);
    t.icon = hex(0xD4D4D8);
    t.hover = hex(0x27272A);
    t.pressed = hex(0x323236);
    t.accent_pressed = hex(0x3D2215);
    t.accent = hex(0xF05A1A);
    t.accent_strong = hex(0xFF9F6E);
    t.accent_wash = hex(0x332018);
    t.input_bg = hex(0x121214);
    t.focus = hex(0xF05A1A);
    t.shadow = hex(0x000000, 140);
    t.radius = 8;
    t.dark = true;
    return t;
}

Tokens Tokens::get(qt::Context& ctx) {
    if (const Tokens* t = ctx.memory().get_temp<Tokens>(tokens_id())) return *t;
    return light();
}

void apply(qt::Context& ctx, bool dark) {
    // The toolkit keeps one style for both appearances, so following the system's appearance
    // inside the toolkit needs nothing here: the frame decides the kind and calls this.
    const Tokens tokens = Tokens::of(dark);
    ctx.memory().insert_temp(tokens_id(), tokens);
    qt::Style style = ctx.style();
    style.visuals = visuals_of(tokens);
    const bool rtl = i18n::CURRENT.rtl();
    style.right_to_left = rtl;
    style.spacing.item_spacing = {8, 6};
    style.spacing.button_padding = {10, 5};
    style.spacing.menu_margin = 8;
    style.spacing.scroll_bar_width = 8;
    style.spacing.tooltip_delay = 0.35f;
    style.body_size = 13;
    ctx.style_mut() = style;
    ctx.memory().insert_temp(direction_id(), rtl);
}

void sync_direction(qt::Context& ctx) {
    const bool rtl = i18n::CURRENT.rtl();
    if (ctx.memory().get_temp_or<bool>(direction_id(), false) == rtl) return;
    ctx.memory().insert_temp(direction_id(), rtl);
    ctx.style_mut().right_to_left = rtl;
}

double contrast(Rgba a, Rgba b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Rgba readable(Rgba colour, Rgba background, Rgba fallback) {
    for (const double weight : {1.0, 0.75, 0.5, 0.25}) {
        const Rgba candidate = mix(colour, fallback, weight);
        if (contrast(candidate, background) >= 3.0) return candidate;
    }
    return fallback;
}

Rgba blend(Rgba a, Rgba b, float t) {
    const auto ch = [t](std::uint8_t x, std::uint8_t y) {
        const float v = static_cast<float>(x) + (static_cast<float>(y) - static_cast<float>(x)) * t + 0.5f;
        // NaN (from a NaN share) fails both comparisons and lands on 0.
        return static_cast<std::uint8_t>(v >= 255.0f ? 255.0f : (v > 0.0f ? v : 0.0f));
    };
    return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

Rgba darken(Rgba c) { return blend(c, Rgba{0, 0, 0, 255}, 0.22f); }

Rgba Press::wash_colour(const Tokens& t, bool selected, float hover, float press) {
    Rgba base;
    if (selected) {
        const Rgba target = blend(t.accent_wash, t.accent, 0.16f);
        base = blend(t.accent_wash, target, hover);
    } else {
        base = blend(Rgba{0, 0, 0, 0}, t.hover, hover);
    }
    return blend(base, selected ? t.accent_pressed : t.pressed, press);
}

void Press::wash(qt::Ui& ui, qt::Rect rect, std::uint8_t radius, bool selected, float hover,
                 float press) {
    const Rgba fill = wash_colour(Tokens::get(ui.ctx()), selected, hover, press);
    if (fill.a == 0) return;
    ui.painter().rect_filled(rect, qt::CornerRadius::same(radius), fill.color());
}

Press Press::track(qt::Ui& ui, const qt::Response& response) {
    qt::Context& ctx = ui.ctx();
    const bool animated = ctx.style().animation_time > 0;
    const bool held = response.is_pressed;
    const float hover = ctx.animate_bool_with_time(response.id.with("press-hover"),
                                                   response.hovered || held, animated ? 0.12f : 0);
    const float press =
        ctx.animate_bool_with_time(response.id.with("press-down"), held, animated ? 0.06f : 0);
    return {ease_out_quad(hover), ease_out_quad(press)};
}

}  // namespace quorvant_ui::theme
