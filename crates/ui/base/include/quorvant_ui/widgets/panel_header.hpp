#pragma once
// The header row of a side pane's view: an optional leading icon button, the title cut to the
// room left and "Close panel", then a separator; and the one-line label the panes' rows use.

#include <string_view>

#include "quorvant_toolkit/geometry.hpp"

namespace quorvant_toolkit {
class Ui;
struct LabelFont;
}  // namespace quorvant_toolkit

namespace quorvant_ui::widgets {

// A leading icon button of the header row: the icon's name and its tooltip, translated.
struct HeaderButton {
    std::string_view icon;
    std::string_view tooltip;
};
struct HeaderClicks {
    bool leading = false;
    bool close = false;
};
// One header row as wide as the region: the optional leading button, the title (English,
// translated here, cut with "…" and shown whole in its tooltip) and "Close panel"; then a
// separator.
HeaderClicks panel_header(quorvant_toolkit::Ui& ui, std::string_view english_title,
                          const HeaderButton* leading);

// Paints `text` on one line with its left edge at x and its vertical middle at y, cut with "…"
// to `max_width` (at least 1 point); whether it had to be cut.
bool row_label(quorvant_toolkit::Ui& ui, std::string_view text,
               const quorvant_toolkit::LabelFont& font, quorvant_toolkit::Color colour, float x,
               float y, float max_width);

}  // namespace quorvant_ui::widgets
