#pragma once
// One glyph of a face's program as an outline with the face's own advance, bounded to 0–8 em.

#include "quorvant_core/result.hpp"
#include "quorvant_fonts/script.hpp"

#include <cstdint>
#include <span>

namespace quorvant_fonts::shaping_engine {

// NoGlyph when "maxp" is missing or short, the id is past its glyph count, or the advance is
// not finite or outside 0–8 em; otherwise the bounded outline (too complex past its limits).
quorvant_core::Result<script::GlyphOutline, script::GlyphError>
glyph_outline(std::span<const std::uint8_t> program, std::uint32_t glyph);

} // namespace quorvant_fonts::shaping_engine
