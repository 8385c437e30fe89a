/*
 * Steps through UTF-8 one character at a time and builds white space trimming and character
 * counting on that step. Unlike the interpreter text decoder, it takes surrogates as malformed.
 * Since `next` moves on by at least one byte, the loops over it end on malformed input too.
 */
#include "utf8.hpp"

#include "quorvant_core/utf8.hpp"

#include <unicode/uchar.h>

namespace quorvant_js::utf8 {

char32_t next(std::string_view s, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = byte(i);
    if (b < 0x80) {
        ++i;
        return b;
    }
    std::size_t len = 0;
    char32_t c = 0;
    char32_t min = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        c = b & 0x1F;
        min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        c = b & 0x0F;
        min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        c = b & 0x07;
        min = 0x10000;
    }
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (std::size_t k = 1; k < len; ++k) {
        const unsigned char t = byte(i + k);
        if ((t & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (t & 0x3F);
    }
    // `min` catches overlong forms: E0 80 80 gives 0, below 0x800. Only the first byte is
    // consumed, so the two bytes left each read as U+FFFD in turn.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += len;
    return c;
}

void append(std::string& out, char32_t c) { quorvant_core::utf8::append(out, c); }

bool is_white(char32_t c) {
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0;
}

std::string_view trim(std::string_view s) {
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t i = start;
        if (!is_white(next(s, i))) break;
        start = i;
    }
    // From the end: step back over one character's bytes, then check that they decode whole.
    std::size_t end = s.size();
    while (end > start) {
        std::size_t b = end - 1;
        while (b > start && (static_cast<unsigned char>(s[b]) & 0xC0) == 0x80 && end - b < 4) --b;
        std::size_t i = b;
        const char32_t c = next(s, i);
        // Unless the bytes from `b` decode as one character ending exactly at `end`, the tail is
        // malformed and trimming stops there.
        if (i != end || !is_white(c)) break;
        end = b;
    }
    return s.substr(start, end - start);
}

std::size_t prefix(std::string_view s, std::size_t chars, bool& longer) {
    std::size_t i = 0;
    std::size_t n = 0;
    while (i < s.size()) {
        // Tested before decoding, so a text of exactly `chars` characters reports `longer` as
        // false.
        if (n == chars) {
            longer = true;
            return i;
        }
        (void)next(s, i);
        ++n;
    }
    longer = false;
    return i;
}

}  // namespace quorvant_js::utf8
