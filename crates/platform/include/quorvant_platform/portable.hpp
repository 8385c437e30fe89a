#pragma once
// The marker files of portable use: one rule for the program and its updater, so that both agree
// on whether the files beside the executable belong to it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvant_platform::portable {

// `app_name` with every space (U+0020) removed; other white space stays. "My App" gives "MyApp".
std::string compact_name(std::string_view app_name);

// The folder beside the executable that holds the portable files: "{compact name}Data".
std::string data_folder_name(std::string_view app_name);

// The first of "portable.txt" and "{compact name}.portable" in `folder` that is a regular file
// (links followed); none when neither is, or when an entry can't be read. Nothing is created.
std::optional<std::filesystem::path> find_marker(const std::filesystem::path& folder,
                                                 std::string_view app_name);

} // namespace quorvant_platform::portable
