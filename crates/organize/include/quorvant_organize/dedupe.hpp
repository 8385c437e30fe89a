#pragma once
// Merging resource objects that are structurally equal (fonts, images, colour spaces, patterns,
// graphics states... met twice after combining or importing files): every reference is pointed
// at one surviving copy and the other copies are freed.
//
// Which copy survives never depends on hash seeds or iteration order: candidates are taken in a
// fixed order (the document's other objects first when asked, then the replaceable ones by
// object number) and the earliest equal candidate wins.

#include <cstdint>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "quorvant_cos/error.hpp"
#include "quorvant_cos/object.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document
namespace quorvant_crypt {
class SipHasher13;
}  // namespace quorvant_crypt

namespace quorvant_organize::dedupe {

using Doc = quorvant_cos::document::Document;
using ObjRef = quorvant_cos::ObjRef;
// A merged-away object → the earlier candidate it was merged into. A target may itself have
// been merged later, so lookups follow the chain to a reference that is no key; chains run
// towards earlier candidates and have no cycles.
using RefMap = std::unordered_map<ObjRef, ObjRef>;
using RefSet = std::unordered_set<ObjRef>;

// Merging stops after this many passes even when the last one still merged something.
inline constexpr unsigned kMaxPasses = 16;

struct Outcome {
    std::uint64_t freed = 0;       // objects merged away and freed
    unsigned passes = 0;           // merging passes run (the last merged nothing, or the cap)
    std::uint64_t candidates = 0;  // objects that took part
};

// Merges structurally equal resource objects; only objects of `refs` can be merged away, and
// with `include_existing` every other object of the document can survive (and wins over the
// listed ones). Rewrites the listed objects, and the document's other changed objects, that
// refer to a merged-away object, then frees the merged-away objects. Returns how many it freed;
// 0 leaves the document untouched. Reports no errors: an object that cannot be read takes no
// part. Runs on the caller's thread.
std::uint64_t dedupe_resources(Doc& doc, std::span<const ObjRef> refs, bool include_existing);
// The same, with the figures the measuring harness prints.
Outcome dedupe_resources_measured(Doc& doc, std::span<const ObjRef> refs, bool include_existing);

// Adds to `out` the references `value` names as a /Resources dictionary or as an entry of one
// of that dictionary's categories (ExtGState, ColorSpace, Pattern, Shading, XObject, Font).
// Walks the value's direct structure (a stream's dictionary included); references are not
// followed except to read a /Resources value and its categories.
void collect_resource_refs(const Doc& doc, const quorvant_cos::Object& value, RefSet& out);

// Feeds the structural identity of `value` into `hasher`: references are seen through `map`, and
// one that leads to a Boolean, Integer, Real, String or Name is fed as that value; a dictionary's
// contribution does not depend on its key order; a string's hexadecimal form does not count.
void hash_obj(const quorvant_cos::Object& value, const Doc& doc, const RefMap& map,
              quorvant_crypt::SipHasher13& hasher);
// Structural equality under the same rules as hash_obj: equal values hash alike. Reals compare
// bit for bit (0.0 differs from -0.0, 1.0 from 1); two references are equal when they lead to
// the same object; a reference never equals a value written directly unless it leads to a
// scalar equal to it.
bool eq_obj(const quorvant_cos::Object& a, const quorvant_cos::Object& b, const Doc& doc,
            const RefMap& map);
// Whether `value` holds, anywhere in its direct structure, a reference that is a key of `map`
// (as written: no chain followed, nothing read).
bool contains_ref(const quorvant_cos::Object& value, const RefMap& map);
// A copy of `value` with every reference replaced by the end of its chain in `map`; key order
// kept, stream data shared.
quorvant_cos::Object rewrite(const quorvant_cos::Object& value, const RefMap& map);

}  // namespace quorvant_organize::dedupe
