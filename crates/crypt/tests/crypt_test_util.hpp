/*
 * Converts between text, bytes and lowercase hex, so tests can write vectors as literals and
 * compare results as strings.
 */
#pragma once

#include <string>
#include <string_view>

#include "quorvant_crypt/handler.hpp"

namespace quorvant_crypt::test {

inline Bytes b(std::string_view s) { return Bytes(s.begin(), s.end()); }

inline std::string hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t v : bytes) {
        out.push_back(kDigits[v >> 4]);
        out.push_back(kDigits[v & 15]);
    }
    return out;
}

// Expects lowercase digits without separators: "4e" gives 4 << 4 | 14 = 0x4E. A trailing odd digit
// is ignored.
inline Bytes unhex(std::string_view s) {
    const auto nib = [](char c) {
        return static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    };
    Bytes out;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(nib(s[i]) << 4 | nib(s[i + 1])));
    return out;
}

}  // namespace quorvant_crypt::test
