#pragma once
// The shared widget kit every panel, tool and dialog draws with. Each widget allocates its
// rectangle at the layout's cursor, reports its role and label to the accessibility tree,
// paints from the theme's tokens read afresh at every call and returns the toolkit's response;
// the caller decides what a click means. Labels are passed already translated.

#include "quorvant_toolkit/geometry.hpp"

#include <string_view>

namespace quorvant_toolkit {
class Ui;
struct Response;
}  // namespace quorvant_toolkit

namespace quorvant_ui::widgets {

// A text button with fully rounded ends, 28 points high. `primary` fills it with the accent
// (the main action of a dialog or prompt); `focused` keeps the keyboard focus on it, with a
// focus outline, for as long as the caller passes true.
quorvant_toolkit::Response pill_button_marked(quorvant_toolkit::Ui& ui, std::string_view text,
                                              bool primary, bool focused);

// A borderless button with an icon and a label, `height` points high, invisible at rest.
quorvant_toolkit::Response ghost_button_sized(quorvant_toolkit::Ui& ui, std::string_view icon,
                                              std::string_view text, float height);

// A pill 30 points high with an icon before its label.
quorvant_toolkit::Response icon_pill(quorvant_toolkit::Ui& ui, std::string_view icon,
                                     std::string_view text, bool primary);

}  // namespace quorvant_ui::widgets
