#pragma once
// Byte-level helpers of the cross-reference readers: PDF white space, comments and regular-byte
// tokens (ISO 32000-1 §7.2.2, §7.2.3), decimal fields and clamps.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quorvant_cos::document {

using ByteSpan = std::span<const std::uint8_t>;

inline bool is_ws(std::uint8_t b) {
    return b == 0 || b == 9 || b == 10 || b == 12 || b == 13 || b == 32;
}
inline bool is_delim(std::uint8_t b) {
    return b == '(' || b == ')' || b == '<' || b == '>' || b == '[' || b == ']' || b == '{' ||
           b == '}' || b == '/' || b == '%';
}
inline bool is_regular(std::uint8_t b) { return !is_ws(b) && !is_delim(b); }

// Skips white space and comments from p.
inline void skip_ws(ByteSpan d, std::size_t& p) {
    while (p < d.size()) {
        if (is_ws(d[p])) {
            ++p;
        } else if (d[p] == '%') {
            while (p < d.size() && d[p] != '\r' && d[p] != '\n') ++p;
        } else {
            break;
        }
    }
}

// The run of regular bytes at p (possibly empty); p moves past it.
inline ByteSpan token(ByteSpan d, std::size_t& p) {
    const std::size_t s = p;
    while (p < d.size() && is_regular(d[p])) ++p;
    return d.subspan(s, p - s);
}

// A decimal u64: an optional leading "+", then at least one digit and nothing else.
inline std::optional<std::uint64_t> parse_u64(ByteSpan t) {
    std::size_t i = 0;
    if (i < t.size() && t[i] == '+') ++i;
    if (i == t.size()) return std::nullopt;
    std::uint64_t v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return std::nullopt;
        if (__builtin_mul_overflow(v, 10u, &v) ||
            __builtin_add_overflow(v, static_cast<std::uint64_t>(t[i] - '0'), &v))
            return std::nullopt;
    }
    return v;
}

// Digits only (no sign), as a u64; nothing on overflow or another byte.
inline std::optional<std::uint64_t> parse_digits(ByteSpan t) {
    if (t.empty() || t[0] == '+') return std::nullopt;
    return parse_u64(t);
}

inline bool valid_utf8(ByteSpan t) {
    std::size_t i = 0;
    while (i < t.size()) {
        const std::uint8_t c = t[i];
        std::size_t n = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) { ++i; continue; }
        if ((c & 0xe0) == 0xc0) { n = 1; cp = c & 0x1fu; }
        else if ((c & 0xf0) == 0xe0) { n = 2; cp = c & 0x0fu; }
        else if ((c & 0xf8) == 0xf0) { n = 3; cp = c & 0x07u; }
        else return false;
        if (t.size() - i <= n) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            if ((t[i + k] & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (t[i + k] & 0x3fu);
        }
        if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) ||
            cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += n + 1;
    }
    return true;
}

inline std::uint16_t clamp_u16(std::uint64_t v) {
    return v > 0xffff ? std::uint16_t{0xffff} : static_cast<std::uint16_t>(v);
}
inline std::uint32_t clamp_u32(std::uint64_t v) {
    return v > 0xffffffffULL ? 0xffffffffU : static_cast<std::uint32_t>(v);
}
inline std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r = 0;
    return __builtin_add_overflow(a, b, &r) ? UINT64_MAX : r;
}

inline bool starts_with(ByteSpan d, std::size_t p, std::string_view s) {
    if (p > d.size() || d.size() - p < s.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (d[p + i] != static_cast<std::uint8_t>(s[i])) return false;
    return true;
}

// First occurrence of s at or after `from`, or npos.
inline std::size_t find_bytes(ByteSpan d, std::string_view s, std::size_t from) {
    if (s.empty() || d.size() < s.size()) return std::string_view::npos;
    const std::string_view hay(reinterpret_cast<const char*>(d.data()), d.size());
    return hay.find(s, from);
}

}  // namespace quorvant_cos::document
