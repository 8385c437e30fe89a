#pragma once
// Base encodings of simple fonts: 256 Unicode code points each, 0 meaning no character.

#include <array>

namespace quorvant_fonts::encodings {

// Adobe StandardEncoding (149 codes; 0x27 is U+2019 and 0x60 is U+2018).
extern const std::array<char32_t, 256> STANDARD;
// Windows code page 1252 from 0x20, with 0xA0 read as U+0020 and 0xAD as U+002D.
extern const std::array<char32_t, 256> WIN_ANSI;
// Mac OS Roman from 0x20 (0xDB is U+20AC, 0xF0 is U+F8FF), with 0xCA read as U+0020.
extern const std::array<char32_t, 256> MAC_ROMAN;

} // namespace quorvant_fonts::encodings
