#pragma once
// The choices of the file workflows that the application keeps between openings of their
// dialogs.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorvant_ui::workflows::files {

// How the Split dialog divides a document.
enum class SplitMode : std::uint8_t { PagesPerFile = 0, BeforeSelected = 1, FileSize = 2, Bookmarks = 3 };

// One file to write into a chosen folder: a bare name (one path component) and shared bytes,
// so that lists of them are passed around without copying the contents.
struct OutputFile {
    std::string name;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
};

}  // namespace quorvant_ui::workflows::files
