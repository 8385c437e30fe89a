#pragma once
// The pieces every prompt and the dialog frame are made of: a column of fixed width, the header
// row with its icon, wrapping labels and the right-to-left button row.

#include "quorvant_toolkit/geometry.hpp"

#include <functional>
#include <string_view>

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_ui::dialogs::parts {

inline constexpr quorvant_toolkit::Color kRed{209, 59, 59, 255};

// Runs `contents` in a column exactly `width` points wide at the cursor.
void column(quorvant_toolkit::Ui& ui, float width,
            const std::function<void(quorvant_toolkit::Ui&)>& contents);
// The icon (22 × 22 points, the accent's tint) and the title in the semibold family.
void header(quorvant_toolkit::Ui& ui, std::string_view icon, std::string_view title, float size);
// A title without an icon.
void title(quorvant_toolkit::Ui& ui, std::string_view title, float size);
// A label wrapped at the column's width in the body size.
void wrapped(quorvant_toolkit::Ui& ui, std::string_view text, quorvant_toolkit::Color colour);
// `contents` in a card at the full available width: `margin` points inside on every side,
// corners of 6 points, filled with the theme's subtle fill.
void card(quorvant_toolkit::Ui& ui, float margin,
          const std::function<void(quorvant_toolkit::Ui&)>& contents);
// A section: its title in the semibold family at 13 points, `contents` in a card with `margin`
// points inside, then 8 points of space.
void section(quorvant_toolkit::Ui& ui, std::string_view title, float margin,
             const std::function<void(quorvant_toolkit::Ui&)>& contents);
// A row laid out from the right edge: the first button drawn is the rightmost.
void buttons(quorvant_toolkit::Ui& ui, const std::function<void(quorvant_toolkit::Ui&)>& row);

}  // namespace quorvant_ui::dialogs::parts
