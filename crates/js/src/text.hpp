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
// UTF-8 to interpreter bytes: non-BMP characters become surrogate pairs, malformed bytes U+FFFD.
std::string to_internal(std::string_view s);
// The byte length of the longest prefix of interpreter bytes `s` holding at most `units`
// UTF-16 code units.
std::size_t prefix_of_units(std::string_view s, std::size_t units);

}  // namespace quorvant_js::text
