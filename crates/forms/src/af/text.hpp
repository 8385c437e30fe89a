#pragma once
// Character-level helpers shared by the standard-script readers: UTF-8 decoding that never
// fails, and the Unicode classes the readers test.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_forms::af::text {

// The character starting at `pos`, advancing past it; an invalid sequence gives U+FFFD and
// advances one byte.
char32_t next(std::string_view s, std::size_t& pos);
// The character ending just before `end`, or U+FFFD when the bytes there do not decode.
char32_t before(std::string_view s, std::size_t end);

bool is_white(char32_t c); // Unicode White_Space
// An ASCII letter or digit, a Unicode alphabetic character or a numeric one (Nd, Nl, No).
bool is_alnum(char32_t c);
bool is_alpha(char32_t c); // an ASCII letter or a Unicode alphabetic character

std::string_view trim(std::string_view s); // of Unicode white space
// The runs of `s` between Unicode white space, in order.
std::vector<std::string_view> words(std::string_view s);
bool is_blank(std::string_view s);
// Full Unicode lower-casing.
std::string lower(std::string_view s);

} // namespace quorvant_forms::af::text
