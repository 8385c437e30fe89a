#pragma once
// A glyph as the text device records it, before the page's glyphs are put into reading order.

#include "quorvant_render/text/page_text.hpp"

#include <cstdint>

namespace quorvant_render::text {

struct RecordedGlyph {
    // Dominant axis of the direction: 0 toward +x, 1 toward +y (down the page), 2 toward -x,
    // 3 toward -y.
    std::uint8_t quadrant = 0;
    // The unit writing direction in double precision (the same vector as glyph.direction).
    double dir_x = 1.0;
    double dir_y = 0.0;
    TextGlyph glyph;
};

} // namespace quorvant_render::text
