#pragma once
// The Appearance section of the Preferences page: the appearance-mode drop-down and the two
// theme cards, each with a miniature window painted in its theme. Both act through the shell's
// theme commands, so a change here is the same as the command from a menu or the palette.

#include "quorvant_toolkit/geometry.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quorvant_toolkit {
class Ui;
}

namespace quorvant_ui::state {
enum class Theme : std::uint8_t;
}

namespace quorvant_ui::theme {
struct Tokens;
}

namespace quorvant_ui::dialogs::appearance {

enum class Palette : std::uint8_t { LightGray, DarkGray };

struct Variant {
    Palette palette = Palette::LightGray;
    std::string_view label; // English; translated when drawn
};

// One shape of the miniature window, in paint order.
struct Shape {
    enum class Kind : std::uint8_t { Fill, Outline, Circle };
    Kind kind = Kind::Fill;
    quorvant_toolkit::Rect rect; // a circle's bounding square
    float radius = 0;
    quorvant_toolkit::Color colour;
    float stroke = 0; // outlines only
};

// The miniature window filling `area` (118 points high in the card) in a palette's colours.
std::vector<Shape> preview_shapes(quorvant_toolkit::Rect area, Palette palette);

// The card's height for a number of variants, margins included.
float card_height(const quorvant_toolkit::Ui& ui, std::size_t variants);

// A framed card holding the title (and "Active" when active), the miniature window of the first
// variant's palette (light without variants) and one radio per variant. True when the frame or
// one of its radios was clicked.
bool card(quorvant_toolkit::Ui& ui, const theme::Tokens& tokens, std::string_view title,
          bool active, std::span<const Variant> variants);

// "Appearance mode" showing the preference `current`: runs the chosen theme command, also when
// it is the current preference.
void appearance_mode_row(quorvant_toolkit::Ui& ui, state::Theme current);
// The light card in the first column and the dark one in the second; nothing unless given
// exactly two columns. A card is active when the theme shown (`dark` or light) is its own.
void theme_cards(std::span<quorvant_toolkit::Ui* const> columns, bool dark,
                 const theme::Tokens& tokens);

} // namespace quorvant_ui::dialogs::appearance
