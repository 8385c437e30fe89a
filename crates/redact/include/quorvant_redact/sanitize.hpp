#pragma once
// Hidden information: what a reader of the page does not see but the file still holds (metadata,
// attachments, comments, form fields, hidden text and layers, bookmarks, links and scripts,
// other applications' private data). `scan` counts each category without changing anything;
// `remove_hidden` takes the chosen categories out of the document it is given, and `sanitize`
// takes out all nine. Both set the full-rewrite flag so the next save keeps no earlier revision.
//
// Keys that name things the document chose (resource names, appearance states, destination
// names) are never taken for the keys being removed: the walkers carry a `Held` state that says
// which dictionaries are such maps.
//
// Every walk over document links is bounded and cut at loops.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_redact/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_redact::sanitize {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using Doc = quorvant_cos::document::Document;
template <class T>
using Result = quorvant_core::Result<T, RedactError>;

// Whose keys a dictionary's keys are; one byte.
struct Held {
    enum Value : std::uint8_t {
        Keys = 0,        // PDF keys: matched against the keys being removed
        NameMap = 1,     // names the document chose: never matched
        Appearance = 2,  // an /AP dictionary: its own keys are matched, its values are maps
    };
    Value value = Keys;

    constexpr Held(Value v = Keys) : value(v) {}
    // The state of the value stored under `key` of a dictionary in state `parent`.
    static Held child(Held parent, std::string_view key);
    friend constexpr bool operator==(Held, Held) = default;
};

// Walk limits: name trees (depth and visits per count), outlines (depth, items per sibling
// chain, visits per count), and the direct nesting followed within one object.
inline constexpr std::uint32_t kMaxNameTreeDepth = 32;
inline constexpr std::uint64_t kMaxNameTreeVisits = 100'000;
inline constexpr std::uint32_t kMaxOutlineDepth = 64;
inline constexpr std::uint64_t kMaxOutlineChain = 100'000;
inline constexpr std::uint64_t kMaxOutlineVisits = 99'999;
inline constexpr std::uint32_t kMaxNesting = 64;

// The keys removed wherever the document owns them, each with its category, in this order.
struct OwnedKey {
    Hidden category;
    std::string_view key;
};
inline constexpr OwnedKey kOwnedKeys[] = {
    {Hidden::Metadata, "Metadata"},
    {Hidden::PrivateData, "PieceInfo"},
    {Hidden::FileAttachments, "AF"},
    {Hidden::LinksActionsScripts, "AA"},
};

// ---- reading ----

struct Catalog {
    ObjRef ref;
    Dict dict;  // a copy
};
// The trailer's /Root when it is a reference to a dictionary or a stream.
std::optional<Catalog> catalog(const Doc& doc);
// A copy of the entry resolved when it is a dictionary (a stream's dictionary counts).
std::optional<Dict> sub(const Doc& doc, const Dict& dict, std::string_view key);

using Seen = std::unordered_set<ObjRef>;
// The entries of a name tree.
std::uint64_t name_tree_len(const Doc& doc, const Dict& root);
std::uint64_t name_tree_len_seen(const Doc& doc, const Dict& node, std::uint32_t depth, Seen& seen,
                                 std::uint64_t& visits);
// The outline items reached from a /First value (`first` may be null), descendants included.
std::uint64_t outline_len_seen(const Doc& doc, const Object* first, std::uint32_t depth,
                               Seen& seen, std::uint64_t& visits);
// The optional-content groups the default configuration hides, repeats kept.
std::vector<ObjRef> hidden_layers(const Doc& doc);

// ---- the ownership walk ----

using Owner = std::pair<ObjRef, Held>;
struct Owned {
    std::vector<std::uint64_t> counts;  // one per key asked for, saturating
    std::vector<Owner> owners;          // objects holding a key in their own direct structure
};
// From the catalog through every reference, each (reference, state) pair once. Fails only with
// NestingRefused.
Result<Owned> owners(const Doc& doc, std::span<const std::string_view> keys);
// Whether the object holds a key in its direct structure; counts what it finds and pushes the
// references it meets, with their state, onto `stack`.
Result<bool> find_owned(const Object& object, Held held, std::span<const std::string_view> keys,
                        std::vector<std::uint64_t>& counts, std::vector<Owner>& stack,
                        std::uint32_t depth);
// Removes the keys from the object's direct structure; below depth 64 it stops, and it never
// follows a reference (a referenced holder is an owner of its own).
void strip_owned(Object& object, Held held, std::span<const std::string_view> keys,
                 std::uint32_t depth);

// ---- annotations and optional content ----

// Whether an annotation of this /Subtype goes with "Comments and markups": never a redaction
// mark or a file attachment; the empty subtype does.
bool is_comment(std::string_view subtype);
// Adds to `out` the annotations of one page's list (as written) that go for the categories;
// `forms` when the form was flattened. Only entries given by reference are chosen.
void select_annotations(const Doc& doc, std::span<const Hidden> kinds, bool forms,
                        std::span<const Object> annots, std::unordered_set<ObjRef>& out);
// The top-level elements that remain: a reference to a group being removed goes unless kept.
Array filter_groups(std::span<const Object> elements, std::span<const ObjRef> remove,
                    const std::unordered_set<ObjRef>& keep);
// The next annotation dictionary of a page's list from `at` on (a copy), moving `at` past it.
std::optional<Dict> next_annotation(const Doc& doc, std::span<const Object> annots,
                                    std::size_t& at);

// ---- the passes ----

// Nine (category, count) pairs in category order. Never fails, never changes the document.
HiddenCounts scan(const Doc& doc);

struct PassResult {
    std::uint64_t count = 0;
    // Hidden groups that content kept on the page still names.
    std::unordered_set<ObjRef> keep;
};
// The interpreter over every page in its hidden modes: counts (apply off) or removes (apply on)
// hidden text and the content of hidden layers, pages rewritten as applying marks does.
Result<PassResult> content_pass(Doc& doc, bool hidden_text, bool hidden_layers, bool apply);

// Removes the categories, in the order given; what each held, for those that held something.
// NoMarks when none did. A failure may leave `doc` partly changed: callers work on a copy.
Result<HiddenCounts> remove_hidden(Doc& doc, std::span<const Hidden> kinds);
// All nine; nothing to remove is an empty success. Always sets the full-rewrite flag.
Result<HiddenCounts> sanitize(Doc& doc);

}  // namespace quorvant_redact::sanitize
