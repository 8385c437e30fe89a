#pragma once
// Small text readers shared by the model and the parser.

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvant_xfa::text {

inline bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

inline std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    return s;
}

// Trimmed of Unicode white space (the White_Space property) at both ends.
std::string_view trim_unicode(std::string_view s);

// Where the run of Unicode white space that ends `s` begins (s.size() when there is none).
std::size_t white_tail(std::string_view s);
// The byte length of the Unicode white-space character at `at`; 0 when it is none.
std::size_t white_at(std::string_view s, std::size_t at);
// Whether `at` is 0, s.size(), or the first byte of a UTF-8 sequence.
inline bool is_boundary(std::string_view s, std::size_t at) {
    return at == 0 || at == s.size() ||
           (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) != 0x80);
}

// The bytes as UTF-8 with each malformed sequence written as U+FFFD.
std::string utf8_lossy(std::string_view s);

// A decimal number: an optional sign, digits with an optional decimal point, and, when
// `exponent`, an optional exponent. Out-of-range magnitudes read as infinities (or zero), so
// the caller decides what a non-finite value means. None for anything else.
std::optional<double> decimal(std::string_view s, bool exponent);

// A signed 64-bit decimal integer: an optional "+" or "-", at least one digit, nothing else,
// no overflow.
std::optional<std::int64_t> count(std::string_view s);

// An unsigned decimal integer after an optional "+": digits only, no overflow.
std::optional<std::uint64_t> unsigned_count(std::string_view s);

} // namespace quorvant_xfa::text
