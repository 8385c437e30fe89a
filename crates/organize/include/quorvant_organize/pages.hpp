#pragma once
// The page list of a document (its page-tree walk) and the page operations built on it.
// Page indices are zero-based positions in the list. Moving, reversing and deleting pages keep
// the tree's shape: they change the Kids and Count of the nodes on the paths of the pages
// concerned, and the Parent (with any attribute it would stop or start inheriting) of a page
// that changes node; a node that grows past 64 kids is split. A tree the walk cannot read whole
// (skipped kids, a node met twice, a wrong Parent, a root that is a page), and every other
// operation that changes the order, leaves the tree flat: one root whose Kids are all the pages,
// each page carrying the attributes it used to inherit. Operations change the document in place
// and may leave part of their work when they fail: callers run them on a copy that they drop on
// failure.

#include <cstdint>
#include <optional>
#include <span>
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
// The index `walk` gives `page`, found by walking only as far as that page; none when the walk
// does not list it.
Result<std::optional<std::uint64_t>> index_of(const Doc& doc, quorvant_cos::ObjRef page);
// A page's turn in whole degrees, 0…359 (its own Rotate, else the inherited one).
Result<int> page_rotation(const Doc& doc, std::uint64_t page);
// Turns each listed page by `degrees` (a multiple of 90), writing Rotate on the page itself.
Result<void> rotate_pages(Doc& doc, const std::vector<std::uint64_t>& list,
                          std::int64_t degrees);

// Makes the tree exactly these pages, in this order, directly under the root: each page gets
// the inheritable attributes of its entry that it lacks and Parent = root; the root loses its
// own inheritable attributes. Pages that already hold all of that are not stored again. When
// the root is itself one of the pages (a catalog whose Pages names a page), a new root is made.
// Errors: NoPageTree; Cos "object {} is not a dictionary" for a page or root.
Result<void> rebuild(Doc& doc, std::span<const PageEntry> list);
// When the walk finds no page, makes a new tree of every object typed Page, in file order;
// the number of pages placed (0: nothing changed). Attributes inherited from the lost tree are
// lost. Errors: NoPageTree when the trailer has no Root reference; Cos for a catalog that is
// not a dictionary.
Result<std::uint64_t> recover_page_tree(Doc& doc);

// Moves the listed pages, as a block in document order, to position `to` among the pages that
// are not moved (past the end: at the end).
Result<void> move_pages(Doc& doc, const std::vector<std::uint64_t>& list, std::uint64_t to);
// Reverses the order of the listed pages among their own positions; needs two distinct pages.
Result<void> reverse_pages(Doc& doc, const std::vector<std::uint64_t>& list);
// The smallest and largest side of a page, in points.
inline constexpr double kMinPageSide = 1;
inline constexpr double kMaxPageSide = 14'400;

// Adds a page without content, MediaBox [0 0 width height], at position `at` (past the end: at
// the end). Errors: Invalid for a width or height that is not finite or not within
// kMinPageSide..kMaxPageSide, before any change.
Result<quorvant_cos::ObjRef> insert_blank_page(Doc& doc, std::uint64_t at, double width,
                                               double height);

// The list check of operations that take pages: NoSuchPage for the first listed index not
// below `count`, or Other "the document's page tree lists no pages: the file is damaged" when
// `count` is 0 and anything is listed.
Result<void> check_indices(const std::vector<std::uint64_t>& list, std::size_t count);

}  // namespace quorvant_organize::pages
