#pragma once
// The interface's named icons: one shared set of white drawings, tinted when painted, and the
// square icon button.

#include "quorvant_toolkit/geometry.hpp"

#include <string_view>

namespace quorvant_toolkit {
class Ui;
struct Response;
}  // namespace quorvant_toolkit

namespace morvo_ui::icons {
class SvgIconSet;
}

namespace quorvant_ui::widgets::icons {

// The 190 compiled-in icons with white strokes 1.75 wide under "bytes://icons/<name>.svg",
// "square" standing in for a missing name. Built on first use (any thread), then read-only for
// the rest of the process.
const morvo_ui::icons::SvgIconSet& white_icons();

// Paints `icon` `size` × `size` points centred on `rect`, tinted; a name the set lacks paints
// "square". An unusable size paints nothing.
void paint(quorvant_toolkit::Ui& ui, quorvant_toolkit::Rect rect, std::string_view icon,
           quorvant_toolkit::Color tint, float size);

// A square icon button `size` points wide. `selected` marks a tool or mode that is on. The
// tooltip shows on hover and labels the button in the accessibility tree (the icon's name does
// when it is empty). A size that is not a positive normal number up to 4096 gives an inert
// 0 × 0 button.
quorvant_toolkit::Response button(quorvant_toolkit::Ui& ui, std::string_view icon, bool selected,
                                  std::string_view tooltip, float size);

}  // namespace quorvant_ui::widgets::icons
