#pragma once
// The comments of a data file placed on the document's pages, and the reply links between
// them made once every comment of the file is placed.

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_platform/xml.hpp"
#include "quorvant_xfdf/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_xfdf::fdf {
struct ReadBudget;
}  // namespace quorvant_xfdf::fdf

namespace quorvant_xfdf::comments {

template <class T>
using Result = quorvant_core::Result<T, DataError>;
using quorvant_cos::ObjRef;

// The page objects in page order; a page number of a data file indexes this list.
std::vector<ObjRef> page_refs(const quorvant_cos::document::Document& doc);

// What one XFDF file's comments left for the linking: the annotation each `name` was placed as
// (the later element wins), and the `inreplyto` text of each placed annotation.
struct XfdfLinks {
    std::unordered_map<std::string, ObjRef> names;
    std::unordered_map<ObjRef, std::string> pending;
};

// What an FDF reply's /IRT was: a reference into the FDF or not, and the /NM of the object it
// resolved to there.
struct FdfTarget {
    bool is_ref = false;
    ObjRef ref;
    std::optional<std::string> name;
};

// The annotation each FDF comment listed by reference became, and each placed reply's target.
struct FdfLinks {
    std::unordered_map<ObjRef, ObjRef> placed;
    std::unordered_map<ObjRef, FdfTarget> pending;
};

// Places the carried annotation elements of `annots`, with their pop-ups, on the pages they
// name; elements of other kinds, with a bad page or without usable content are passed over.
// Fails only when placing or a pop-up fails.
Result<void> place_xfdf(quorvant_cos::document::Document& doc, const std::vector<ObjRef>& pages,
                        const quorvant_platform::xml::Tree& tree,
                        quorvant_platform::xml::Index annots, Report& report, XfdfLinks& links);

// Places self-contained copies of the comments of the FDF's /Annots list `items`, read from
// `fdf` under `budget`, with their pop-ups rebuilt. Comments that are no dictionary, name no
// page of `doc` or are of a kind not carried are passed over.
Result<void> place_fdf(quorvant_cos::document::Document& doc,
                       const quorvant_cos::document::Document& fdf,
                       const std::vector<ObjRef>& pages, const quorvant_cos::Array& items,
                       fdf::ReadBudget& budget, Report& report, FdfLinks& links);

// Sets /IRT of every placed reply whose target is found: a comment of this file first, else an
// annotation of the document by name; never an annotation to itself. Fails only when a reply's
// object is no dictionary.
Result<void> link_xfdf(quorvant_cos::document::Document& doc, const XfdfLinks& links);
Result<void> link_fdf(quorvant_cos::document::Document& doc, const FdfLinks& links);

}  // namespace quorvant_xfdf::comments
