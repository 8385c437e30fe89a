/*
 * Saturating arithmetic that keeps every double-to-integer cast in range, and colour conversion
 * built on it.
 */
#include "units.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvant_export::units {

std::int64_t round_sat(double v) {
    if (std::isnan(v)) return 0;
    const double r = std::round(v);
    // The literal rounds to 2^63 as a double, one past the largest int64, so equality must
    // saturate too.
    if (r >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (r <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

std::int64_t round_clamped(double v, std::int64_t lo, std::int64_t hi) {
    // NaN becomes 0 before the limits apply, so it gives lo when lo is positive.
    return std::clamp(round_sat(v), lo, hi);
}

std::int64_t add_sat(std::int64_t a, std::int64_t b) {
    std::int64_t s = 0;
    if (!__builtin_add_overflow(a, b, &s)) return s;
    // Overflow needs operands of equal sign, so b alone tells the direction.
    return b > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
}

Bytes3 color_bytes(const layout::Rgb& c) {
    Bytes3 out{};
    for (std::size_t i = 0; i < 3; ++i) {
        if (!std::isfinite(c[i])) continue;
        // For example, 0.5 scales to 127.5 and gives 128.
        out[i] =
            static_cast<std::uint8_t>(round_clamped(std::clamp(c[i], 0.0, 1.0) * 255.0, 0, 255));
    }
    return out;
}

bool black(const Bytes3& c) {
    return c[0] == 0 && c[1] == 0 && c[2] == 0;
}

std::string hex_of(const Bytes3& c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string s;
    for (const std::uint8_t b : c) {
        s += kHex[b >> 4];
        s += kHex[b & 15];
    }
    return s;
}

} // namespace quorvant_export::units
