/*
 * Paints the shadow under a card. lift_shape works out the strength as (1 - p) * h and returns
 * none when it is too faint to matter; card_lift passes the resulting shape to the painter.
 */
#include "quorvant_ui/widgets/card_lift.hpp"

#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/ui.hpp"

#include <algorithm>
#include <cmath>

namespace quorvant_ui::widgets {

namespace qt = quorvant_toolkit;

std::optional<Lift> lift_shape(const theme::Tokens& tokens, qt::Rect rect, float h, float p) {
    const float lift = (1 - p) * h;
    // The negated test also catches NaN, which a plain lift <= 0.04f would let through.
    if (!(lift > 0.04f)) return std::nullopt;
    Lift out;
    out.rect = rect.translate({0, 3});
    out.radius = std::round(std::min(std::min(rect.width(), rect.height()) / 2, 12.0f));
    out.fill = theme::blend(theme::Rgba{0, 0, 0, 0}, tokens.shadow, 0.85f * lift);
    out.blur = std::floor(14 * lift);
    return out;
}

void card_lift(qt::Ui& ui, const theme::Tokens& tokens, qt::Rect rect, float h, float p) {
    const auto shape = lift_shape(tokens, rect, h, p);
    if (!shape) return;
    qt::Shadow s;
    s.blur = shape->blur;
    s.color = shape->fill.color();
    ui.painter().shadow(shape->rect, qt::CornerRadius::same(shape->radius), s);
}

} // namespace quorvant_ui::widgets
