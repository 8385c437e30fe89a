#pragma once
// Rewriting page text: what goes when text is taken out (the lines drawn with it at the same
// place), moving paragraphs, and whether a font writes vertically. Vertical text is read, never
// written.

#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_edit/types.hpp"

namespace quorvant_edit::text::rewrite {

// Follows a composite font's encoding CMap chain (at most 8 objects, each embedded CMap decoded
// within 8 MiB) to its writing mode: true when the font writes vertically. Only Type0 fonts can;
// every other font is horizontal without reading further. A chain that cannot be followed fails
// with a message that says why. Reads the document only.
Result<bool> vertical_encoding(const quorvant_cos::document::Document& doc,
                               const quorvant_cos::Dict& font);

// The op indices of every page line that repeats one of `removed` at the same place: the same
// trimmed text (or exactly one of the two invisible), boxes overlapping by more than half of the
// smaller, sizes within 0.8, the same direction and nearly the same baseline. A removed line
// repeats itself, so its own ops are in the result. Never fails.
std::set<std::uint64_t> coincident_ops(std::span<const TextLine> page_lines,
                                       std::span<const TextLine> removed);

// Refuses when a clipping line of the page (any, not only a removed one) has an op in `removal`:
// its glyphs mask the artwork behind them, and taking them out would uncover it.
Result<void> refuse_clipping_text(std::span<const TextLine> page_lines,
                                  const std::set<std::uint64_t>& removal);

// The splice rule that takes out the operators of `removal` and puts `inserted` at `insert_at`:
// in place of that operator when it is removed, in front of it otherwise. The new operators are
// handed out once.
lines::SpliceRule removal_rule(std::set<std::uint64_t> removal, std::size_t insert_at,
                               std::vector<interp::Op> inserted);

// Moves the selected paragraphs (indices into the page's paragraphs in editing mode) by (dx, dy)
// in page space without touching text or transformation matrices: each of their showing
// operators is wrapped in a pen shift (TJ) and a rise change (Ts), undone right after it. Every
// other operator keeps its bytes. Refuses, leaving the page as it was, clipping or vertical text,
// a stale selection and moves too large to write. An empty selection changes nothing.
Result<void> translate_blocks(quorvant_cos::document::Document& doc, std::uint64_t page,
                              std::span<const std::size_t> selected, double dx, double dy);

}  // namespace quorvant_edit::text::rewrite
