#pragma once
// Keeping an existing structure tree true to rewritten content. Structure elements point at
// marked content by identifier and at annotations by object reference, and carry alternate,
// replacement, expansion and title texts that can repeat what was removed. After a rewrite the
// elements whose marked content changed lose those texts (and so do their ancestors), kids
// naming content that is gone are dropped, and references to deleted objects go. Nothing here
// creates structure, removes an element from its parent or edits the parent or ID trees.
//
// Every walk uses an explicit stack and a seen set, so deep or looping trees end; the limits
// below refuse trees too large to follow with the tags error.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_redact/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_redact::tags {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using Mcids = std::set<std::int64_t>;
template <class T>
using TagsResult = quorvant_core::Result<T, RedactError>;

inline constexpr std::size_t kMaxReferences = 2'000'000;
inline constexpr std::size_t kMaxAncestors = 256;
inline constexpr std::size_t kCompareBudget = 268'435'456;

// The marked content of one stream: the operators inside sequences carrying an identifier,
// written one after the other (the marking operators themselves left out), and per identifier
// the byte ranges of its occurrences and whether any of them paints.
struct Marked {
    struct Entry {
        std::vector<std::pair<std::size_t, std::size_t>> ranges;
        bool painted = false;
    };
    std::vector<std::uint8_t> bytes;
    std::map<std::int64_t, Entry> mcids;
};

// Identifiers whose content differs after a rewrite (gone, or not compared within the budget,
// included), and those that are gone or paint nothing any more.
struct Touched {
    Mcids changed;
    Mcids emptied;
};

// A form moved to a new stream: the stream marked-content references name now, and the one
// that holds the rewritten content (the same reference for a rewrite in place).
struct StreamPair {
    ObjRef current;
    ObjRef replacement;
};

// How a node of the tree was reached: the nearest element given by reference above it, and
// whether an element written in place in between carries a text alternative.
struct Above {
    std::optional<ObjRef> parent;
    bool in_place_text = false;
};

// Every way a reference was reached during one walk.
struct Parents {
    std::unordered_map<ObjRef, std::vector<Above>> by_ref;
    void record(ObjRef ref, const Above& above);
};

// The page found at or above an element, per element.
using PageCache = std::unordered_map<ObjRef, std::optional<ObjRef>>;

// One rewrite the tree must follow: a page's content (no stream pair), or a form's stream on
// that page moved to its replacement, with the identifiers that changed or emptied.
struct Rewrite {
    ObjRef page;
    std::optional<StreamPair> streams;
    Mcids changed;
    Mcids emptied;
};

// What one walk of the tree keeps for the clean-ups after it. Only elements given by reference
// whose kids name marked content of a rewritten page or stream, or name objects, are kept, in
// the order the walk reached them; each with its page and the objects its kids name.
struct Walked {
    struct Element {
        ObjRef ref;
        std::optional<ObjRef> page;
        std::vector<ObjRef> objects;
    };
    // A page and the stream on it (none for the page's own content).
    using Target = std::pair<ObjRef, std::optional<ObjRef>>;
    bool done = false;
    std::vector<Element> elements;
    std::map<Target, std::set<std::size_t>> by_target;
    // The objects named by the kids of elements written in place.
    std::unordered_set<ObjRef> in_place_objects;
    Parents parents;
};

// Compares the marked content of a stream before and after its rewrite; `resources` resolves
// named property lists in both. Differences outside marked content, or in spacing and number
// formatting, never count. Never fails.
Touched touched(const quorvant_cos::document::Document& doc, const Dict& resources,
                std::span<const std::uint8_t> before, std::span<const std::uint8_t> after);

// Cleans the elements whose marked content on `page` (and, with a stream pair, in that form's
// stream) changed or emptied; returns the elements and ancestors changed. Edits in place.
TagsResult<std::uint64_t> clean_within(quorvant_cos::document::Document& doc, ObjRef page,
                                       const std::optional<StreamPair>& streams,
                                       const Mcids& changed, const Mcids& emptied);

// Removes the object-reference kids naming removed objects, with their element's texts and the
// texts of its ancestors; returns the kids removed.
TagsResult<std::uint64_t> drop_object_refs(quorvant_cos::document::Document& doc,
                                           const std::unordered_set<ObjRef>& removed);

// clean_within for each rewrite in turn, with the same result as calling it once per rewrite,
// but walking the tree once; returns the elements and ancestors changed. The walk is left in
// `walked` (unless no rewrite needed one) for drop_object_refs on the same tree afterwards.
TagsResult<std::uint64_t> clean_all(quorvant_cos::document::Document& doc,
                                    std::span<const Rewrite> rewrites, Walked& walked);

// drop_object_refs, reusing a walk clean_all made of this tree when there is one: nothing
// between them may have changed the tree but clean_all itself.
TagsResult<std::uint64_t> drop_object_refs(quorvant_cos::document::Document& doc,
                                           const std::unordered_set<ObjRef>& removed,
                                           const Walked* walked);

// ---- the pieces of the walks ----

Marked by_mcid(const quorvant_cos::document::Document& doc, const Dict& resources,
               std::span<const std::uint8_t> bytes);
// The identifier a kid denotes on `target` (and in `stream`, when given), reading it under the
// page of its element.
std::optional<std::int64_t> mcid_of(const quorvant_cos::document::Document& doc, const Object& kid,
                                    std::optional<ObjRef> page, ObjRef target,
                                    std::optional<ObjRef> stream);
// The kids as written: an array's elements, or the single /K value.
std::vector<Object> kids_of(const quorvant_cos::document::Document& doc, const Dict& element);
// The /Nums, /Names and /Kids values present, in that order.
std::vector<Object> tree_node_entries(const Dict& node);
// The first /Pg reference at or above the element's parent; the tags error past 256 ancestors
// or on a loop.
TagsResult<std::optional<ObjRef>> inherited_page(const quorvant_cos::document::Document& doc,
                                                 const Dict& element, PageCache& cache);
// An object reference naming one of the removed objects.
bool refers_to(const quorvant_cos::document::Document& doc, const Object& kid,
               const std::unordered_set<ObjRef>& removed);
// Removes the text alternatives of every element above the start elements; returns how many.
TagsResult<std::uint64_t> clear_ancestors(quorvant_cos::document::Document& doc,
                                          std::span<const ObjRef> start, const Parents& parents);

}  // namespace quorvant_redact::tags
