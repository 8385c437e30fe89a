#pragma once
// Helpers shared by the library's readers: Unicode white space and lenient UTF-8 reading for
// the texts of structure elements, and the dictionary of a value that is a dictionary or a
// stream.

#include <cstddef>
#include <string_view>

#include "quorvant_cos/object.hpp"

namespace quorvant_a11y::alt {

// `s` without Unicode white space at either end; invalid UTF-8 is never white space.
std::string_view trim_unicode(std::string_view s);

} // namespace quorvant_a11y::alt

namespace quorvant_a11y::detail {

inline bool unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Decodes one UTF-8 sequence at `i`; an invalid byte reads as itself (never white space).
inline char32_t decode_at(std::string_view s, std::size_t i, std::size_t& len) {
    const auto b = static_cast<unsigned char>(s[i]);
    len = 1;
    if (b < 0x80) return b;
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    if (extra == 0 || i + static_cast<std::size_t>(extra) >= s.size()) return 0xFFFD;
    char32_t c = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const auto n = static_cast<unsigned char>(s[i + k]);
        if ((n & 0xC0) != 0x80) return 0xFFFD;
        c = (c << 6) | (n & 0x3F);
    }
    len = static_cast<std::size_t>(extra) + 1;
    return c;
}

// A dictionary, or a stream's dictionary; null for anything else. Borrowed from `o`.
inline const quorvant_cos::Dict* dict_like(const quorvant_cos::Object& o) {
    if (const auto* d = o.as_dict()) return d;
    if (const auto* s = o.as_stream()) return &s->dict;
    return nullptr;
}
inline quorvant_cos::Dict* dict_like_mut(quorvant_cos::Object& o) {
    if (auto* d = o.as_dict_mut()) return d;
    if (auto* s = o.as_stream_mut()) return &s->dict;
    return nullptr;
}

} // namespace quorvant_a11y::detail
