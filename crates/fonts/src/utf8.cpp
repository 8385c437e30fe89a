/*
 * Converts between UTF-8 bytes and code points without failing on bad input. The decoder takes a
 * position, moves it past what it consumed and returns kReplacement for malformed bytes; the
 * encoder appends one code point. The other functions loop over these two, and rely on the
 * position growing with each call to finish.
 */
#include "quorvant_fonts/utf8.hpp"

#include <cstdint>

namespace quorvant_fonts::detail {

// Requires pos < s.size(), since the first byte is read unchecked. For E2 82 AC the lead gives 2,
// then 0x82, then 0x20AC, and pos moves by three.
char32_t next_char(std::string_view s, std::size_t& pos) {
    const auto b0 = static_cast<std::uint8_t>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    std::size_t need = 0;
    char32_t c = 0;
    // Bounds for the second byte, narrowed below: E0 and F0 raise the minimum to refuse overlong
    // forms, and F4 lowers the maximum to stop at U+10FFFF.
    std::uint8_t lo = 0x80;
    std::uint8_t hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        c = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        c = b0 & 0x0Fu;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F; // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        c = b0 & 0x07u;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        // Stray continuation bytes, C0, C1 and F5 upward can't start a character; skipping one
        // byte keeps the caller's loop moving.
        ++pos;
        return kReplacement;
    }
    std::size_t i = pos + 1;
    for (std::size_t k = 0; k < need; ++k, ++i) {
        if (i >= s.size()) {
            // A sequence cut off by the end of the text counts as one bad character.
            pos = i;
            return kReplacement;
        }
        const auto b = static_cast<std::uint8_t>(s[i]);
        const std::uint8_t min = k == 0 ? lo : std::uint8_t{0x80};
        const std::uint8_t max = k == 0 ? hi : std::uint8_t{0xBF};
        if (b < min || b > max) {
            pos = i; // the offending byte starts the next character
            return kReplacement;
        }
        c = (c << 6) | (b & 0x3Fu);
    }
    pos = i;
    return c;
}

void append_utf8(std::string& out, char32_t c) {
    // Surrogates and values past U+10FFFF have no UTF-8 form.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacement;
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

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size())
        append_utf8(out, next_char(bytes, pos));
    return out;
}

std::u32string chars_of(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size())
        out.push_back(next_char(text, pos));
    return out;
}

// Gives kNoChar for empty text and for text with anything left after the first character.
char32_t single_char(std::string_view text) {
    if (text.empty()) return kNoChar;
    std::size_t pos = 0;
    const char32_t c = next_char(text, pos);
    return pos == text.size() ? c : kNoChar;
}

} // namespace quorvant_fonts::detail
