#pragma once
// The window's look: one light and one dark theme, each a fixed set of design tokens from which
// the toolkit's style is derived; how widgets read them; the contrast helpers; the layout
// direction; and the press animation of widgets.

#include "quorvant_toolkit/geometry.hpp"

#include <cstdint>
#include <utility>

namespace quorvant_toolkit {
class Context;
class Ui;
struct Response;
}  // namespace quorvant_toolkit

namespace quorvant_ui::theme {

// A colour as 8-bit red, green, blue and alpha with the alpha premultiplied.
struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;

    // The colour as the toolkit's painter takes it (straight alpha).
    quorvant_toolkit::Color color() const {
        if (a == 255) return {r, g, b, 255};
        return quorvant_toolkit::Color::from_premultiplied(r, g, b, a);
    }
    friend constexpr bool operator==(Rgba, Rgba) = default;
};

// The design tokens of the shown theme: twenty colours in a fixed order, the corner radius and
// whether the theme is dark.
struct Tokens {
    Rgba app_bg;          // window background behind the panels, tab strip fill
    Rgba panel;           // panel fill
    Rgba panel_alt;
    Rgba sunken;          // subtle background
    Rgba surface;         // cards, dialog and popup fill, resting pill buttons
    Rgba border;          // 1-point borders, window outline
    Rgba divider;         // non-interactive strokes (separators)
    Rgba text;            // text and every widget foreground
    Rgba text_secondary;  // explanatory notes
    Rgba text_muted;      // section titles, hints, faint notes
    Rgba icon;            // icons, window buttons
    Rgba hover;           // hovered fills
    Rgba pressed;         // pressed fills
    Rgba accent_pressed;  // pressed fill of a selected control
    Rgba accent;          // selection outline, focus ring of window buttons
    Rgba accent_strong;   // links
    Rgba accent_wash;     // fill of a selected control, selection fill
    Rgba input_bg;        // text fields, check boxes, resting widgets
    Rgba focus;           // the same value as accent
    Rgba shadow;          // shadows (translucent)
    std::uint8_t radius = 8;
    bool dark = false;

    static Tokens light();
    static Tokens dark_theme();
    static Tokens of(bool dark) { return dark ? dark_theme() : light(); }

    // The tokens `apply` stored in the context; the light ones before the first `apply`. A small
    // copy, no allocation. Main thread (the context's).
    static Tokens get(quorvant_toolkit::Context& ctx);

    friend bool operator==(const Tokens&, const Tokens&) = default;
};

// Builds the tokens of the kind, stores them in the context and installs the toolkit style
// derived from them (visuals, spacing, text sizes, the current language's layout direction).
// Runs when the shown kind changes or the preference is set, never every frame.
void apply(quorvant_toolkit::Context& ctx, bool dark);

// Puts the toolkit layout in the current language's direction when it differs from the one last
// set; does nothing otherwise. Called at the start of every ui step, after the language.
void sync_direction(quorvant_toolkit::Context& ctx);

// The WCAG contrast ratio of two colours (alpha ignored), at least 1.
double contrast(Rgba a, Rgba b);
// `colour` when it reads on `background` (contrast at least 3), else the first blend toward
// `fallback` (75, 50, 25 % of the colour) that does, else `fallback`.
Rgba readable(Rgba colour, Rgba background, Rgba fallback);

// Every channel, alpha included, moved a share `t` of the way from `a` to `b` on the
// premultiplied bytes: a + (b - a)·t plus 0.5, clamped to 0…255 and truncated.
Rgba blend(Rgba a, Rgba b, float t);
// 22 % of the way to opaque black: colour × 0.78, alpha × 0.78 + 56.1.
Rgba darken(Rgba c);

// Two eased values per widget, each from 0 to 1: hover (over the widget or a button held on it,
// 0.12 s) and press (a button held on it, 0.06 s), with a quadratic ease-out; they jump when the
// toolkit's animations are off.
struct Press {
    float hover = 0;
    float press = 0;
    static Press track(quorvant_toolkit::Ui& ui, const quorvant_toolkit::Response& response);

    // The soft fill behind a row or tile: from nothing (or the accent wash when selected)
    // towards the hover colour by `hover`, then towards the pressed colour by `press`.
    static Rgba wash_colour(const Tokens& tokens, bool selected, float hover, float press);
    // Paints wash_colour of the context's tokens over `rect` with `radius` on every corner;
    // adds no shape at all when its alpha is 0.
    static void wash(quorvant_toolkit::Ui& ui, quorvant_toolkit::Rect rect, std::uint8_t radius,
                     bool selected, float hover, float press);
};

}  // namespace quorvant_ui::theme
