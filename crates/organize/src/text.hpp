#pragma once
// Character-level helpers over UTF-8 text shared by the document-information and XMP code:
// the Unicode White_Space set, decoding one code point at a byte offset, and trimming.

#include <cstddef>
#include <string_view>
#include <utility>

#include "quorvant_core/utf8.hpp"

namespace quorvant_organize::text {

// The Unicode White_Space set.
inline bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The code point at `at` and its length in bytes; a byte that starts no well-formed sequence
// reads as U+FFFD of one byte.
inline std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t at) {
    const auto b = static_cast<unsigned char>(s[at]);
    if (b < 0x80) return {b, 1};
    std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (len == 0 || at + len > s.size() || !quorvant_core::utf8::is_valid(s.substr(at, len)))
        return {0xFFFD, 1};
    char32_t c = b & (0x7F >> len);
    for (std::size_t i = 1; i < len; ++i)
        c = (c << 6) | (static_cast<unsigned char>(s[at + i]) & 0x3F);
    return {c, len};
}

// The last code point ending at `end` (> 0) and its length.
inline std::pair<char32_t, std::size_t> decode_before(std::string_view s, std::size_t end) {
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
        --start;
    auto [c, len] = decode_at(s, start);
    if (start + len != end) return {0xFFFD, 1};
    return {c, len};
}

template <class Pred>
std::string_view trim_if(std::string_view s, Pred drop) {
    std::size_t from = 0;
    while (from < s.size()) {
        auto [c, len] = decode_at(s, from);
        if (!drop(c)) break;
        from += len;
    }
    std::size_t to = s.size();
    while (to > from) {
        auto [c, len] = decode_before(s, to);
        if (!drop(c)) break;
        to -= len;
    }
    return s.substr(from, to - from);
}

inline std::string_view trim_space(std::string_view s) { return trim_if(s, is_space); }

}  // namespace quorvant_organize::text
