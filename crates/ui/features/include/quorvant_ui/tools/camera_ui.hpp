#pragma once
// The camera enhance bar: the floating row of the camera enhancement tool. It never changes the
// document; each control, when used, stores one pending page action for the tab, which the
// shell carries out before the next frame.

#include <cstdint>
#include <optional>

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_ui::canvas {
struct CameraSelection;
struct CameraSession;
struct PageActionArgs;
struct PageTokens;
}  // namespace quorvant_ui::canvas

namespace quorvant_ui::tools::camera_ui {

// What the bar reads and writes for one tab.
struct BarInput {
    const std::optional<canvas::CameraSelection>* handles = nullptr;  // the corner handles
    canvas::CameraSession* camera = nullptr;                          // closed: not enhanced yet
    std::optional<std::uint8_t>* action = nullptr;                    // the pending page action
    canvas::PageActionArgs* args = nullptr;
    bool may_modify = false;
    // An enhancement of this tab is running: every control that changes the page waits.
    bool busy = false;
};

// Draws the row into `ui` (a left-to-right layout). When several controls are used in one
// frame, the one handled last in the row wins.
void bar(quorvant_toolkit::Ui& ui, const BarInput& input, const canvas::PageTokens& theme);

}  // namespace quorvant_ui::tools::camera_ui
