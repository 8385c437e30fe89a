#pragma once
// The choices of the file workflows that the application keeps between openings of their
// dialogs.

#include "quorvant_core/result.hpp"
#include "quorvant_ui/services/file_purpose.hpp"
#include "quorvant_ui/platform/pickers.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

// The file dialog that asks for several files of a purpose, with that purpose's filters:
// "PDF, images and text" and "PDF" for what turns files into pages, "Text" for a word list,
// "PDF" for the rest.
platform::pickers::Ask files_picker(services::FilePurpose purpose);

// A file read for a workflow: the name (the path's last component as UTF-8 with replacements,
// "file.pdf" for a path that has none) and the bytes, or the name and the read error's text.
struct Named {
    std::string name;
    quorvant_core::Result<std::vector<std::uint8_t>, std::string> bytes;
};
// The whole file, or at most `limit` bytes of it. A pipe, device or folder in its place is
// refused at once ("not a regular file").
Named read_named(const std::string& path);
Named read_named(const std::string& path, std::uint64_t limit);
// The name a picked path goes by.
std::string picked_name(std::string_view path);

// The part of a file name before its last full stop (all of it without one).
std::string name_stem(std::string_view name);

// The name data exported from a document is proposed under: its name with ".pdf" taken off
// its end as many times as it ends so, then ".PDF" the same way ("a.pdf.PDF" gives "a.pdf").
std::string export_stem(std::string_view name);
// The extension of a path's last component: the part after its last full stop; none when it
// has no full stop or its only one is its first character.
std::optional<std::string> extension_of(std::string_view path);
// The file types of a data export, in the order offered: comments "XFDF", "FDF"; field values
// of a form without XFA "XFDF", "FDF", "XML", "CSV", "Text"; of an XFA form "XML", "XDP",
// "XFDF", "FDF", "CSV", "Text". Only "Text" is translated.
platform::pickers::Filters data_export_types(bool comments, bool xfa);

}  // namespace quorvant_ui::workflows::files
