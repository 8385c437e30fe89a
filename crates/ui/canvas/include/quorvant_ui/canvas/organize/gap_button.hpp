#pragma once
// The small round insertion button the organize grid puts on the boundary before each thumbnail
// and after the last page.

#include <cstdint>
#include <string_view>

namespace quorvant_toolkit {
class Ui;
}
namespace quorvant_ui::theme {
struct Tokens;
}

namespace quorvant_ui::canvas::organize {

// Draws the button for insertion index `index` centred on (x, y); hovered, it marks the whole
// gap with a line `height` points tall. Each index has its own hover and focus state under the
// UI's id. `hover_text` (already translated) is the tooltip and the accessible label. True when
// the button was clicked or activated from the keyboard this frame.
bool gap_button(quorvant_toolkit::Ui& ui, std::uint64_t index, std::string_view hover_text,
                const theme::Tokens& t, float x, float y, float height);

}  // namespace quorvant_ui::canvas::organize
