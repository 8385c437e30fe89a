/*
 * Checks, repairs and writes UTF-8. Checking and repairing walk the bytes through one shared
 * measuring step: the check stops at the first zero length, while the repair puts in a replacement
 * mark and skips the bytes reported as bad. Encoding a code point stands apart from both.
 */
#include "quorvant_core/utf8.hpp"

#include <cstddef>
#include <cstdint>

namespace quorvant_core::utf8 {
namespace {

// Length of the well-formed sequence at `i`, or 0 when the bytes there are not one; `bad` is
// then how many bytes form the maximal ill-formed prefix to replace by one U+FFFD.
std::size_t sequence_length(std::string_view s, std::size_t i, std::size_t& bad) {
    auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    std::uint8_t b0 = byte(i);
    bad = 1;
    if (b0 < 0x80) return 1;
    std::size_t need = 0;
    // Bounds for the second byte only. The narrowed ones shut out overlong forms, surrogates and
    // values above U+10FFFF: E0 80 80 fails because E0 needs at least A0 next.
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (i + k >= s.size()) return 0;
        std::uint8_t b = byte(i + k);
        std::uint8_t min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
        if (b < min || b > max) return 0;
        // Counts the bytes accepted so far: a final E2 80 leaves 2, so one mark covers both, while
        // ED A0 80 leaves 1.
        bad = k + 1;
    }
    return need + 1;
}

}  // namespace

bool is_valid(std::string_view bytes) {
    std::size_t bad = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        auto n = sequence_length(bytes, i, bad);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t bad = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        auto n = sequence_length(bytes, i, bad);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // At least 1 here, so the loop moves on.
            i += bad;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC becomes E2 82 AC: the top four bits, then two groups of six.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace quorvant_core::utf8
