#pragma once
// Arabic, Hebrew and Thai text shaped with the compiled-in fallback face of its script, and the
// outlines of the shaped glyphs. Each script's face is opened once, on first use by any thread,
// and kept until the program ends; every function may run on any thread.

#include "quorvant_core/result.hpp"
#include "quorvant_fonts/script.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_fonts::shaping {

enum class ShapedScript : std::uint8_t { Arabic, Hebrew, Thai };

struct ClusterGlyph {
    std::uint32_t glyph = 0;
    double x = 0; // from the cluster's origin: earlier advances in the cluster plus the offset, em
    double y = 0; // vertical offset, em
    friend bool operator==(const ClusterGlyph&, const ClusterGlyph&) = default;
};

struct ShapedCluster {
    std::vector<ClusterGlyph> glyphs; // output order
    std::string text;                 // the source text the cluster stands for
    double advance = 0;               // sum of the glyphs' advances, em
    ShapedScript script = ShapedScript::Arabic;
};

// Whether the script's face exists and maps the character.
bool arabic_has(char32_t c);
bool hebrew_has(char32_t c);
bool thai_has(char32_t c);

// Shapes one run of one script and direction as it is (no splitting or reordering). Clusters
// come in output order, which for a right-to-left run is visual order, left to right; a caller
// places each at the sum of the advances before it. Fails with NoFace when the script has no
// face and with NoGlyph when the face lacks a glyph for some character.
quorvant_core::Result<std::vector<ShapedCluster>, script::GlyphError>
shape_script(std::string_view text, bool rtl, ShapedScript script);

// The outline of one glyph of the script's face, with the face's advance (0 to 8 em).
quorvant_core::Result<script::GlyphOutline, script::GlyphError> shaped_glyph(ShapedScript script,
                                                                             std::uint32_t glyph);

} // namespace quorvant_fonts::shaping
