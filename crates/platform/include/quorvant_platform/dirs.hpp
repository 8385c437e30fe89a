#pragma once
// Where the program keeps its files, and paths made absolute without touching the file system.

#include <filesystem>
#include <optional>
#include <string_view>

namespace quorvant_platform::dirs {

// The per-application data folder for `app_name`: $XDG_DATA_HOME/<name> when XDG_DATA_HOME is
// an absolute path, else $HOME/.local/share/<name>. None when no home folder is known. Nothing
// is created.
std::optional<std::filesystem::path> app_data_dir(std::string_view app_name);

// `path` made absolute against `base` (the current working folder when none) by text alone:
// "." components and repeated separators are dropped, ".." components and symbolic links stay
// as they are, since resolving either could name another file. None when the path is empty or
// the working folder cannot be read.
std::optional<std::filesystem::path> lexical_absolute(
    const std::filesystem::path& path, const std::filesystem::path* base = nullptr);

}  // namespace quorvant_platform::dirs
