#pragma once
// Copying objects from one document into another. A copier reads a source document and writes
// into a destination; it copies each source object at most once and remembers the pair, so that
// shared objects stay shared and reference cycles end on the object being copied. Annotation
// dictionaries are copied without their page link, structure link, destination and action; those
// are repaired afterwards (`fix_annotations`) against the pages really brought over, instead of
// dragging whole source pages along.
//
// Everything runs on the caller's thread; the source is only read, the destination changed only
// through the store's own operations.

#include <cstdint>
#include <memory>
#include <optional>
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

namespace quorvant_organize::import {

using Doc = quorvant_cos::document::Document;
using ObjRef = quorvant_cos::ObjRef;
using RefMap = std::unordered_map<ObjRef, ObjRef>;
using RefSet = std::unordered_set<ObjRef>;
template <class T>
using Result = quorvant_core::Result<T, OrganizeError>;

// Arrays, dictionaries, streams and references nest at most this deep in one copy.
inline constexpr std::uint64_t kMaxNesting = 256;
// A destination is followed through at most this many values (names, references, /D).
inline constexpr std::uint8_t kMaxDestSteps = 5;
// Name trees are searched down to this level below the root (the root is level 0).
inline constexpr std::uint8_t kMaxTreeLevel = 32;
// Values that the direct copies of actions made by one fix_annotations may hold in all; past it
// an action object is shared by reference instead.
inline constexpr std::uint64_t kDirectActionBudget = std::uint64_t{1} << 20;

// The destination stored under `name` in the catalog's /Dests dictionary, else in its /Names
// /Dests tree, resolved one level. Names compare as bytes. Never fails: anything malformed gives
// none.
std::optional<quorvant_cos::Object> named_dest(const Doc& doc, std::string_view name);

// The value stored under `key` in the name tree at `node` (a reference or a dictionary), resolved
// one level; none when absent. Keys written as names never match (ISO 32000-1 §7.9.6 keys are
// strings); /Limits is not trusted, so every leaf is searched. `visited` (empty at the root) ends
// cycles; levels past kMaxTreeLevel are not read.
std::optional<quorvant_cos::Object> name_tree_lookup(const Doc& doc,
                                                     const quorvant_cos::Object& node,
                                                     std::string_view key, std::uint8_t level,
                                                     RefSet& visited);

// Name-tree entries as (key bytes, value as stored).
using NameEntries = std::vector<std::pair<std::string, quorvant_cos::Object>>;

// Appends every (key, value) pair of the name tree at `node` to `out` in tree order, a node's
// own pairs before its kids'. Keys that are not strings are skipped; /Limits is not read. Each
// node is read once (`visited`, empty at the root) and levels past kMaxTreeLevel are not read.
void name_tree_entries(const Doc& doc, const quorvant_cos::Object& node, std::uint8_t level,
                       RefSet& visited, NameEntries& out);

// Every named destination of a document's /Names /Dests tree, as name_tree_lookup would find
// each (the first in depth-first order, under the same limits), with its value as stored.
struct NamedDestIndex;

// Reads the tree once; later lookups cost one hash probe instead of a walk of every leaf.
std::shared_ptr<const NamedDestIndex> index_named_dests(const Doc& doc);
// named_dest over an index made by index_named_dests of the same document.
std::optional<quorvant_cos::Object> named_dest(const Doc& doc, const NamedDestIndex& index,
                                               std::string_view name);

namespace copy {

// One copy operation's state. Its users build it directly over a source, may take over maps of
// an earlier copier, and read or take its lists afterwards. Never reused across sources.
struct Copier {
    // Destination references of annotation dictionaries copied as objects of their own, in copy
    // order; consumed by fix_annotations.
    std::vector<ObjRef> annotations;
    // Destination references of copied field dictionaries without /Parent (field roots).
    std::vector<ObjRef> fields;
    // (source, destination) of every copied object whose /Type is /OCG, in copy order.
    std::vector<std::pair<ObjRef, ObjRef>> layers;
    // Borrowed: the source document outlives the copier.
    const Doc* source = nullptr;
    // Source object → destination object, for every object copied or being copied.
    RefMap object_map;
    // Source page → destination page; read only when mapping destinations.
    RefMap page_map;
    // Current nesting depth of copy_value; 0 between top-level calls.
    std::uint64_t depth = 0;
    // The one destination null object that every missing, unreadable or null source object maps
    // to, made when first needed: a reference to nothing reads as null (ISO 32000-1 §7.3.10), and
    // a hostile file naming thousands of absent objects must not make thousands of objects.
    std::optional<ObjRef> shared_null;

    explicit Copier(const Doc& src) : source(&src) {}

    // A copy of `value` for the destination: references become references to copies. `own_ref`
    // is the destination reference the value will be stored under when it is a whole indirect
    // object; only such values are registered in `annotations` and `fields`. Fails with Other
    // "the pages refer to objects nested more than 256 levels deep"; objects reserved before a
    // failure stay in the destination as nulls, for the caller to free or discard.
    Result<quorvant_cos::Object> copy_value(Doc& dest, const quorvant_cos::Object& value,
                                            std::optional<ObjRef> own_ref);
    // The destination object made for the source object `ref` (copied now unless it already
    // was). Missing, unreadable and null source objects all map to `shared_null`. A reference is
    // taken as the source reads it, by its number: `object_map` is keyed by the number and the
    // source's own generation of it, whatever generation `ref` gives.
    Result<ObjRef> copy_ref(Doc& dest, ObjRef ref);
    // A copy of a dictionary, with annotations and fields treated as described above.
    Result<quorvant_cos::Dict> copy_dict(Doc& dest, const quorvant_cos::Dict& dict,
                                         std::optional<ObjRef> own_ref);

    // A source destination (as found in the source) rewritten for the destination document:
    // followed through /D, named destinations and references for at most kMaxDestSteps values in
    // all (`steps` counts those already taken; callers pass 0), it must end in an explicit
    // destination whose page is in `page_map`. None otherwise. Reads only the source.
    std::optional<quorvant_cos::Object> map_dest_depth(const quorvant_cos::Object& value,
                                                       std::uint8_t steps) const;

    // Repairs every annotation listed in `annotations` (the list is empty afterwards): /P set to
    // the page `annotation_pages` gives it; /Dest and /GoTo actions mapped or removed; other
    // actions deep-copied as direct dictionaries (once their values pass kDirectActionBudget, an
    // action object is copied as an object and referred to); an /A that is no dictionary
    // removed. A failure of an action's copy ends the repair with that error.
    Result<void> fix_annotations(Doc& dest, const RefMap& annotation_pages);

private:
    // The source's named destinations, read on the first lookup of a name: a manual whose
    // thousands of links name their targets would otherwise walk the whole tree for each link.
    mutable std::shared_ptr<const NamedDestIndex> named_;

    // A /GoTo action reduced to /S and its mapped /D; none when /D is missing or does not map.
    std::optional<quorvant_cos::Object> map_goto(const quorvant_cos::Dict& action) const;
    // The /A value of a listed annotation as fix_annotations leaves it (none: removed).
    // Annotation objects the copy of a non-GoTo action lists are appended to `more`. `budget`
    // counts the values direct copies of actions may still make in this repair.
    Result<std::optional<quorvant_cos::Object>> fix_action(Doc& dest,
                                                           const quorvant_cos::Object& value,
                                                           std::vector<ObjRef>& more,
                                                           std::uint64_t& budget);
};

}  // namespace copy

using copy::Copier;

}  // namespace quorvant_organize::import
