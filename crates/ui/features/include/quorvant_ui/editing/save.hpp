#pragma once
// Where and how the window writes the files the user gets, and the small path rules around
// saving: the short name a toast shows, mail programs' temporary copies of attachments, and the
// folder a file dialog starts in.

#include "quorvant_core/result.hpp"
#include "quorvant_platform/atomic_write.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvant_ui::editing::save {

using WriteError = quorvant_platform::staging::WriteError;

// The one routine through which every file the user gets is written (see
// quorvant_platform::staging::write_atomically for the guarantees and the error texts).
inline quorvant_core::Result<void, WriteError> write_atomically(
    const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
    return quorvant_platform::staging::write_atomically(target, bytes);
}

// The path's file name, decoded leniently; the whole path text when its last part is not a name
// ("/", "..", "").
std::string short_name(std::string_view path);

// The name a Save dialog suggests: the display name when it ends in ".pdf" (ASCII letters in
// any case), else the display name with ".pdf" added.
std::string suggested_pdf_name(std::string_view display_name);

// Whether the path lies where a mail program puts an attachment opened directly: such a copy
// has no folder of its own to save into, and no dialog starts there.
bool is_mail_temp_copy(std::string_view path);

// The folder a save or open dialog starts in for a document at `path`: its folder, unless the
// document has no path, is a mail program's temporary copy or names no folder.
std::optional<std::string> document_folder(const std::optional<std::string>& path);

// Whether two path texts name the same file by their text alone: equal bytes, or equal once both
// are made absolute against the current folder with "." parts and repeated separators dropped.
// Symbolic links and ".." are not resolved; a path that cannot be made absolute is no match.
bool same_file(std::string_view a, std::string_view b);

} // namespace quorvant_ui::editing::save
