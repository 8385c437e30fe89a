#pragma once
// How the library reaches annotations: the pages in page-tree order, a page's /Annots, and the
// address (page index, position in /Annots, both from 0) turned into object references. Nothing
// is cached, unless a caller passes objects it keeps between walks (see KeptObjects): every call
// walks the page tree again from the catalog.

#include "quorvant_annot/error.hpp"
#include "quorvant_core/result.hpp"
#include "quorvant_cos/object.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quorvant_cos::document {
class Document;
class KeptObjects;
} // namespace quorvant_cos::document

namespace quorvant_annot::lookup {

using Doc = quorvant_cos::document::Document;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
template <class T> using Result = quorvant_core::Result<T, AnnotError>;

// The page-tree walk: depth first, pages in document order. Each page, node and "Kids" array
// object is entered once, so cycles and shared subtrees end; a node without "Kids", or with
// /Type /Page, is a page. A hostile tree is cut short after kMaxSteps array entries or once
// kMaxVisited references were seen; the pages yielded before the cut stand.
class PageWalk {
  public:
    static constexpr std::uint64_t kMaxSteps = 4'000'000;
    static constexpr std::size_t kMaxVisited = 1'000'000;

    // `doc` must outlive the walk, and `kept`, when given, which the nodes are fetched through.
    PageWalk(const Doc& doc, ObjRef root_pages,
             quorvant_cos::document::KeptObjects* kept = nullptr);
    // The next page, or nothing once the walk is over (for good).
    std::optional<ObjRef> next();
    std::uint64_t steps() const { return steps_; }

  private:
    struct Pending {
        std::shared_ptr<const Object> array; // popped when not an array
        std::size_t position = 0;
    };
    std::shared_ptr<const Object> fetch(std::uint32_t num) const;

    const Doc* doc_;
    quorvant_cos::document::KeptObjects* kept_ = nullptr;
    std::vector<Pending> stack_;
    std::unordered_set<ObjRef> visited_;
    std::uint64_t steps_ = 0;
};

// The page objects in page order; fails with NoPageTree when the trailer's /Root is not a
// reference to a dictionary whose /Pages is a reference. A tree without pages gives none.
Result<std::vector<ObjRef>> page_refs(const Doc& doc);
// The same, the catalog and the tree's objects fetched through `kept`.
Result<std::vector<ObjRef>> page_refs(const Doc& doc, quorvant_cos::document::KeptObjects& kept);

// Copies of the page's /Annots entries as stored (references or direct dictionaries); empty
// when the page or its /Annots is unusable.
std::vector<Object> annots(const Doc& doc, ObjRef page);
// The same entries in place, the page and its array fetched through `kept`; `holder` keeps them
// alive.
std::span<const Object> annots(const Doc& doc, ObjRef page,
                               quorvant_cos::document::KeptObjects& kept,
                               std::shared_ptr<const Object>& holder);

// Writes the page's annotation list: into the array object when /Annots refers to one (even an
// empty list), else as a direct /Annots (removed when the list is empty).
Result<void> set_annots(Doc& doc, ObjRef page, std::vector<Object> entries);

// The page's and the annotation's references. A dictionary stored directly in /Annots becomes
// an indirect object first, and /Annots is written back: only paths that change the document
// call this.
Result<std::pair<ObjRef, ObjRef>> annot_ref(Doc& doc, std::uint64_t page, std::uint64_t position);

// A detached copy of the annotation's dictionary; empty when it is missing or no dictionary.
Dict annot_dict(const Doc& doc, ObjRef annot);

// Reduces the page to the one annotation (its /Annots holds only it and /Contents goes) when the
// annotation has a normal appearance (/AP /N); false, with nothing changed, otherwise.
Result<bool> isolate_annotation(Doc& doc, std::uint64_t page, std::uint64_t position);

// Whether the annotation is a fill-and-sign mark.
bool is_fill_sign(const Doc& doc, const Dict& annot);
// Whether any page shows a fill-and-sign mark that is neither hidden nor unviewable.
bool has_visible_fill_sign(const Doc& doc);

// The picture a signature or initials stamp shows ("QVPicture"), or nothing.
Result<std::optional<ObjRef>> signature_image(const Doc& doc, std::uint64_t page,
                                              std::uint64_t position);
// The page rotation a fill-and-sign picture was made for: 0, 90, 180 or 270.
Result<int> picture_rotation(const Doc& doc, std::uint64_t page, std::uint64_t position);

// A page or annotation object's dictionary (a dictionary, or a stream's dictionary); null
// otherwise. Borrowed from `value`.
const Dict* dict_of(const Object& value);

} // namespace quorvant_annot::lookup
