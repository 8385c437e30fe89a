#pragma once
// The page records of a few pages read again after a change that touched only their boxes or
// turns, without walking the whole document.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_render/inspect_core.hpp"

namespace quorvant_cos::document {
class Document;
}

namespace quorvant_render::inspect::core {

// The page records inspect would make of `pages` (0-based, each below `expected`): the parser
// opens `bytes` and reads them through the file's own page tree. Nullopt when that can't stand
// in for inspect (the tree does not count `expected` pages, a page can't be read, the bytes
// don't open); the caller then inspects in full.
std::optional<std::vector<PageInfo>> touched_page_infos(const SharedBytes& bytes,
                                                        const std::optional<std::string>& password,
                                                        std::uint64_t expected,
                                                        const std::vector<std::uint64_t>& pages);

// The same records read from `store`, the document the new bytes were written from, the way
// the open's page list reads them: nothing is parsed or loaded by the rasteriser, so a turn
// of a page holding thousands of annotations costs no more than one of an empty page.
// For a change that kept the page tree: the walk goes only as far as the last page asked for.
// Nullopt when it ends before that page or a page's boxes, unit or turn are not plain direct
// values (the bytes' way above then decides).
std::optional<std::vector<PageInfo>> touched_page_infos(const quorvant_cos::document::Document& store,
                                                        std::uint64_t expected,
                                                        const std::vector<std::uint64_t>& pages);

}  // namespace quorvant_render::inspect::core
