/*
 * Converts text between UTF-8 and the interpreter's bytes, measures and cuts it in UTF-16 units,
 * clips long text for display and gives the length of a month. The conversions and the unit count
 * share one decoder, which accepts surrogates in three bytes because the interpreter stores them
 * so. The two cutting functions look at lead bytes alone and step over whole sequences. Malformed
 * input is not an error here: converters write a replacement character for a bad byte and go on
 * with the next one.
 */
#include "quorvant_js/formcalc/dates.hpp"
#include "quorvant_js/xfa/model.hpp"

#include "text.hpp"

#include <cstdint>

namespace quorvant_js {

namespace {

// The length of the UTF-8 sequence starting with `b`, 0 for a byte that starts none.
std::size_t sequence_length(unsigned char b) {
    // C0 and C1 could start only overlong forms, and F5 and above only values past U+10FFFF, so
    // they fall through to 0 like stray continuation bytes.
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF4) return 4;
    return 0;
}

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Decodes one well-formed sequence at `s[i]` (surrogates allowed as 3-byte sequences, as the
// interpreter stores them); false for a malformed one.
bool decode_at(std::string_view s, std::size_t i, char32_t& cp, std::size_t& len) {
    auto b0 = static_cast<unsigned char>(s[i]);
    len = sequence_length(b0);
    // The length check comes before the continuation bytes are read, so a sequence cut off by the
    // end of the text is malformed, not read past the end. `i` itself must be below `s.size()`.
    if (len == 0 || i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
        if (!is_continuation(static_cast<unsigned char>(s[i + k]))) return false;
    }
    auto c = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F); };
    switch (len) {
    case 1: cp = b0; return true;
    case 2: cp = (static_cast<char32_t>(b0 & 0x1F) << 6) | c(1); return true;
    case 3:
        cp = (static_cast<char32_t>(b0 & 0x0F) << 12) | (c(1) << 6) | c(2);
        // Rejects overlong forms: E0 80 80 decodes to 0, which belongs in one byte. D800 to DFFF
        // pass on purpose, so callers must handle surrogates themselves.
        return cp >= 0x800;
    default:
        cp = (static_cast<char32_t>(b0 & 0x07) << 18) | (c(1) << 12) | (c(2) << 6) | c(3);
        return cp >= 0x10000 && cp <= 0x10FFFF;
    }
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool is_high(char32_t cp) { return cp >= 0xD800 && cp <= 0xDBFF; }
bool is_low(char32_t cp) { return cp >= 0xDC00 && cp <= 0xDFFF; }

// Interpreter bytes to UTF-8; an unpaired surrogate is written as \uXXXX or as U+FFFD.
std::string utf8_of(std::string_view s, bool escape_unpaired) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        char32_t cp = 0;
        std::size_t len = 0;
        if (!decode_at(s, i, cp, len)) {
            append_utf8(out, 0xFFFD);
            // Only one byte is skipped, so a good character right after a broken lead byte is
            // still read.
            ++i;
            continue;
        }
        i += len;
        if (is_high(cp) && i < s.size()) {
            char32_t low = 0;
            std::size_t low_len = 0;
            if (decode_at(s, i, low, low_len) && is_low(low)) {
                // Each half carries ten bits. D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
                // U+1F600. When the next sequence is not a low half, `i` stays in front of it and
                // it gets its own turn in the loop.
                append_utf8(out, 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
                i += low_len;
                continue;
            }
        }
        if ((is_high(cp) || is_low(cp)) && !escape_unpaired) {
            append_utf8(out, 0xFFFD);
            continue;
        }
        if (is_high(cp) || is_low(cp)) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
            continue;
        }
        append_utf8(out, cp);
    }
    return out;
}

}  // namespace

namespace text {

bool decode(std::string_view s, std::size_t i, char32_t& cp, std::size_t& len) {
    return decode_at(s, i, cp, len);
}

std::string from_internal(std::string_view s) { return utf8_of(s, true); }

std::string from_internal_replacing(std::string_view s) { return utf8_of(s, false); }

std::size_t units(std::string_view s) {
    std::size_t n = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        char32_t cp = 0;
        std::size_t len = 0;
        std::size_t u = 1;
        if (decode_at(s, i, cp, len)) {
            if (cp >= 0x10000) u = 2;
        } else {
            len = 1;
        }
        // A surrogate pair needs no special case: its halves are two sequences of one unit each,
        // the same total as one four-byte character.
        n = n > SIZE_MAX - u ? SIZE_MAX : n + u;
        i += len;
    }
    return n;
}

std::string to_internal(std::string_view s) {
    // ASCII is the same in both.
    bool ascii = true;
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) return std::string(s);
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        char32_t cp = 0;
        std::size_t len = 0;
        if (!decode_at(s, i, cp, len)) {
            append_utf8(out, 0xFFFD);
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // The reverse of the joining in `utf8_of`: U+1F600 leaves 0xF600, whose upper ten bits
            // give D83D and lower ten DE00. Surrogates that already stand in three bytes are below
            // 0x10000 and are copied unchanged.
            char32_t v = cp - 0x10000;
            append_utf8(out, 0xD800 + (v >> 10));
            append_utf8(out, 0xDC00 + (v & 0x3FF));
        } else {
            out.append(s.substr(i, len));
        }
        i += len;
    }
    return out;
}

std::size_t prefix_of_units(std::string_view s, std::size_t units) {
    std::size_t i = 0;
    std::size_t n = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        std::size_t len = sequence_length(b);
        if (len == 0 || i + len > s.size()) len = 1;
        std::size_t u = len == 4 ? 2 : 1;
        // A character that would pass the limit is left out whole. With a limit of 2, "a" followed
        // by a four-byte character stops after "a", since 1 + 2 is more than 2.
        if (n + u > units) break;
        n += u;
        i += len;
    }
    return i;
}

}  // namespace text

namespace xfa::model {

std::string clip(std::string_view s) {
    constexpr std::size_t kLimit = 4096;
    std::size_t chars = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        // Tested only while bytes remain, so a text of exactly 4096 characters comes back whole. A
        // cut text has 4097 characters, the ellipsis included.
        if (chars == kLimit) return std::string(s.substr(0, i)) + "\u2026";
        auto b = static_cast<unsigned char>(s[i]);
        std::size_t len = sequence_length(b);
        if (len == 0 || i + len > s.size()) len = 1;
        i += len;
        ++chars;
    }
    return std::string(s);
}

}  // namespace xfa::model

namespace formcalc::dates {

std::uint32_t days_in(std::int32_t year, std::uint32_t month) {
    switch (month) {
    case 4:
    case 6:
    case 9:
    case 11: return 30;
    case 2: {
        // Century years are leap only when divisible by 400: 1900 has 28 days in February, 2000
        // has 29. The month is not checked, and a number outside 1 to 12 gives 31.
        bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return leap ? 29 : 28;
    }
    default: return 31;
    }
}

}  // namespace formcalc::dates

}  // namespace quorvant_js
