#pragma once
// Texts between UTF-8 and the interpreter's own string bytes, in which a character beyond the
// Basic Multilingual Plane is a surrogate pair (so that scripts see ECMAScript lengths).

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvant_js::text {

// Interpreter bytes to UTF-8: surrogate pairs joined, an unpaired surrogate written as the
// six-character escape \uXXXX, malformed bytes as U+FFFD.
std::string from_internal(std::string_view s);
// Interpreter bytes to UTF-8 as `from_internal` does, except that an unpaired surrogate becomes
// U+FFFD: for text that is handed on to be read as code, not shown.
std::string from_internal_replacing(std::string_view s);
// The length of interpreter bytes in UTF-16 code units, saturating: a character stored in four
// bytes (beyond the Basic Multilingual Plane) counts two, a malformed byte one.
std::size_t units(std::string_view s);
// Decodes the UTF-8 sequence at `s[i]` into `cp` and its byte length `len` (a surrogate written
// in three bytes included); false for a malformed one.
bool decode(std::string_view s, std::size_t i, char32_t& cp, std::size_t& len);
// UTF-8 to interpreter bytes: non-BMP characters become surrogate pairs, malformed bytes U+FFFD.
std::string to_internal(std::string_view s);
// The byte length of the longest prefix of interpreter bytes `s` holding at most `units`
// UTF-16 code units.
std::size_t prefix_of_units(std::string_view s, std::size_t units);

}  // namespace quorvant_js::text
