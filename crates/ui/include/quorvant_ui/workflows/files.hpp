#pragma once
// The choices of the file workflows that the application keeps between openings of their
// dialogs.

#include <cstdint>

namespace quorvant_ui::workflows::files {

// How the Split dialog divides a document.
enum class SplitMode : std::uint8_t { PagesPerFile = 0, BeforeSelected = 1, FileSize = 2, Bookmarks = 3 };

}  // namespace quorvant_ui::workflows::files
