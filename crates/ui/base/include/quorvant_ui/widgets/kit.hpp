#pragma once
// What the kit's widgets share: the label fonts, the pointing-hand cursor and colour helpers.

#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/text.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/theme/theme.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace quorvant_ui::widgets::kit {

inline quorvant_toolkit::LabelFont font(std::string_view family, float size) {
    quorvant_toolkit::LabelFont f;
    f.family = std::string(family);
    f.size = size;
    return f;
}

// The pointing hand while the pointer is over a button.
void hand_cursor(quorvant_toolkit::Ui& ui, const quorvant_toolkit::Response& r);

// Every channel of a premultiplied colour, alpha included, times `factor`.
theme::Rgba scaled(theme::Rgba c, float factor);

// A text job laid out by the window's text engine, or measured by the plain fallback painter
// when none is installed (headless tests): its size and what painting needs.
struct Laid {
    quorvant_toolkit::Vec2 size;
    std::shared_ptr<const quorvant_toolkit::text::Galley> galley;  // null under the fallback
    std::string text;
    quorvant_toolkit::LabelFont font;
    float wrap = 0;
};
Laid lay_out(quorvant_toolkit::Context& ctx, const quorvant_toolkit::text::LayoutJob& job);
// Paints a laid-out text with its top-left corner at `pos`.
void paint(quorvant_toolkit::Context& ctx, const quorvant_toolkit::Painter& painter,
           quorvant_toolkit::Vec2 pos, const Laid& laid, quorvant_toolkit::Color color);
// The text engine's font of a label font.
quorvant_toolkit::text::FontId font_id(const quorvant_toolkit::LabelFont& font);

}  // namespace quorvant_ui::widgets::kit
