#pragma once
// What the home screen's blocks share: fonts, single-line texts placed by their centre, cut
// texts and the header row of a section.

#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/response.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/theme/theme.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quorvant_ui::home::draw {

inline constexpr std::string_view kMiddleDot = "  \u00B7  ";
// The red of the file icons.
inline constexpr theme::Rgba kFileRed{224, 62, 62, 255};

quorvant_toolkit::LabelFont font(std::string_view family, float size);

// `text` on one line, cut with "…" to `width`; whether it had to be cut.
std::pair<std::string, bool> cut_line(quorvant_toolkit::Context& ctx, std::string_view text,
                                      const quorvant_toolkit::LabelFont& font, float width);

// Paints one line with its left edge at x (its right edge, with `right_aligned`) and its
// vertical centre at y; returns its width.
float paint_line(quorvant_toolkit::Ui& ui, std::string_view text,
                 const quorvant_toolkit::LabelFont& font, quorvant_toolkit::Color colour, float x,
                 float y, bool right_aligned = false);

// A section's header: a row 30 points high with the heading (semibold 17) at its start and,
// when `button_text` is given, a ghost button with `icon` at its far end, whose response is
// returned. The row runs right to left in a right-to-left interface.
std::optional<quorvant_toolkit::Response> header_row(quorvant_toolkit::Ui& ui,
                                                     const theme::Tokens& tokens,
                                                     std::string_view heading,
                                                     std::string_view icon,
                                                     std::optional<std::string_view> button_text);

// A wrapped note in `colour` across the available width.
void note(quorvant_toolkit::Ui& ui, std::string_view text, theme::Rgba colour);

}  // namespace quorvant_ui::home::draw
