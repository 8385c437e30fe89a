#pragma once
// Why an object move failed, for users (looked up through i18n::t by the frame like its other
// messages).

#include <string_view>

namespace quorvant_ui::editing::texts {

inline constexpr std::string_view kMoveClipText =
    "Text used as a clipping path cannot be moved with this selection.";
inline constexpr std::string_view kMoveVerticalText =
    "Vertical text cannot be moved with this selection.";
inline constexpr std::string_view kMoveOther =
    "These objects could not be moved. Select them again and try a smaller move.";

}  // namespace quorvant_ui::editing::texts
