#pragma once
// Number conversions and colour bytes shared by the office writers. Every conversion of a
// computed number to an integer rounds half away from zero and saturates; NaN gives 0.

#include "quorvant_export/layout.hpp"

#include <array>
#include <cstdint>
#include <string>

namespace quorvant_export::units {

std::int64_t round_sat(double v);
// round_sat(v) limited to lo…hi.
std::int64_t round_clamped(double v, std::int64_t lo, std::int64_t hi);
std::int64_t add_sat(std::int64_t a, std::int64_t b);

using Bytes3 = std::array<std::uint8_t, 3>;
// Each component clamped to 0–1 and scaled to a byte; a non-finite component gives 0.
Bytes3 color_bytes(const layout::Rgb& c);
bool black(const Bytes3& c);
// Two upper-case hexadecimal digits per byte, red, green, blue.
std::string hex_of(const Bytes3& c);

// The XML declaration line every office part starts with.
inline constexpr std::string_view kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

} // namespace quorvant_export::units
