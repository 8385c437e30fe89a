#pragma once
// The work a tab holds for the shell between frames: what the user is typing before it becomes
// an edit, the camera page bar, and the arguments of a pending page action. Plain values; the
// tools that fill them (added text, Fill & Sign, the camera tool) own their meaning, the shell
// only commits, restores or clears them. The paragraph editor's state is the edit-text tool's
// own (tools/edit_text_ui), and so is form filling's (canvas/tool_views/form_view.hpp).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_ui::canvas {

// The Fill & Sign text being typed.
struct FillText {
    std::uint64_t page = 0;
    std::pair<double, double> at{};  // on the page, user space
    std::string text;
    double size = 10;
    bool focus = true;  // the field takes the keyboard on its next frame
    friend bool operator==(const FillText&, const FillText&) = default;
};

// The enhance-camera tool's corners: the page and four points in the page's view space.
struct CameraSelection {
    std::uint64_t page = 0;
    std::array<std::pair<float, float>, 4> corners{};
    bool detected = true;  // false: the tool found no corners and the user places them
};

// The camera page bar's state after a page was enhanced.
struct CameraSession {
    static constexpr std::uint8_t kClosed = 255;

    std::array<std::pair<double, double>, 4> corners{};  // user space
    std::uint64_t page = 0;
    std::int64_t turn = 0;    // degrees turned through the bar, a sum of ±90
    std::uint64_t steps = 0;  // the newest history entries that belong to this session
    std::uint8_t level = 50;
    std::uint8_t applied_mode = 1;
    std::uint8_t applied_level = 50;
    // 0 Original, 1 Colour, 2 Greyscale, 3 Black and white; kClosed: the bar is closed.
    std::uint8_t mode = kClosed;

    bool open() const { return mode != kClosed; }
};

// What a pending page action carries beside its number: a flag (cut rather than copy, turn
// clockwise), a page position, or the id of a command to run (a static registry id).
struct PageActionArgs {
    bool flag = false;
    std::uint64_t at = 0;
    std::string_view command;
};

// The values of a pending page action.
namespace page_action {
inline constexpr std::uint8_t kInsertFiles = 0;
inline constexpr std::uint8_t kInsertFilesAt = 1;
inline constexpr std::uint8_t kReplacePages = 2;
inline constexpr std::uint8_t kSave = 3;
inline constexpr std::uint8_t kExtract = 4;
inline constexpr std::uint8_t kSplit = 5;
inline constexpr std::uint8_t kSplitByPages = 6;
inline constexpr std::uint8_t kCopyPages = 7;
inline constexpr std::uint8_t kPastePages = 8;
inline constexpr std::uint8_t kEnhanceCamera = 9;
inline constexpr std::uint8_t kCloseCamera = 10;
inline constexpr std::uint8_t kTurnCamera = 11;
inline constexpr std::uint8_t kCameraLevel = 12;
inline constexpr std::uint8_t kCloseCameraThen = 13;
}  // namespace page_action

}  // namespace quorvant_ui::canvas
