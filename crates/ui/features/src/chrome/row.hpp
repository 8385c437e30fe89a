#pragma once
// The tab row inside the strip's scroll area (tab_row.cpp), as the strip calls it.

#include "quorvant_toolkit/geometry.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quorvant_toolkit {
class Ui;
}
namespace quorvant_ui::services {
class Chrome;
class Window;
}  // namespace quorvant_ui::services
namespace quorvant_ui::theme {
struct Tokens;
}

namespace quorvant_ui::chrome {

struct RowInput {
    std::optional<float> cap;
    float control_height = 30;
    bool scroll_to_active = false;
};
struct RowOutput {
    std::optional<float> drag_x;                     // the pointer while a tab is dragged
    std::optional<quorvant_toolkit::Rect> shown;     // the shown tab, when asked to scroll to it
};

// One frame of the row: draws the tabs and runs at most one action.
RowOutput tab_row(quorvant_toolkit::Ui& ui, services::Window& window, services::Chrome& chrome,
                  const theme::Tokens& tokens, const RowInput& in);

// What the row shows, for repeating its last pass's output while none of it changes: every
// tab's document, label, file name, unsaved mark and selection, the Combine tab, the width cap,
// the theme and the language.
std::uint64_t tab_row_key(const services::Window& window, const services::Chrome& chrome,
                          const theme::Tokens& tokens, const RowInput& in);

// Failures of file-manager reveals that ran off the frame, shown in the toast.
void deliver_reveal_failures(services::Chrome& chrome, quorvant_toolkit::Ui& ui);

}  // namespace quorvant_ui::chrome
