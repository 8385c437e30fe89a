#pragma once
// The folders pinned to the home screen.

#include <optional>
#include <string>
#include <string_view>

namespace quorvant_ui::home::folders_ui {

// The check and normal form of a folder path before it is pinned or restored: trimmed of
// white space, at most 4,096 characters, no NUL, trailing separators dropped (unless the path
// is all separators or they follow a ":"), and starting with "/". None when refused.
std::optional<std::string> clean(std::string_view text);

}  // namespace quorvant_ui::home::folders_ui
