#pragma once
// Reading order: grouping a page's recorded glyphs into flows of one writing direction, ordering
// each flow into lines and words, and joining the flows into the page's text layer.

#include "quorvant_render/text/page_text.hpp"
#include "quorvant_render/text/recorded_glyph.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quorvant_render::text::layout {

// One ordered group of glyphs.
struct Flow {
    std::vector<std::size_t> order;   // indices into the page's glyph list, in reading order
    std::vector<std::uint32_t> lines; // per position of order: line within the flow, from 0
    std::vector<bool> spaces;         // per position of order: a word space precedes the glyph
    float key = 0.0f;                 // smallest page-space box min y; +infinity for none
    bool upright = false;             // one of the four axis-direction flows
    std::uint8_t quadrant = 0;        // axis direction of an upright flow; 0 otherwise
};

// Result of `arrange`: three lists of equal length in reading order.
struct Arranged {
    std::vector<std::size_t> order; // input indices
    std::vector<std::uint32_t> lines;
    std::vector<bool> spaces;
};

// Orders glyphs whose boxes are given in an upright frame (lines run along +x, follow each other
// downward). Reads only text and box. Drops repeated drawings. Never fails.
Arranged arrange(std::span<const TextGlyph> glyphs);

// Orders one flow: `indices` (each below table.size()) name the flow's glyphs, `boxes` holds one
// upright-frame box per position of `indices`.
Flow arrange_flow(std::span<const RecordedGlyph> table, std::span<const std::size_t> indices,
                  std::span<const Rect> boxes, bool upright, std::uint8_t quadrant);

// Groups the page's recorded glyphs (drawing order) into flows, orders them and numbers the
// lines. `width` and `height` are the page's display size in points.
PageText order_page(std::vector<RecordedGlyph> glyphs, float width, float height);

} // namespace quorvant_render::text::layout
