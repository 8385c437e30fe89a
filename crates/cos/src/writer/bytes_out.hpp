// Appending text and decimal numbers to a file being written: the writers' one way of doing it.
#pragma once

#include <charconv>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quorvant_cos::writer::bytes_out {

inline void put(std::vector<std::uint8_t>& out, std::string_view s) {
    out.insert(out.end(), s.begin(), s.end());
}

// v in decimal, zero-padded on the left to min_digits.
inline void put_uint(std::vector<std::uint8_t>& out, std::uint64_t v, int min_digits = 0) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    for (auto len = r.ptr - buf; len < min_digits; ++len) out.push_back('0');
    out.insert(out.end(), buf, r.ptr);
}

} // namespace quorvant_cos::writer::bytes_out
