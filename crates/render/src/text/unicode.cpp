/*
 * Classifies single code points for the text layer and scans whole strings with the same tests.
 * General properties and lowercase come from ICU, while scripts and line direction are decided by
 * fixed code point ranges, inclusive at both ends. The string scans decode UTF-8 through
 * next_code_point and stop at the first code point that settles the answer.
 */
#include "text/unicode.hpp"

#include <unicode/uchar.h>

namespace quorvant_render::text::detail {

bool has_visible(std::string_view s) {
    // next_code_point moves pos itself, so the loop has no increment of its own; adding one would
    // skip bytes.
    for (std::size_t pos = 0; pos < s.size();) {
        if (is_visible(next_code_point(s, pos))) return true;
    }
    return false;
}

bool is_white_space(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0;
}
bool is_alphabetic(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0;
}
bool is_numeric(char32_t c) {
    const auto t = u_charType(static_cast<UChar32>(c));
    return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}
char32_t to_lower(char32_t c) {
    return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

namespace {
bool in(char32_t c, char32_t lo, char32_t hi) {
    return c >= lo && c <= hi;
}
} // namespace

bool is_cjk(char32_t c) {
    return in(c, 0x2E80, 0x9FFF) || in(c, 0xAC00, 0xD7AF) || in(c, 0xF900, 0xFAFF) ||
           in(c, 0xFF00, 0xFFEF) || in(c, 0x20000, 0x3134F) || in(c, 0x1100, 0x11FF);
}
bool is_unspaced_script(char32_t c) {
    return in(c, 0x1780, 0x17FF) || in(c, 0x0E00, 0x0EFF) || in(c, 0x0300, 0x036F) ||
           in(c, 0x0900, 0x0DFF) || in(c, 0x1000, 0x109F);
}
bool is_rtl(char32_t c) {
    return in(c, 0x0590, 0x08FF) || in(c, 0xFB1D, 0xFDFF) || in(c, 0xFE70, 0xFEFF) ||
           in(c, 0x10800, 0x10FFF) || in(c, 0x1E800, 0x1EFFF);
}
bool is_letter_class(char32_t c) {
    // U+00AA is the first alphabetic code point after z, so lower values need no ICU lookup.
    return in(c, 'A', 'Z') || in(c, 'a', 'z') || (c >= 0xAA && is_alphabetic(c));
}
bool is_digit_class(char32_t c) {
    return in(c, '0', '9') || (c >= 0xB2 && is_numeric(c));
}

bool is_blank(std::string_view s) {
    for (std::size_t pos = 0; pos < s.size();) {
        if (!is_white_space(next_code_point(s, pos))) return false;
    }
    return true;
}

} // namespace quorvant_render::text::detail
