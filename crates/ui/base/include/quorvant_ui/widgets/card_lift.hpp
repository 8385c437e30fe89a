#pragma once
// The soft shadow under a card that lifts while hovered and settles while pressed, shared by the
// cards and tiles of every screen that draws them.

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_ui/theme/theme.hpp"

#include <optional>

namespace quorvant_toolkit {
class Ui;
} // namespace quorvant_toolkit

namespace quorvant_ui::widgets {

// The soft shadow under a lifted card at hover `h` and press `p` (0…1 each): nothing while
// (1 − p) × h is at most 0.04. Painted before the card's own background.
void card_lift(quorvant_toolkit::Ui& ui, const theme::Tokens& tokens, quorvant_toolkit::Rect rect,
               float h, float p);
struct Lift {
    quorvant_toolkit::Rect rect;
    float radius = 0;
    theme::Rgba fill;
    float blur = 0;
};
std::optional<Lift> lift_shape(const theme::Tokens& tokens, quorvant_toolkit::Rect rect, float h,
                               float p);

} // namespace quorvant_ui::widgets
