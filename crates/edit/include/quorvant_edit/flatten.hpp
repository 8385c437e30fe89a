#pragma once
// Flattening: the normal appearances of chosen annotations are drawn into their pages as form
// XObjects fitted to their rectangles, and the annotations leave /Annots together with their
// popups and replies; flattened widgets also leave the form's field tree.
//
// `flatten_which` is all or nothing: it works on a clone and puts it in the caller's place only
// when every step succeeded. Removed annotation objects stay in the file, unlisted.

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_edit/types.hpp"

namespace quorvant_edit::flatten {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using Document = quorvant_cos::document::Document;

using RefSet = std::unordered_set<ObjRef>;

// The field-tree memo of one pruning: the keep answer of a node and, when that answer was cut
// short by the depth limit below it, the depth at which it was computed.
struct Kept {
    bool keep = true;
    std::optional<std::uint32_t> depth;
};
using KeepMemo = std::unordered_map<ObjRef, Kept>;

// Draws the chosen annotations of the listed pages (0-based, in list order) into their content
// and removes them; returns how many appearances were drawn. Fails on a page past the last,
// and, before changing anything, on a chosen visible annotation whose appearance shows "?" for
// a character its font cannot draw. On failure `doc` is unchanged.
Result<std::uint64_t> flatten_which(Document& doc, std::span<const std::uint64_t> pages,
                                    FlattenWhich which, bool fields);
// The same on the document given, in place; a failure may leave it partly written.
Result<std::uint64_t> flatten_in(Document& doc, std::span<const std::uint64_t> pages,
                                 FlattenWhich which, bool fields);

// Whether the annotation is chosen.
bool selected(const Document& doc, const Dict& annot, FlattenWhich which, bool fields);
// The normal appearance stream to draw: /N given by reference to a stream, or the appearance
// state named by /AS given by reference to a stream. A stream written directly is never drawn.
std::optional<ObjRef> appearance(const Document& doc, const Dict& annot);
// A number array (the array and its elements resolved); nothing unless every element is a number.
std::optional<std::vector<double>> nums(const Document& doc, const Object* value);

// Takes removed widgets out of the form's field tree; with every page flattened for form fields
// also every terminal field no page lists any more.
Result<void> prune_fields(Document& doc, std::span<const std::uint64_t> pages, FlattenWhich which,
                          bool fields, const RefSet& removed_widgets);
// Whether the field-tree node stays, and whether that answer was cut short by the depth limit.
// Nodes deeper than 64 are kept without being looked into; a cycle answers keep.
std::pair<bool, bool> keep(Document& doc, ObjRef node, const RefSet& removed_widgets,
                           const std::optional<RefSet>& kept_annotations, KeepMemo& memo,
                           std::uint32_t depth);

}  // namespace quorvant_edit::flatten
