#pragma once
// Reading the text of a data file imported into an XFA form: UTF-16 after a byte-order mark,
// else UTF-8, with the encoding its XML declaration names deciding between that and ISO-8859-1.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quorvant_core/result.hpp"

namespace quorvant_engine::edit::form_data {

// The bytes as UTF-16 (after a byte-order mark) or UTF-8 text; none when they are neither.
std::optional<std::string> decode(std::span<const std::uint8_t> bytes);
// The encoding named by an XML declaration within the first 256 bytes (after an optional UTF-8
// byte-order mark and white space), trimmed and in ASCII lower case; none when that cut falls
// inside a character or the declaration does not end within it.
std::optional<std::string> declared_encoding(std::string_view text);
// The text to import, or the message that refuses the file.
quorvant_core::Result<std::string, std::string> data_text(std::span<const std::uint8_t> bytes);

}  // namespace quorvant_engine::edit::form_data
