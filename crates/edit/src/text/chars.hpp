#pragma once
// Walking the characters of UTF-8 text without building a list of them: the page text reader
// asks one question of texts that may be megabytes long, and most answers come early.

#include <cstddef>
#include <string_view>
#include <vector>

namespace quorvant_edit::text::chars {

// Whether `pred` holds for some character of `text`; stops at the first that does. A byte that
// does not start a well-formed sequence reads as U+FFFD.
// The character starting at byte `i` of `text` and its length in bytes (at least 1). A byte that
// does not start a well-formed sequence reads as U+FFFD.
inline char32_t next(std::string_view text, std::size_t i, std::size_t& n) {
    const auto b = static_cast<unsigned char>(text[i]);
    n = 1;
    if (b < 0x80) return b;
    if (b < 0xC2 || b > 0xF4) return 0xFFFD;
    const std::size_t len = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t v = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    if (i + len > text.size()) return 0xFFFD;
    for (std::size_t k = 1; k < len; ++k) {
        const auto t = static_cast<unsigned char>(text[i + k]);
        if ((t & 0xC0) != 0x80) return 0xFFFD;
        v = (v << 6) | (t & 0x3F);
    }
    n = len;
    return v;
}

// The characters of `text` and the byte offset each starts at.
struct Decoded {
    std::vector<char32_t> chars;
    std::vector<std::size_t> at;
};
inline Decoded decode(std::string_view text) {
    Decoded d;
    d.chars.reserve(text.size());
    d.at.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t n = 1;
        d.chars.push_back(next(text, i, n));
        d.at.push_back(i);
        i += n;
    }
    return d;
}

template <class Pred>
bool any_of(std::string_view text, Pred&& pred) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        char32_t c = 0xFFFD;
        std::size_t n = 1;
        if (b < 0x80) {
            c = b;
        } else if (b >= 0xC2 && b <= 0xF4) {
            n = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            char32_t v = b & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
            bool ok = i + n <= text.size();
            for (std::size_t k = 1; ok && k < n; ++k) {
                const auto t = static_cast<unsigned char>(text[i + k]);
                if ((t & 0xC0) != 0x80) ok = false;
                v = (v << 6) | (t & 0x3F);
            }
            if (ok) {
                c = v;
            } else {
                n = 1;
            }
        }
        if (pred(c)) return true;
        i += n;
    }
    return false;
}

template <class Pred>
bool all_of(std::string_view text, Pred&& pred) {
    return !any_of(text, [&](char32_t c) { return !pred(c); });
}

}  // namespace quorvant_edit::text::chars
