#pragma once
// Which paragraphs of a page the object tool may select: those that draw nothing inside one of
// the program's added items, whose drawing is selected as the item itself.

#include <cstddef>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "quorvant_cos/error.hpp"
#include "quorvant_edit/text/block_types.hpp"
#include "quorvant_edit/text/lines.hpp"

namespace quorvant_edit::text::rewrite {

// The paragraphs, with their positions in `blocks`, none of whose lines was read from a content
// stream whose /Contents entry is a reference in `added`. Line positions past `page_lines` and
// stream positions past `streams` count as ordinary content. With `added` empty every paragraph
// is kept.
std::vector<std::pair<std::size_t, blocks::TextBlock>> selectable_blocks(
    std::span<const blocks::TextBlock> blocks, std::span<const TextLine> page_lines,
    const lines::StreamList& streams, const std::set<quorvant_cos::ObjRef>& added);

}  // namespace quorvant_edit::text::rewrite
