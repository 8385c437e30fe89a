#pragma once
// Page images copied as files: the name a copy gets, the test that recognises such a name, and
// writing the file into the clipboard folder, where earlier copies are cleaned away each time.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quorvant_core/result.hpp"

namespace quorvant_ui::canvas::image_pick {

// The document name up to its last "." (all of it without one), with control characters and
// / \ : * ? " < > | made underscores, trimmed of white space and then of dots; "Quorvant" when
// nothing is left.
std::string copied_image_stem(std::string_view document_name);

// "<stem> p<page + 1> img<image + 1>.<ext>".
std::string copied_image_name(std::string_view document_name, std::uint64_t page,
                              std::uint64_t image, std::string_view ext);

// Whether `name` has the form copied_image_name gives: "… p<digits> img<digits>.jpg" or ".png"
// with something before " p".
bool is_copied_image_name(std::string_view name);

// Writes `bytes` as the new file `name` in `folder` (created with its parents when missing and
// kept private to the user); earlier copies (regular files of the copied-image form) go first.
// The file is created new and deleted again when it cannot be written whole. Returns its path,
// or the reason in the words the copy shows after "Couldn't copy the image: ".
quorvant_core::Result<std::filesystem::path, std::string> write_copied_image(
    const std::optional<std::filesystem::path>& folder, std::string_view name,
    std::span<const std::uint8_t> bytes);

}  // namespace quorvant_ui::canvas::image_pick
