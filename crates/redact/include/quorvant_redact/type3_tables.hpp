#pragma once
// The base encodings a Type 3 font's /Encoding can name, as glyph names by code: an empty entry
// is a code without a glyph name.

#include <array>
#include <string_view>

namespace quorvant_redact::type3_tables {

using Table = std::array<std::string_view, 256>;

extern const Table STANDARD;    // StandardEncoding, 149 named codes
extern const Table MAC_ROMAN;   // MacRomanEncoding, 208 named codes
extern const Table WIN_ANSI;    // WinAnsiEncoding, 218 named codes
extern const Table MAC_EXPERT;  // MacExpertEncoding, 165 named codes

}  // namespace quorvant_redact::type3_tables
