#pragma once
// A galley turned into textured quads over the glyph atlas, plus solid rectangles for
// backgrounds, underlines and strikethrough: what a painter draws, free of any back end.

#include "quorvant_toolkit/text.hpp"

#include <cstdint>
#include <vector>

namespace quorvant_toolkit::text {

struct TextVertex {
    float x = 0, y = 0; // points
    float u = 0, v = 0; // atlas page coordinates, 0..1
    Color32 color;      // straight colour; the atlas holds premultiplied white coverage
};

// A run of indices drawn with one texture: an atlas page id, or kSolidPage for untextured
// rectangles.
inline constexpr std::uint32_t kSolidPage = 0;
struct TextBatch {
    std::uint32_t page = kSolidPage;
    std::uint32_t first_index = 0, index_count = 0;
};

struct TextMesh {
    std::vector<TextVertex> vertices;
    std::vector<std::uint32_t> indices; // triangles
    std::vector<TextBatch> batches;     // in drawing order
    void clear() {
        vertices.clear();
        indices.clear();
        batches.clear();
    }
};

// Appends a galley placed with its top left at `origin` (points). Glyph quads are snapped to
// whole pixels at the engine's pixels per point, with the subpixel remainder rasterised into
// the glyph; kPlaceholderColor is painted as `placeholder`. Glyphs first needed here are
// rasterised now and reach the painter through Fonts::take_atlas_uploads at the end of the
// pass, before anything is drawn.
void tessellate(Fonts& fonts, const Galley& galley, Point origin, Color32 placeholder,
                TextMesh& out);

} // namespace quorvant_toolkit::text
