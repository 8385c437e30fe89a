#pragma once
// The arithmetic of the page recognition steps, apart so that tests can hold it to its cases.
// Everything here is in 32-bit floats, as the page records are.

#include <optional>
#include <vector>

#include "quorvant_engine/ocr.hpp"
#include "quorvant_ocr/ocr.hpp"

namespace quorvant_render::text {
class PageText;
}  // namespace quorvant_render::text

namespace quorvant_engine::ocr::steps {

// A box in points of the displayed page: origin top-left, y down.
struct Box {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Rendered pixels per point: the wanted resolution clamped to 72…600 dpi; with the page's scan
// resolution known, no finer than the scan (and at least a pixel a point), both limits shrunk
// for a page whose longer side passes 842 points.
float render_scale(const OcrSettings& settings, const quorvant_render::inspect::PageInfo& info,
                   std::optional<float> ppu);

// The boxes of the page text's glyphs that are not white space.
std::vector<Box> glyph_boxes(const quorvant_render::text::PageText& text);

// Whether the glyphs cover at least half the word's box (overlaps with several glyphs add up).
// A box of no area, or one that is not finite, is never covered.
bool already_present(const Box& word, const std::vector<Box>& glyphs);

// The word, recognized on an image of k pixels per point of the displayed page, placed in the
// page's user space through its rotation.
quorvant_ocr::PlacedWord place(const quorvant_ocr::Word& word, float k,
                               const quorvant_render::inspect::PageInfo& info);

}  // namespace quorvant_engine::ocr::steps
