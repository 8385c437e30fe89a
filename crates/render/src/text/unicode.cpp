#include "text/unicode.hpp"

#include <unicode/uchar.h>

namespace quorvant_render::text::detail {

char32_t next_code_point(std::string_view s, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    std::size_t len = 0;
    char32_t c = 0;
    char32_t min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, c = b0 & 0x1Fu, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, c = b0 & 0x0Fu, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, c = b0 & 0x07u, min = 0x10000;
    } else {
        ++pos;
        return 0xFFFD;
    }
    if (s.size() - pos < len) {
        ++pos;
        return 0xFFFD;
    }
    for (std::size_t i = 1; i < len; ++i) {
        const unsigned char b = byte(pos + i);
        if ((b & 0xC0u) != 0x80u) {
            ++pos;
            return 0xFFFD;
        }
        c = (c << 6) | (b & 0x3Fu);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return 0xFFFD;
    }
    pos += len;
    return c;
}

void append_utf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool has_visible(std::string_view s) {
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
