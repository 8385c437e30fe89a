#pragma once
// The page list of a document (its page-tree walk) and the page operations built on it.
// Page indices are zero-based positions in the list.

#include <cstdint>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/error.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_organize/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_organize::pages {

using Doc = quorvant_cos::document::Document;
template <class T>
using Result = quorvant_core::Result<T, OrganizeError>;

// One page and the inheritable attributes in force for it ("Resources", "MediaBox", "CropBox",
// "Rotate", in this order, each copied as stored on the nearest node that has it).
struct PageEntry {
    quorvant_cos::ObjRef page;
    quorvant_cos::Dict inherited;
};

// Visits at most this many tree nodes; the pages found before stand.
inline constexpr std::size_t kMaxNodes = 1'000'000;

// The reference of the page-tree root: the catalog's Pages, which must be a reference.
Result<quorvant_cos::ObjRef> pages_root(const Doc& doc);
// The pages in document order, depth first. Malformed nodes are skipped; Count is never read.
Result<std::vector<PageEntry>> walk(const Doc& doc);
Result<std::uint64_t> page_count(const Doc& doc);
// A page's turn in whole degrees, 0…359 (its own Rotate, else the inherited one).
Result<int> page_rotation(const Doc& doc, std::uint64_t page);
// Turns each listed page by `degrees` (a multiple of 90), writing Rotate on the page itself.
Result<void> rotate_pages(Doc& doc, const std::vector<std::uint64_t>& list,
                          std::int64_t degrees);

}  // namespace quorvant_organize::pages
