#pragma once
// Code-point level helpers of the text layer: UTF-8 walking and the character classes that word
// spacing, right-to-left ordering and search depend on.

#include "quorvant_fonts/utf8.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvant_render::text::detail {

// Decodes the code point at `pos` and advances it; an invalid or truncated sequence yields
// U+FFFD and consumes at least one byte, so every loop over a string ends.
inline char32_t next_code_point(std::string_view s, std::size_t& pos) {
    return quorvant_fonts::detail::next_char(s, pos);
}
using quorvant_fonts::detail::append_utf8;

// Not a control character: at least U+0020 and outside U+007F..U+009F.
inline bool is_visible(char32_t c) {
    return c >= 0x20 && !(c >= 0x7F && c <= 0x9F);
}
bool has_visible(std::string_view s);

bool is_white_space(char32_t c); // Unicode White_Space
bool is_alphabetic(char32_t c);  // Unicode Alphabetic
bool is_numeric(char32_t c);     // general category N (Nd, Nl, No)
char32_t to_lower(char32_t c);   // simple Unicode lowercase mapping

// Classes of word spacing and line direction.
bool is_cjk(char32_t c);
bool is_unspaced_script(char32_t c);
bool is_rtl(char32_t c);
// A-Z, a-z, and from U+00AA on the Alphabetic property.
bool is_letter_class(char32_t c);
// 0-9, and from U+00B2 on a numeric general category.
bool is_digit_class(char32_t c);

// The text with Unicode white space removed at both ends is empty.
bool is_blank(std::string_view s);

} // namespace quorvant_render::text::detail
