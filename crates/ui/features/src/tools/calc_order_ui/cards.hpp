#pragma once
// The panel's colours and its cards (the problem, all-good and loop cards).

#include <optional>

#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/calc_order_ui.hpp"

namespace quorvant_ui::tools::calc_order_ui {

struct CardColours {
    theme::Rgba fill, stroke, title, body;
};
struct CircleColours {
    theme::Rgba fill, number;
};
struct Palette {
    CardColours problem, loop, good;
    CircleColours circle[3];  // by RowBadge
};
Palette palette(bool dark);

struct CardFacts {
    const Listed& listed;
    const Summary& summary;
    bool editable = false;
    bool undo_is_order = false;
    const Palette& palette;
    const theme::Tokens& tokens;
};

// The problem or all-good card, then up to five loop cards; a click chooses into `act`.
void cards(quorvant_toolkit::Ui& ui, const CardFacts& facts, std::optional<Act>& act);

}  // namespace quorvant_ui::tools::calc_order_ui
