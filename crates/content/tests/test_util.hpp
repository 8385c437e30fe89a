/*
 * Turns string literals into the byte spans that the content parser takes, and turns its results
 * back into strings, so that a test can compare plain text.
 */
#pragma once
// Helpers shared by the content tests.

#include "quorvant_content/op.hpp"
#include "quorvant_content/pieces.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_content::testing {

// Borrows from `s` without copying, so the text must outlive the span; `to_vec` makes a copy that
// stands on its own.
inline std::span<const std::uint8_t> as_bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
inline std::vector<std::uint8_t> to_vec(std::string_view s) {
    auto b = as_bytes(s);
    return {b.begin(), b.end()};
}
inline std::string to_str(std::span<const std::uint8_t> b) {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

inline Parsed parse(std::string_view content) {
    return parse_pieces(as_bytes(content), {});
}

// "cm Tf BT" style list of the operator names.
inline std::string names(const std::vector<Op>& ops) {
    std::string out;
    for (const auto& op : ops) {
        if (!out.empty()) out += ' ';
        out += op.name;
    }
    return out;
}

} // namespace quorvant_content::testing
