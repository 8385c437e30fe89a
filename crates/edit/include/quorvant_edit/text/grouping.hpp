#pragma once
// A page's text lines grouped into rows and paragraphs. Greedy and ordered: a line joins only the
// row being built and a row only the paragraph opened last, so the input order (content order)
// decides what can join.

#include "quorvant_edit/text/block_types.hpp"
#include "quorvant_edit/text/lines.hpp"

#include <span>
#include <string_view>
#include <vector>

namespace quorvant_edit::text::regions::grouping {

using blocks::TextBlock;

// The paragraphs of `lines` in the order they were opened. `editing`: invisible text keeps to
// rows and paragraphs of its own (the editing tools); otherwise lines must share a style (reading
// for export). Never fails.
std::vector<TextBlock> group_layout(std::span<const TextLine> lines, bool editing);

// Same font, flags, colour, angle and size.
bool same_style(const TextLine& a, const TextLine& b);
// Same structure element, layers, compositing and text axes.
bool same_plane(const TextLine& a, const TextLine& b);
// Whether `text` (leading whitespace already stripped) begins with a list marker: a bullet, or
// digits or a single ASCII letter, then "." or ")", then whitespace or the end.
bool opens_with_marker(std::string_view text);
// Whether `text` (leading whitespace already stripped) begins with a bracketed label of one to
// eight ASCII letters or digits ("[1]", "[Gal06]"), then whitespace or the end: a reference
// list's entry, whose continuation lines hang indented under it. Such a label opens no
// paragraph by itself (a citation may start a line of running text).
bool opens_with_label(std::string_view text);
// Whether the paragraph reads as centred on `centre` within `tol`.
bool is_centred(const TextBlock& block, std::span<const TextLine> lines, double centre, double tol);

} // namespace quorvant_edit::text::regions::grouping
