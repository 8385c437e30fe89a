#pragma once
// The sRGB colour profile that PDF/A conversion embeds as its output intent: an ICC version 2
// display profile (matrix and one shared tone curve, PCS XYZ under D50), built from constants
// on every call and the same bytes each time.

#include <cstdint>
#include <vector>

namespace quorvant_preflight::icc {

using Bytes = std::vector<std::uint8_t>;

// The whole profile, 2524 bytes.
Bytes srgb();
// An XYZType block (20 bytes).
Bytes xyz(double x, double y, double z);
// The profile description block (textDescriptionType, 106 bytes).
Bytes desc();
// The notice block (textType, 33 bytes).
Bytes text();
// The tone curve (curveType, 1024 samples of the sRGB decoding function, 2060 bytes).
Bytes curve();

// A signed 15.16 fixed-point number: halves away from zero, clamped, NaN as 0.
std::int32_t s15_fixed16(double v);

}  // namespace quorvant_preflight::icc
