// Check boxes and radio buttons restyled to the theme, radio rows, mode tabs and section titles.

#include "quorvant_ui/widgets/widgets.hpp"

#include "quorvant_ui/widgets/kit.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/response.hpp"
#include "quorvant_toolkit/style.hpp"
#include "quorvant_toolkit/value_widgets.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"

#include <algorithm>

namespace quorvant_ui::widgets {

namespace qt = quorvant_toolkit;

namespace {

// Puts the visuals back however the widget leaves.
class VisualsGuard {
public:
    // The copy is taken here, so the guard must be constructed before the first change through
    // `style_mut()`; anything changed earlier would be saved as the state to go back to.
    explicit VisualsGuard(qt::Context& ctx) : ctx_(ctx), saved_(ctx.style().visuals) {}
    ~VisualsGuard() { ctx_.style_mut().visuals = saved_; }
    VisualsGuard(const VisualsGuard&) = delete;
    VisualsGuard& operator=(const VisualsGuard&) = delete;

private:
    qt::Context& ctx_;
    qt::Visuals saved_;
};

}  // namespace

// Lends the widget a temporarily adjusted style: the visuals are saved, changed in the context,
// read by `widget` as it draws, then restored on return. An absent `radius` leaves the corner
// rounding as the style has it.
qt::Response toggle(qt::Ui& ui, std::optional<std::uint8_t> radius,
                    const std::function<qt::Response(qt::Ui&)>& widget) {
    qt::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::Tokens::get(ctx);
    VisualsGuard guard(ctx);
    qt::Visuals& v = ctx.style_mut().visuals;
    if (radius) {
        const auto corners = qt::CornerRadius::same(static_cast<float>(*radius));
        for (qt::WidgetLook* look : {&v.noninteractive, &v.inactive, &v.hovered, &v.active, &v.open}) {
            look->rounding = corners;
        }
    }
    // White on white would hide an unchecked box in the light theme.
    if (!t.dark && v.inactive.bg_fill == t.input_bg.color()) v.inactive.bg_fill = t.hover.color();
    // Only an empty stroke is filled in, so a border the style already defines keeps its width and
    // colour.
    if (v.inactive.bg_stroke.is_empty()) v.inactive.bg_stroke = {1, t.border.color()};
    if (v.hovered.bg_stroke.is_empty()) v.hovered.bg_stroke = {1, t.text_secondary.color()};
    // The response is complete before the guard's destructor runs, so the widget draws entirely
    // with the adjusted visuals.
    return widget(ui);
}

// `value` is captured by reference, which suffices because `toggle` calls the lambda before it
// returns.
qt::Response check_box(qt::Ui& ui, bool& value, std::string_view label) {
    return toggle(ui, 3, [&](qt::Ui& inner) { return inner.checkbox(value, label); });
}

// `checked` comes by value, so a click changes nothing here; the caller has to act on the returned
// response.
qt::Response radio(qt::Ui& ui, bool checked, std::string_view label) {
    return toggle(ui, std::nullopt, [&](qt::Ui& inner) {
        // On a tinted group the faint border vanishes and a chosen radio reads as a bare
        // bullet: its ring takes the stronger stroke.
        if (checked) {
            // This runs inside `toggle`, after its default strokes are set, so it overrides them
            // and the same guard undoes it.
            const theme::Tokens t = theme::Tokens::get(inner.ctx());
            qt::Visuals& v = inner.ctx().style_mut().visuals;
            for (qt::WidgetLook* look : {&v.noninteractive, &v.inactive, &v.hovered, &v.active}) {
                look->bg_stroke = {1, t.text_secondary.color()};
            }
        }
        return qt::radio_button(inner, checked, label);
    });
}

qt::Response mode_tab(qt::Ui& ui, std::string_view text, bool selected) {
    qt::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::Tokens::get(ctx);
    // The weight is chosen before measuring so that the tab fits the text as painted; a tab's
    // width can therefore change when it becomes selected.
    const qt::LabelFont font = kit::font(selected ? "semibold" : "medium", 13.5f);
    const qt::Vec2 label = ctx.labels().measure(text, font, 0);
    // A label 60 wide asks for an 82 by 48 tab. In a rectangle of that size the background is 78
    // by 30 and the selected tab's line is 62 by 2.
    qt::Response r = ui.allocate({label.x + 22, 48}, qt::Sense::clicks());
    qt::AccessNode& node = ui.access_node(r, qt::Role::Button, text);
    node.selected = selected;
    const theme::Press p = theme::Press::track(ui, r);
    const qt::Painter painter = ui.painter();
    const qt::Rect back{{r.rect.min.x + 2, r.rect.min.y + 9}, {r.rect.max.x - 2, r.rect.max.y - 9}};
    const auto corners = qt::CornerRadius::same(6);
    if (selected) {
        // A selected tab shows no hover wash, only the press.
        if (p.press > 0.01f) painter.rect_filled(back, corners, kit::scaled(t.pressed, p.press).color());
    } else {
        const theme::Rgba wash = theme::Press::wash_colour(t, false, p.hover, p.press);
        if (wash.a > 0) painter.rect_filled(back, corners, wash.color());
    }
    // The label is centred, then sinks with the press: at a press of 0.5 it sits 0.5 lower.
    const qt::Vec2 at = r.rect.center() - label / 2 + qt::Vec2{0, p.press};
    ctx.labels().paint(painter, at, text, font, (selected ? t.text : t.text_secondary).color(), 0);
    if (selected) {
        const qt::Rect line{{r.rect.min.x + 10, r.rect.max.y - 2}, {r.rect.max.x - 10, r.rect.max.y}};
        painter.rect_filled(line, qt::CornerRadius{1, 1, 0, 0}, t.accent.color());
    }
    kit::hand_cursor(ui, r);
    return r;
}

void section_title(qt::Ui& ui, std::string_view english) {
    qt::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::Tokens::get(ctx);
    ui.add_space(10);
    const std::string text = i18n::upper_label(english);
    qt::text::TextFormat format;
    format.font = kit::font_id(kit::font("semibold", 10.5f));
    format.color = qt::text::kPlaceholderColor;
    format.letter_spacing = 0.6f;
    qt::text::LayoutJob job;
    job.text = text;
    // The section's end is the byte length of the converted text, not of `english`, because the
    // conversion may change the length.
    job.sections.push_back({0, static_cast<std::uint32_t>(text.size()), format, 0});
    // The floor keeps the wrap width positive when no room is left: an available width of -4 gives
    // 1.
    job.wrap.max_width = std::max(ui.available_size().x, 1.0f);
    job.direction = i18n::CURRENT.rtl() ? qt::text::BaseDirection::RightToLeft
                                        : qt::text::BaseDirection::LeftToRight;
    // Layout comes before allocation because the space to reserve is the size of the wrapped text.
    const kit::Laid laid = kit::lay_out(ctx, job);
    const qt::Response r = ui.allocate(laid.size, qt::Sense::hover());
    // The real colour is supplied here; the layout itself carries only the placeholder.
    kit::paint(ctx, ui.painter(), r.rect.min, laid, t.text_muted.color());
    ui.access_node(r, qt::Role::Label, text);
    ui.add_space(2);
}

}  // namespace quorvant_ui::widgets
