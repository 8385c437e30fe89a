/*
 * Defines two constant tables for the fourteen standard PDF fonts, one of names and one of 256
 * widths per font, with the width rows pulled in by the preprocessor.
 */
#include "quorvant_fonts/std14_metrics.hpp"

namespace quorvant_fonts::std14_metrics {

const std::array<std::string_view, 14> BASE_FONTS = {
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Symbol",      "ZapfDingbats",
};

const std::array<std::array<std::uint16_t, 256>, 14> WIDTHS = {{
#include "std14_widths.inc"
}};

} // namespace quorvant_fonts::std14_metrics
