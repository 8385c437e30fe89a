/*
 * Builds the light and dark colour sets and adapts a widget's look to the kind of button being
 * drawn. Both palettes pass their five state looks through one helper, so corner rounding and
 * foreground stroke are the same in every state, and only colours, background stroke and expansion
 * vary. A caller picks the look for the widget's state first; look_for then changes a copy of it,
 * so the palette itself stays as built.
 */
#include "quorvant_toolkit/style.hpp"

namespace quorvant_toolkit {

namespace {

WidgetLook look(Color bg, Color weak, Stroke bg_stroke, Color fg, float expansion = 0) {
    WidgetLook l;
    l.bg_fill = bg;
    l.weak_bg_fill = weak;
    l.bg_stroke = bg_stroke;
    l.fg_stroke = {1, fg};
    l.rounding = CornerRadius::same(3);
    l.expansion = expansion;
    return l;
}

}  // namespace

Visuals Visuals::light() {
    Visuals v;
    v.theme = Theme::Light;
    v.window_fill = Color::rgb(248, 248, 248);
    v.panel_fill = Color::rgb(242, 242, 242);
    v.extreme_bg = Color::rgb(255, 255, 255);
    v.faint_bg = Color::rgb(235, 235, 235);
    v.text = Color::rgb(30, 30, 30);
    v.weak_text = Color::rgb(110, 110, 110);
    v.hyperlink = Color::rgb(0, 100, 200);
    v.selection_bg = Color{144, 209, 255, 255};
    v.focus_ring = Color::rgb(0, 110, 230);
    v.backdrop = Color{0, 0, 0, 90};
    v.tooltip_fill = Color::rgb(255, 255, 240);
    v.window_stroke = {1, Color::rgb(190, 190, 190)};
    v.window_rounding = CornerRadius::same(6);
    v.menu_rounding = v.window_rounding;
    v.popup_shadow = {{0, 4}, 12, 0, Color{0, 0, 0, 60}};
    v.window_shadow = v.popup_shadow;
    v.noninteractive = look(Color::rgb(248, 248, 248), Color::rgb(248, 248, 248),
                            {1, Color::rgb(210, 210, 210)}, Color::rgb(60, 60, 60));
    // The resting look passes a default Stroke and no expansion. Hovered and active both expand by
    // 1, so a press changes the colours but not the expansion.
    v.inactive = look(Color::rgb(230, 230, 230), Color::rgb(230, 230, 230), {},
                      Color::rgb(40, 40, 40));
    v.hovered = look(Color::rgb(215, 215, 215), Color::rgb(215, 215, 215),
                     {1, Color::rgb(150, 150, 150)}, Color::rgb(0, 0, 0), 1);
    v.active = look(Color::rgb(195, 195, 195), Color::rgb(195, 195, 195),
                    {1, Color::rgb(0, 0, 0)}, Color::rgb(0, 0, 0), 1);
    v.open = look(Color::rgb(220, 220, 220), Color::rgb(220, 220, 220),
                  {1, Color::rgb(160, 160, 160)}, Color::rgb(0, 0, 0));
    return v;
}

// Sets the same fields as light(), so a field added to one belongs in the other too. The fills do
// not run one way here: rest is 60, hover rises to 70 and a press drops to 55, while in light()
// they darken steadily from 230 to 215 to 195.
Visuals Visuals::dark() {
    Visuals v;
    v.theme = Theme::Dark;
    v.window_fill = Color::rgb(27, 27, 27);
    v.panel_fill = Color::rgb(32, 32, 32);
    v.extreme_bg = Color::rgb(10, 10, 10);
    v.faint_bg = Color::rgb(40, 40, 40);
    v.text = Color::rgb(220, 220, 220);
    v.weak_text = Color::rgb(150, 150, 150);
    v.hyperlink = Color::rgb(90, 170, 255);
    v.selection_bg = Color{0, 92, 128, 255};
    v.focus_ring = Color::rgb(90, 170, 255);
    v.backdrop = Color{0, 0, 0, 140};
    v.tooltip_fill = Color::rgb(45, 45, 45);
    v.window_stroke = {1, Color::rgb(60, 60, 60)};
    v.window_rounding = CornerRadius::same(6);
    // Copied at this point, so the window rounding has to be set first; the shadow below follows
    // the same order.
    v.menu_rounding = v.window_rounding;
    v.popup_shadow = {{0, 4}, 12, 0, Color{0, 0, 0, 120}};
    v.window_shadow = v.popup_shadow;
    v.noninteractive = look(Color::rgb(27, 27, 27), Color::rgb(27, 27, 27),
                            {1, Color::rgb(60, 60, 60)}, Color::rgb(140, 140, 140));
    v.inactive = look(Color::rgb(60, 60, 60), Color::rgb(60, 60, 60), {},
                      Color::rgb(200, 200, 200));
    v.hovered = look(Color::rgb(70, 70, 70), Color::rgb(70, 70, 70),
                     {1, Color::rgb(150, 150, 150)}, Color::rgb(240, 240, 240), 1);
    v.active = look(Color::rgb(55, 55, 55), Color::rgb(55, 55, 55),
                    {1, Color::rgb(255, 255, 255)}, Color::rgb(255, 255, 255), 1);
    v.open = look(Color::rgb(45, 45, 45), Color::rgb(45, 45, 45),
                  {1, Color::rgb(60, 60, 60)}, Color::rgb(210, 210, 210));
    return v;
}

WidgetLook Style::look_for(ButtonClass cls, const WidgetLook& state) const {
    WidgetLook l = state;
    switch (cls) {
    case ButtonClass::Normal:
    case ButtonClass::ComboBox:
        break;
    case ButtonClass::ComboBoxOpen:
        // Replaces the whole look, stroke and expansion included, so an open combo box looks the
        // same whatever state was passed in.
        l = visuals.open;
        break;
    case ButtonClass::Primary:
        // The fill is the same in every state; hover and press still show through the stroke and
        // expansion kept from the state's look.
        l.bg_fill = l.weak_bg_fill = visuals.focus_ring;
        l.fg_stroke.color = Color::white();
        break;
    case ButtonClass::Frameless:
        // Only a look with the resting fill turns transparent. In the dark palette 60 matches,
        // while hovered (70) and active (55) keep their fill, so the button gains a background
        // under the pointer. Comparing fills also catches a copy of the resting look, which has
        // another address.
        if (&state == &visuals.inactive || state.bg_fill == visuals.inactive.bg_fill) {
            l.bg_fill = l.weak_bg_fill = Color::transparent();
        }
        l.bg_stroke = {};
        break;
    case ButtonClass::Danger:
        l.bg_fill = l.weak_bg_fill = Color::rgb(200, 40, 40);
        l.fg_stroke.color = Color::white();
        break;
    }
    return l;
}

}  // namespace quorvant_toolkit
