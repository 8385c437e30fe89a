#pragma once
// Controls of the Combine tab's page that its toolbar places.

#include <cstdint>
#include <optional>

namespace quorvant_toolkit {
class Ui;
} // namespace quorvant_toolkit

namespace quorvant_ui::theme {
struct Tokens;
} // namespace quorvant_ui::theme

namespace quorvant_ui::workflows::combine_ui::view {

// The grid's page-size controls in a right-to-left area: "Larger pages", the percentage (a
// click resets to 100 %), the slider and "Smaller pages". They only ask: a request goes into
// `zoom_to` (the last control to act wins) and the grid takes it. The slider's widget id goes
// into `zoom_slider` every frame.
void zoom_controls(quorvant_toolkit::Ui& ui, float z, std::optional<float>& zoom_to,
                   std::uint64_t& zoom_slider, const theme::Tokens& tokens);

} // namespace quorvant_ui::workflows::combine_ui::view
