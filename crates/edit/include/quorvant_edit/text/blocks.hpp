#pragma once
// What the program does with a paragraph once found: a page's paragraphs for the engine, finding
// one again by key, mapping an edited text back to its source lines, and wrapping new text.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_edit/text/block_types.hpp"
#include "quorvant_edit/types.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_edit::text::blocks {

// The page's paragraphs, grouped as the editing tools see them. Errors of reading the page's
// lines pass through unchanged. Reads the document only.
Result<std::vector<TextBlock>> text_blocks(const quorvant_cos::document::Document& doc,
                                           std::uint64_t page);

// Takes the drawing of one paragraph (an index into text_blocks) off the page, and of the text
// drawn over it at the same place, while every other effect of its operators stays: each of
// their shown strings becomes a move of the pen by exactly its advance, so that everything drawn
// after keeps its place. For showing the page without the paragraph while it is edited. Every
// check is made before the page changes.
Result<void> clear_block(quorvant_cos::document::Document& doc, std::uint64_t page,
                         std::uint64_t paragraph);

// The page's paragraphs in reading order, the text of its form XObjects included (at the place
// each is painted), under one decode allowance; a table-of-contents entry is a paragraph of its
// own. A form left unread at a limit is no error: it sets `truncated`.
Result<ReadingBlocks> reading_blocks_checked(const quorvant_cos::document::Document& doc,
                                             std::uint64_t page);
// The same, asking `going` now and then with the share of the page's content read so far; an
// answer of false stops the reading, which then fails with `lines::kStopped`.
Result<ReadingBlocks> reading_blocks_checked(const quorvant_cos::document::Document& doc,
                                             std::uint64_t page,
                                             const std::function<bool(double)>& going);

// The words of a character sequence as [begin, end) index ranges: a word is a run of
// non-whitespace characters and the whitespace after it; whitespace at the very start is a word
// of its own.
std::vector<std::pair<std::size_t, std::size_t>> words(std::span<const char32_t> chars);

// The source lines of the new characters [new_begin, new_end) of a changed region whose old
// characters are [old_begin, old_end): a common prefix and suffix keep their old characters'
// lines, the rest takes the line of the old character just before the first difference (the
// first character's line when the difference is at the very start; 0 without old characters).
// `old_lines` holds one line per old character.
std::vector<std::size_t> replaced(std::span<const char32_t> old_chars,
                                  std::span<const std::size_t> old_lines, std::size_t old_begin,
                                  std::size_t old_end, std::span<const char32_t> new_chars,
                                  std::size_t new_begin, std::size_t new_end);

// The width of a piece of text in the units of the wrap limit. It must add up: the width of
// two pieces written one after the other is the sum of their widths (an advance, as fonts
// measure text), since a line's width is kept as it grows.
using Measure = std::function<double(std::string_view)>;

// The lines `text` wraps into at `limit`: U+000A always breaks; whitespace other than U+3000
// separates words, each separator becoming one space; words break further only where the CJK
// break rule allows; the first piece of a line is never measured and a piece wider than the
// limit stands alone.
std::vector<std::string> wrap(std::string_view text, const Measure& measure, double limit);

} // namespace quorvant_edit::text::blocks
