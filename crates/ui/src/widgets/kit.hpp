#pragma once
// What the kit's widgets share: the label fonts, the pointing-hand cursor and colour helpers.

#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/theme/theme.hpp"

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

}  // namespace quorvant_ui::widgets::kit
