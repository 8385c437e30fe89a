#pragma once
// Form fields brought over by an import: finding a document's field trees, their full names
// (ISO 32000-1 §12.7.3.2), renaming copied fields whose full names are taken already, listing
// copied roots in the catalog's /AcroForm /Fields, and splitting a merged field-and-widget
// dictionary.
//
// Field trees are read without trusting them: every walk skips objects it has visited, stops
// below depth kMaxFieldDepth and follows a widget's /Parent chain for at most kMaxParentSteps.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/error.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_organize/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_organize::import::fields {

using Doc = quorvant_cos::document::Document;
using ObjRef = quorvant_cos::ObjRef;
template <class T>
using Result = quorvant_core::Result<T, OrganizeError>;
using RefSet = std::unordered_set<ObjRef>;
// Full field names (texts, case kept).
using Names = std::unordered_set<std::string>;
// (old full name, new full name) of a field given a new name.
using RenamePair = std::pair<std::string, std::string>;

// Field trees are walked from the root (depth 0) down to this depth.
inline constexpr unsigned kMaxFieldDepth = 32;
// A widget's /Parent chain is followed for at most this many steps.
inline constexpr unsigned kMaxParentSteps = 32;

// The state of one rename plan.
struct RenameWalk {
    RefSet visited;
    // Old full name → the next number to try for it, so repeated collisions of one name do not
    // retry from 1.
    std::unordered_map<std::string, std::uint32_t> next_number;
};

// One field given a new name: its new partial name (/T) and its full names before and after.
struct RenameEntry {
    ObjRef field;
    std::string new_partial;
    std::string old_full;
    std::string new_full;
    friend bool operator==(const RenameEntry&, const RenameEntry&) = default;
};

// A field's partial name: its /T when that is a string, as text; empty when it has none.
std::string partial_name(const quorvant_cos::Dict& field);

// The catalog's /AcroForm /Fields references, then for every widget on every page (by
// reference in /Annots) the top of its /Parent chain, in page and annotation order; a field is
// listed once per way it was found. Fails only with the page walk's error.
Result<std::vector<ObjRef>> field_roots(const Doc& doc);

// Adds the full name of `field` and of every field below it to `taken`.
void collect_names(const Doc& doc, ObjRef field, const std::string& parent, RefSet& visited,
                   unsigned depth, Names& taken);

// The full name of a field with partial name `partial` under a parent named `parent`; a level
// without a partial name passes its parent's name on.
std::string qualified_optional(std::string_view parent, std::string_view partial);

// Plans new names for the fields of the trees at `roots` whose full names are in `taken`
// (names taken earlier in the same plan count): the highest colliding level of a tree gets
// "{partial}-{n}" with the first free n, and its kids follow under the new name. Every full name
// reached is added to `taken`. Entries come in walk order.
std::vector<RenameEntry> plan_renames(const Doc& doc, std::span<const ObjRef> roots,
                                      Names& taken);
void plan_renames_under(const Doc& doc, ObjRef field, const std::string& parent, Names& taken,
                        RenameWalk& walk, unsigned depth, std::vector<RenameEntry>& entries);

// Renames the copied fields at `roots` whose full names collide with the target's existing
// fields or with each other, by rewriting their /T; the (old, new) pairs in rename order. Runs
// before the copies join the target's page tree and /Fields. Fails with the page walk's error,
// or with "object {} is not a dictionary" for a renamed field that is none (renames applied
// before stay: the caller discards the document).
Result<std::vector<RenamePair>> resolve_field_conflicts(Doc& target,
                                                        std::span<const ObjRef> roots);

// For each document in combine order, the renames combining them would make: each is planned
// against the names of the ones before it (their new names included). A document whose pages
// cannot be walked gets an empty list and adds no names. Writes nothing; never fails.
std::vector<std::vector<RenamePair>> combine_field_conflicts(
    std::span<const Doc* const> documents);

// Lists each root not yet in the catalog's /AcroForm /Fields there, in order, each once. Writes
// only /Fields: a direct /AcroForm dictionary moves into an object of its own, one missing is
// made holding only /Fields. Nothing happens for an empty list. Fails with NoPageTree when the
// trailer has no /Root reference or the catalog is no dictionary.
Result<void> register_fields(Doc& target, std::span<const ObjRef> roots);

// Puts `to` in the place of `from` in the catalog's /AcroForm /Fields, where the array lives (an
// array object is rewritten in place); false when /Fields does not list `from`.
Result<bool> replace_root(Doc& target, ObjRef from, ObjRef to);

// Divides the entries of a merged field-and-widget dictionary into (field part, widget part), in
// their order, values unchanged. An /AA dictionary (`doc` resolves it) is divided by trigger:
// the annotation's triggers go to the widget, the field's to the field, each side getting /AA
// only when it has one of them.
std::pair<quorvant_cos::Dict, quorvant_cos::Dict> field_and_widget(const Doc& doc,
                                                                   const quorvant_cos::Dict& entries);

// Appends a reference to object `kid` (generation 0) to the /Kids of field `parent`: to the
// array object itself when /Kids is a reference (the field is not rewritten), else to its direct
// /Kids, made when missing. The kid's /Parent is the caller's to set. Fails with "object {} is
// not a dictionary" for a parent that is none.
Result<void> add_kid(Doc& doc, ObjRef parent, std::uint32_t kid);

}  // namespace quorvant_organize::import::fields
