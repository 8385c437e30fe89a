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

// The folder that page images copied as files are written to: "Clipboard" inside the portable
// data folder when one is given; else $XDG_CACHE_HOME/Quorvant/Clipboard when XDG_CACHE_HOME is
// an absolute path, else $HOME/.cache/Quorvant/Clipboard when HOME is set, non-empty and
// absolute. None otherwise. Nothing is created.
std::optional<std::filesystem::path> clipboard_dir(const std::filesystem::path* portable_data);

// `path` made absolute against `base` (the current working folder when none) by text alone:
// "." components and repeated separators are dropped, ".." components and symbolic links stay
// as they are, since resolving either could name another file. None when the path is empty or
// the working folder cannot be read.
std::optional<std::filesystem::path> lexical_absolute(
    const std::filesystem::path& path, const std::filesystem::path* base = nullptr);

}  // namespace quorvant_platform::dirs
