#pragma once
// Built-in metrics of the 14 standard PDF fonts (ISO 32000-1 §9.6.2.2).

#include <array>
#include <cstdint>
#include <string_view>

namespace quorvant_fonts::std14_metrics {

// /BaseFont names, indexed like `Std14::Face`.
extern const std::array<std::string_view, 14> BASE_FONTS;

// Advance widths in thousandths of the font size: rows by `Std14::Face`, columns by one-byte
// code (WinAnsiEncoding for rows 0-11, the fonts' built-in encodings for Symbol and
// ZapfDingbats). A code without a glyph has width 0.
extern const std::array<std::array<std::uint16_t, 256>, 14> WIDTHS;

} // namespace quorvant_fonts::std14_metrics
