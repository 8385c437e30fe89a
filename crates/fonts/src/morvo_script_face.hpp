#pragma once
// The compiled-in script face for typed signatures: Dancing Script Regular (SIL Open Font
// License), assembled into morvo.cpp with the other compiled-in faces.

#include <cstdint>
#include <span>

namespace quorvant_fonts::morvo::detail {

// The whole font file; lives as long as the program.
std::span<const std::uint8_t> script_face_data();

} // namespace quorvant_fonts::morvo::detail
