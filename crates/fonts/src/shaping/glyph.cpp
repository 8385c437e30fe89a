#include "shaping/glyph.hpp"

#include "sfnt.hpp"
#include "shaping/engine.hpp"

#include <cmath>

namespace quorvant_fonts::shaping_engine {

using script::GlyphError;

quorvant_core::Result<script::GlyphOutline, GlyphError>
glyph_outline(std::span<const std::uint8_t> program, std::uint32_t glyph) {
    const auto no_glyph = std::unexpected(GlyphError{GlyphError::Kind::NoGlyph});
    const auto maxp = raw_table(program, HB_TAG('m', 'a', 'x', 'p'));
    if (!maxp || maxp->size() < 6) return no_glyph;
    const std::uint32_t count = (std::uint32_t{(*maxp)[4]} << 8) | (*maxp)[5];
    if (glyph >= count) return no_glyph;

    // FreeType faces are not shared between threads: each call opens its own reader over the
    // bytes (callers keep a cache of the outlines they draw).
    const auto sfnt = detail::Sfnt::borrow(program);
    if (!sfnt) return no_glyph;
    const unsigned upem = sfnt->units_per_em();
    const double per_em = upem == 0 ? 1.0 : static_cast<double>(upem);
    const double advance = static_cast<double>(sfnt->advance(glyph).value_or(0)) / per_em;
    if (!std::isfinite(advance) || advance < 0 || advance > 8) return no_glyph;
    // A glyph without contours (a space) comes back without contours and with the box
    // (0, 0)–(advance, 0).
    return script::bounded_outline(*sfnt, glyph, advance);
}

} // namespace quorvant_fonts::shaping_engine
