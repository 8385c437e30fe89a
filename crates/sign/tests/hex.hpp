/*
 * Turns hex text into bytes and back, and plain text into bytes, so that tests can write fixtures
 * and compare results as readable strings.
 */
#pragma once
// Hex fixtures for the codec and key tests.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sign_test {

// "30 80 02 01" or "308002" to bytes; spaces and commas are ignored.
inline std::vector<std::uint8_t> hex(std::string_view text) {
    std::vector<std::uint8_t> out;
    int hi = -1;
    for (const char c : text) {
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        // Any character that isn't a hex digit is skipped, even between the two digits of a byte,
        // so "3 0" gives 0x30.
        if (v < 0) continue;
        if (hi < 0) {
            hi = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(hi * 16 + v));
            hi = -1;
        }
    }
    // A digit left without a partner is dropped: "308" gives the single byte 0x30.
    return out;
}

inline std::string to_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const auto b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

inline std::vector<std::uint8_t> bytes_of(std::string_view s) {
    return {s.begin(), s.end()};
}

}  // namespace sign_test
