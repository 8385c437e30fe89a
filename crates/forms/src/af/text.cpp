/*
 * Decodes UTF-8 one character at a time and builds white-space and letter tests, trimming, word
 * splitting and lower-casing around that. Malformed bytes come out of the decoder as U+FFFD with a
 * one-byte advance, so the forward scans in trimming and splitting move on with each call and end
 * on arbitrary input. ASCII is answered by plain comparisons and only higher characters go to ICU.
 * The trimmed text and the words are views into the caller's bytes, which must outlive them.
 */
#include "af/text.hpp"

#include "quorvant_core/utf8.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace quorvant_forms::af::text {

// `pos` must be below `s.size()`, since the first byte is read without a check.
char32_t next(std::string_view s, std::size_t& pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    std::size_t len = 0;
    char32_t c = 0;
    char32_t min = 0;
    // C0 and C1 could only start overlong forms, and F5 upwards would exceed U+10FFFF, so neither
    // range is accepted as a lead byte.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, c = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, c = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        ++pos;
        return U'\uFFFD';
    }
    if (pos + len > s.size()) {
        ++pos;
        return U'\uFFFD';
    }
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return U'\uFFFD';
        }
        c = (c << 6) | (b & 0x3F);
    }
    // Catches what the lead byte alone cannot: E0 80 80 decodes to 0, below the three-byte minimum
    // 0x800, and ED A0 80 to the surrogate D800.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return U'\uFFFD';
    }
    pos += len;
    return c;
}

char32_t before(std::string_view s, std::size_t end) {
    std::size_t start = end;
    while (start > 0 && end - start < 4) {
        --start;
        if ((static_cast<unsigned char>(s[start]) & 0xC0) != 0x80) break;
    }
    if (start == end) return U'\uFFFD';
    std::size_t pos = start;
    const char32_t c = next(s, pos);
    // The decoded character must finish exactly at `end`: for 'a' followed by a stray 0x80,
    // decoding stops one byte short and the result is U+FFFD.
    return pos == end ? c : U'\uFFFD';
}

bool is_white(char32_t c) {
    if (c < 0x80) return c == ' ' || (c >= 9 && c <= 13);
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0;
}

bool is_alpha(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0;
}

bool is_alnum(char32_t c) {
    if (c < 0x80) return (c >= '0' && c <= '9') || is_alpha(c);
    if (is_alpha(c)) return true;
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::string_view trim(std::string_view s) {
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t p = start;
        if (!is_white(next(s, p))) break;
        start = p;
    }
    std::size_t end = s.size();
    while (end > start) {
        std::size_t p = end - 1;
        // Steps back over continuation bytes to the lead byte, at most four bytes in all and never
        // past `start`; for E3 80 80 (U+3000) `p` ends at `end - 3`.
        while (p > start && (static_cast<unsigned char>(s[p]) & 0xC0) == 0x80 && end - p < 4)
            --p;
        std::size_t q = p;
        const char32_t c = next(s, q);
        if (q != end) {
            // Not a whole character: a stray byte, which is no white space.
            break;
        }
        if (!is_white(c)) break;
        end = p;
    }
    return s.substr(start, end - start);
}

bool is_blank(std::string_view s) {
    return trim(s).empty();
}

std::string lower(std::string_view s) {
    if (std::all_of(s.begin(), s.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out(s);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    const std::string valid = quorvant_core::utf8::lossy(s);
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())));
    // The root locale keeps the result independent of the machine's language settings. The byte
    // length may change: U+0130 grows from two bytes to three.
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    std::size_t start = std::string_view::npos;
    while (pos < s.size()) {
        const std::size_t at = pos;
        const bool white = is_white(next(s, pos));
        if (white && start != std::string_view::npos) {
            out.push_back(s.substr(start, at - start));
            start = std::string_view::npos;
        } else if (!white && start == std::string_view::npos) {
            start = at;
        }
    }
    // A word that runs to the end of `s` has no white space after it to close it.
    if (start != std::string_view::npos) out.push_back(s.substr(start));
    return out;
}

} // namespace quorvant_forms::af::text
