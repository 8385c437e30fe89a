#pragma once
// 32-bit float helpers shared by the text layout: the reading order is an exact float algorithm,
// so comparisons that meet a NaN are false, minimum and maximum ignore a NaN, and sorting uses
// the IEEE 754 total order (ISO/IEC 60559 totalOrder), which is consistent for every value.

#include "quorvant_render/text/page_text.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace quorvant_render::text::detail {

// Orders floats as IEEE 754 totalOrder: -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN.
inline std::int32_t total_key(float f) {
    auto i = std::bit_cast<std::int32_t>(f);
    auto flip = static_cast<std::uint32_t>(i >> 31) >> 1;
    return i ^ static_cast<std::int32_t>(flip);
}
inline bool total_less(float a, float b) {
    return total_key(a) < total_key(b);
}

inline float fmin_nan(float a, float b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return b < a ? b : a;
}
inline float fmax_nan(float a, float b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return a < b ? b : a;
}
inline double dmin_nan(double a, double b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return b < a ? b : a;
}
inline double dmax_nan(double a, double b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return a < b ? b : a;
}

inline Rect union_rect(const Rect& a, const Rect& b) {
    return Rect{fmin_nan(a.x0, b.x0), fmin_nan(a.y0, b.y0), fmax_nan(a.x1, b.x1),
                fmax_nan(a.y1, b.y1)};
}

// Float to integer conversions clamp: out of range saturates, NaN becomes 0.
inline std::int32_t saturate_i32(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (v < -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}
inline std::int64_t saturate_i64(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (v < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

} // namespace quorvant_render::text::detail
