/*
 * Cuts UTF-8 text into trimmed parts, lines and words without copying it. Trimming, cutting and
 * word splitting step through the text with decode_at, so they never split a valid character,
 * while lines can search for bytes because a line feed never occurs inside a multi-byte character.
 * The results are slices of the argument and must not outlive its storage.
 */
#include "text.hpp"

#include <cstdint>

#include "morvo_print/print.hpp"

namespace morvo_print {

namespace {

bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The code point starting at `i` and its length in bytes; a stray byte counts as itself.
std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    // The leading bits of the first byte give the length. For E2 80 83 it is 3, the mask keeps 2,
    // and the loop builds U+2003, a white space character.
    std::size_t len = b0 < 0x80         ? 1
                      : (b0 >> 5) == 6  ? 2
                      : (b0 >> 4) == 14 ? 3
                      : (b0 >> 3) == 30 ? 4
                                        : 1;
    // A sequence cut off by the end of the text is taken as a single byte, which keeps the reads
    // below in range and lets callers always advance.
    if (i + len > s.size()) len = 1;
    if (len == 1) return {b0, 1};
    char32_t c = b0 & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return {b0, 1};
        c = (c << 6) | (b & 0x3F);
    }
    return {c, len};
}

// The start of the code point that ends at `end` (exclusive).
std::size_t start_before(std::string_view s, std::size_t end) {
    // `end` must be greater than 0. At most three continuation bytes are stepped over, as a
    // character has at most four bytes.
    std::size_t i = end - 1;
    for (std::size_t back = 0; back < 3 && i > 0 &&
                               (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
         ++back) {
        --i;
    }
    // The candidate counts only if its character ends exactly at `end`; otherwise the last byte
    // stands alone. For "aé" with `end` 3, index 1 holds a two-byte character and is returned.
    return decode_at(s, i).second == end - i ? i : end - 1;
}

}  // namespace

std::string_view trim(std::string_view s) {
    std::size_t b = 0;
    while (b < s.size()) {
        auto [c, len] = decode_at(s, b);
        if (!is_space(c)) break;
        b += len;
    }
    std::size_t e = s.size();
    // Stops at `b`, so text of nothing but white space gives an empty slice.
    while (e > b) {
        const std::size_t i = start_before(s, e);
        if (!is_space(decode_at(s, i).first)) break;
        e = i;
    }
    return s.substr(b, e - b);
}

std::string_view cut_chars(std::string_view s, std::size_t max) {
    std::size_t i = 0;
    // Counts code points, not bytes: "aéb" cut to 2 keeps the 3 bytes of "aé".
    for (std::size_t n = 0; n < max && i < s.size(); ++n) i += decode_at(s, i).second;
    return s.substr(0, i);
}

// "a\r\n\nb" gives "a", "" and "b". A final line feed adds no empty line, and empty text gives no
// lines.
std::vector<std::string_view> lines(std::string_view t) {
    std::vector<std::string_view> out;
    while (!t.empty()) {
        const std::size_t nl = t.find('\n');
        std::string_view line = t.substr(0, nl);
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        out.push_back(line);
        if (nl == std::string_view::npos) break;
        t.remove_prefix(nl + 1);
    }
    return out;
}

std::vector<std::string_view> words(std::string_view t) {
    std::vector<std::string_view> out;
    // `start` is npos between words and otherwise the index where the current word began.
    std::size_t i = 0, start = std::string_view::npos;
    while (i < t.size()) {
        auto [c, len] = decode_at(t, i);
        if (is_space(c)) {
            if (start != std::string_view::npos) out.push_back(t.substr(start, i - start));
            start = std::string_view::npos;
        } else if (start == std::string_view::npos) {
            start = i;
        }
        i += len;
    }
    // A word that reaches the end of the text has no white space after it to close it.
    if (start != std::string_view::npos) out.push_back(t.substr(start));
    return out;
}

namespace text {

bool starts_with_space(std::string_view t) { return !t.empty() && is_space(decode_at(t, 0).first); }

}  // namespace text
}  // namespace morvo_print
