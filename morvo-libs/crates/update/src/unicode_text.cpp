/*
 * Decodes UTF-8 one character at a time to trim Unicode white space, and finds places to cut text
 * by looking at its bytes. trim_unicode relies on decode_first giving length 0 for malformed
 * input, which ends the trimming there.
 */
#include "unicode_text.hpp"

namespace morvo_update::text {

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

Decoded decode_first(std::string_view s) {
    if (s.empty()) return {};
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t n = 0;
    char32_t c = 0;
    // The smallest value allowed for the length. The bytes C0 A0 decode to 0x20, below 0x80, and
    // are refused as overlong.
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        n = 2, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        return {};
    }
    if (s.size() < n) return {};
    for (std::size_t i = 1; i < n; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return {};
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {};
    return {c, n};
}

std::string_view trim_unicode(std::string_view s) {
    for (;;) {
        const auto d = decode_first(s);
        if (d.length == 0 || !is_unicode_space(d.c)) break;
        s.remove_prefix(d.length);
    }
    for (;;) {
        // The last character starts at the last byte that is not a continuation byte.
        std::size_t start = s.size();
        // For U+3000, bytes E3 80 80, this steps back over two bytes and the decrement below
        // reaches E3.
        while (start > 0 && (static_cast<unsigned char>(s[start - 1]) & 0xC0) == 0x80 &&
               s.size() - start < 3) {
            --start;
        }
        if (start == 0) break;
        --start;
        const auto d = decode_first(s.substr(start));
        // The decoded character must fill the whole tail; otherwise stray bytes follow it and
        // trimming stops.
        if (d.length != s.size() - start || !is_unicode_space(d.c)) break;
        s.remove_suffix(d.length);
    }
    return s;
}

std::size_t boundary_at_most(std::string_view s, std::size_t limit) {
    // Also keeps s[n] below within the text.
    if (limit >= s.size()) return s.size();
    std::size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return n;
}

} // namespace morvo_update::text
