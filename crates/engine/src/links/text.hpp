#pragma once
// UTF-8 reading shared by the link checks.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvant_engine::links::text {

// Decodes one scalar at `i` and advances past it; on an invalid sequence returns nullopt and
// advances past its maximal valid prefix (at least one byte), as a lossy reader replaces it.
std::optional<char32_t> next(std::string_view s, std::size_t& i);

bool valid_utf8(std::string_view s);

// Bytes read as UTF-8, each invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// "%" and two hexadecimal digits become that byte; any other "%" stays.
std::string percent_decode(std::string_view s);

// Unicode White_Space removed at both ends (invalid UTF-8 is kept as it is).
std::string_view trim_white(std::string_view s);

} // namespace quorvant_engine::links::text
