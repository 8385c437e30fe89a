#pragma once
// UTF-8 helpers shared by the font modules and the page text: lenient decoding (invalid sequences become U+FFFD,
// one per maximal invalid subpart) and encoding of scalar values.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvant_fonts::detail {

inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes the character at `pos` and advances `pos` past it; an invalid sequence yields U+FFFD
// and consumes its maximal invalid subpart (at least one byte). `pos` must be below the size.
char32_t next_char(std::string_view s, std::size_t& pos);

// Appends the UTF-8 form of `c`; surrogates and values above U+10FFFF append U+FFFD.
void append_utf8(std::string& out, char32_t c);

// The bytes as text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// The text as a list of characters (lossy).
std::u32string chars_of(std::string_view text);

// The single character of a text that holds exactly one, else 0xFFFFFFFF.
inline constexpr char32_t kNoChar = 0xFFFFFFFF;
char32_t single_char(std::string_view text);

} // namespace quorvant_fonts::detail
