#pragma once
// The operators inside an added item's stream, in page view space: a text box drawn with one
// standard-14 font, an image clipped to its rectangle and placed with its crop, mirroring and
// quarter turns, and text that needs shaping drawn with Type 3 fonts built from the shaped
// glyph outlines. Every number is written in the short form of `marks::n`. Nothing is kept
// between calls; any thread may call these functions on a document it alone uses.

#include "quorvant_annot/appearance/covered.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_edit/added/layout.hpp"
#include "quorvant_edit/added/types.hpp"
#include "quorvant_edit/types.hpp"
#include "quorvant_fonts/script.hpp"
#include "quorvant_fonts/shaping.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_edit::added::draw {

using layout::LaidLine;
using layout::TextBox;
using GlyphOutline = quorvant_fonts::script::GlyphOutline;
using ImageBox = types::ImageContent;

// Where the glyph outlines of shaped clusters come from; the program passes `shaped_glyph`.
using GlyphSource = std::function<quorvant_core::Result<GlyphOutline, layout::GlyphError>(
    layout::ShapedScript, std::uint32_t)>;

// The outlines of the compiled-in faces.
const GlyphSource& compiled_glyphs();

// Clusters per Type 3 font; codes run from 1 to this.
inline constexpr std::size_t kClustersPerFont = 240;

// "QVF" and the box's base font name without hyphens ("QVFHelveticaBoldOblique").
std::string standard_font_name(const TextBox& box);

// The text object of `lines` drawn with the standard font `font` (a resource name): colour
// clamped to 0…1, "Tc" only for non-zero spacing, every line with its own Tm and Tw.
// Characters the standard font lacks go to `cover`'s faces when given (their placeholders are
// then the caller's to add and embed).
std::string standard_text(std::string_view font, const TextBox& box,
                          std::span<const std::string> lines,
                          quorvant_annot::appearance::covered::Writer* cover = nullptr);

// The crop as drawn: non-finite and negative values become 0, and a side pair that adds up to
// more than 0.95 is scaled to 0.95.
std::array<double, 4> effective_crop(const std::array<double, 4>& crop);

// The image placement matrix [a b c d e f]: the crop inverse, the mirrors (left-right, then
// top-bottom), the quarter turns counter-clockwise about the unit square's centre, then the
// unit square onto the rectangle, composed in PDF's row-vector order.
std::array<double, 6> image_matrix(const ImageBox& image);

// The clip to the item's rectangle, the placement and the "Do" of the image resource `name`.
std::string image_ops(const ImageBox& image, std::string_view name);

// Wraps the box, lays every line out with its own direction and draws them as
// `draw_laid_shaped` does; the first layout error is returned unchanged.
Result<void> draw_shaped(quorvant_cos::document::Document& doc, const TextBox& box,
                         const quorvant_cos::Dict& reserved, quorvant_cos::Dict& fonts,
                         std::string& out, const layout::Faces& faces = layout::compiled_faces(),
                         const GlyphSource& glyphs = compiled_glyphs(),
                         quorvant_annot::appearance::covered::Writer* cover = nullptr);

// Adds one Type 3 font per 240 distinct clusters of the lines to the document and to `fonts`
// (under "QVAr{object number}", suffixed while the name is one of `reserved`'s or `fonts`'s),
// and appends the text object to `out`: every line inside an /ActualText span of its logical
// text, every standard-font piece and every cluster placed by its own text matrix. A glyph
// outline that cannot be had ends the drawing with its script's message; objects already added
// stay in the document. With `cover`, the characters of a standard-font piece that the
// standard font lacks are drawn by their covering faces through it (shaped where they need it).
Result<void> draw_laid_shaped(quorvant_cos::document::Document& doc, const TextBox& box,
                              std::span<const LaidLine> lines, const quorvant_cos::Dict& reserved,
                              quorvant_cos::Dict& fonts, std::string& out,
                              const GlyphSource& glyphs = compiled_glyphs(),
                              quorvant_annot::appearance::covered::Writer* cover = nullptr);

} // namespace quorvant_edit::added::draw
