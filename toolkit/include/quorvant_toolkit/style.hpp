#pragma once
// Colours, sizes and timings that widgets read. Light and dark colour sets share the sizes.

#include <cstdint>
#include <string>

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/painter.hpp"

namespace quorvant_toolkit {

enum class Theme : std::uint8_t { Light, Dark };

// The look of one interaction state of a widget.
struct WidgetLook {
    Color bg_fill;
    Color weak_bg_fill;
    Stroke bg_stroke;
    Stroke fg_stroke;  // text and icons
    CornerRadius rounding;
    float expansion = 0;
};

struct Visuals {
    Theme theme = Theme::Light;
    Color window_fill;
    Color panel_fill;
    Color extreme_bg;  // text fields, scroll tracks
    Color faint_bg;
    Color text;
    Color weak_text;
    Color hyperlink;
    Color selection_bg;
    Color focus_ring;
    Color backdrop;  // behind modal areas
    Color tooltip_fill;
    Stroke window_stroke;
    CornerRadius window_rounding;  // windows and modal frames
    CornerRadius menu_rounding;    // popups and menus
    Shadow window_shadow;
    Shadow popup_shadow;
    WidgetLook noninteractive;
    WidgetLook inactive;
    WidgetLook hovered;
    WidgetLook active;
    WidgetLook open;
    static Visuals light();
    static Visuals dark();
};

struct Spacing {
    Vec2 item_spacing{8, 3};
    Vec2 button_padding{4, 1};
    float interact_height = 20;  // the height of a standard row
    float indent = 18;
    float icon_width = 14;
    float combo_width = 100;
    float combo_height = 200;
    float scroll_bar_width = 8;
    float menu_margin = 6;
    float tooltip_delay = 0.5f;  // seconds the pointer rests before a tooltip shows
};

// A class a button may carry; class-based looks pick the colours (the combo box's open
// variant, a primary action, a frameless menu title).
enum class ButtonClass : std::uint8_t { Normal, Primary, Frameless, ComboBox, ComboBoxOpen, Danger };

struct Style {
    Visuals visuals = Visuals::light();
    Spacing spacing;
    float body_size = 13;             // points of body text
    float disabled_opacity = 0.5f;    // multiplies everything drawn in a disabled region
    float animation_time = 1.0f / 12; // seconds; 0 makes every eased value instant
    // The layout direction: rows inside columns run right to left and columns keep their items
    // at their right edge.
    bool right_to_left = false;
    bool combo_mirrored = false;
    WidgetLook look_for(ButtonClass cls, const WidgetLook& state) const;
};

}  // namespace quorvant_toolkit
