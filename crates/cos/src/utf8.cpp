/*
 * Reads and writes UTF-8 one code point at a time. The decoder takes the payload bits and the
 * number of following bytes from the lead byte, then moves the caller's index past what it
 * consumed, so calling it in a loop walks a whole string. Validation is that same loop, telling a
 * decoded U+FFFD from an error by the bytes consumed. Encoding is separate and keeps no state.
 */
#include "utf8.hpp"

namespace quorvant_cos::utf8 {

// Requires i < s.size(), since the lead byte is read before any length check.
char32_t next(std::string_view s, std::size_t& i) {
    auto at = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    std::uint8_t b0 = at(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    std::size_t need = 0;
    char32_t cp = 0;
    std::uint8_t lo = 0x80, hi = 0xBF; // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0Fu;
        // E0 80 to E0 9F would encode values below 0x800, which belong in two bytes; the F0 and F4
        // limits below likewise keep results within 0x10000 to 0x10FFFF.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F; // no UTF-16 surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07u;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        ++i;
        return kReplacement;
    }
    std::size_t j = i + 1;
    for (std::size_t k = 0; k < need; ++k, ++j) {
        if (j >= s.size()) {
            i = j;
            return kReplacement;
        }
        std::uint8_t b = at(j);
        std::uint8_t min = k == 0 ? lo : 0x80, max = k == 0 ? hi : 0xBF;
        if (b < min || b > max) {
            // The offending byte stays unread and starts the next call: E2 41 gives U+FFFD, then
            // 'A'.
            i = j;
            return kReplacement;
        }
        cp = (cp << 6) | (b & 0x3Fu);
    }
    i = j;
    return cp;
}

bool valid(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t before = i;
        // A cut-short F0 90 80 also consumes three bytes, hence the lead byte test; a failed EF
        // sequence consumes at most two.
        if (next(s, i) == kReplacement) {
            // A real U+FFFD is EF BF BD: three bytes consumed.
            if (i - before != 3 || static_cast<std::uint8_t>(s[before]) != 0xEF) return false;
        }
    }
    return true;
}

// The size of cp alone picks the length: 0x20AC falls in the three-byte branch and gives E2 82 AC.
void append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

} // namespace quorvant_cos::utf8
