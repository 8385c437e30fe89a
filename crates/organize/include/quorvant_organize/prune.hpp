#pragma once
// Removing the XObject resources that no content of a set of pages invokes, for a document made
// of some pages of another (extraction), whose resource dictionaries were often shared by every
// page of the source.
//
// It errs towards keeping: a dictionary whose users cannot all be read is left whole, glyph
// procedures of Type 3 fonts (and other content that is not scanned) spare whatever their
// resources reach, and once an effort limit is hit nothing at all is removed. Nothing is written
// before the final filtering. Everything runs on the caller's thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/budget.hpp"
#include "quorvant_cos/error.hpp"
#include "quorvant_cos/object.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_organize::prune {

using Doc = quorvant_cos::document::Document;
using ObjRef = quorvant_cos::ObjRef;
// XObject names without the slash; ordered, so that every walk over them is the same.
using Names = std::set<std::string, std::less<>>;

// Where a resources dictionary lives: it is object `ref` (Object), or it is written inline as
// the /Resources value of object `ref`, a page or a form XObject (Inline).
struct Owner {
    enum class Kind : std::uint8_t { Object, Inline };
    Kind kind = Kind::Object;
    ObjRef ref;

    static Owner object(ObjRef r) { return {Kind::Object, r}; }
    static Owner inline_in(ObjRef r) { return {Kind::Inline, r}; }
    friend bool operator==(const Owner&, const Owner&) = default;
};

// Where an XObject dictionary lives, so that it can be found again and rewritten: it is object
// `ref` (Object); the inline /XObject value of the resources dictionary that is object `ref`
// (InObject); or the inline /XObject value of the inline /Resources of object `ref` (InInline).
struct XKey {
    enum class Kind : std::uint8_t { Object, InObject, InInline };
    Kind kind = Kind::Object;
    ObjRef ref;

    friend bool operator==(const XKey&, const XKey&) = default;
};

struct OwnerHash {
    std::size_t operator()(const Owner& o) const noexcept;
};
struct XKeyHash {
    std::size_t operator()(const XKey& k) const noexcept;
};
struct FormHash {
    std::size_t operator()(const std::pair<ObjRef, Owner>& f) const noexcept;
};

// Steps of the reachability walk that protects what Type 3 fonts may use, for all the walks of
// one pruner together; also the most entries a /Font dictionary may hold.
inline constexpr std::uint32_t kBudget = 10'000;
// Content is scanned from a page (depth 0) down to forms nested this deep.
inline constexpr unsigned kMaxFormDepth = 8;
// The most a form's stream may decode to, and what all the forms one pruner scans may decode to
// together.
inline constexpr std::size_t kFormDecodeCap = std::size_t{1} << 30;

// One per extraction: fed every page of the new document, then consulted once to filter. The
// document is borrowed for the pruner's life and only read.
class Pruner {
public:
    explicit Pruner(const Doc& doc);

    // Records the names that the content's `Do` operators invoke through the XObject dictionary
    // of `resources` (owned by `owner`), and descends into the form XObjects invoked, down to
    // kMaxFormDepth. `depth` is 0 for a page's content.
    void content(std::span<const std::uint8_t> bytes, const quorvant_cos::Dict& resources,
                 const Owner& owner, unsigned depth);
    // Marks whatever the Type 3 fonts of `resources` may use as not to be pruned. Sets gave_up
    // for a /Font dictionary of more than kBudget entries.
    void protect_type3_resources(const quorvant_cos::Dict& resources, const Owner& owner);
    // The reachability walk from `start`: every reference met spares the XObject dictionary in
    // any of its three places. Charged to the shared budget.
    void protect_glyph_object(const quorvant_cos::Object& start);
    // Walks one value's direct structure, putting the references new to the walk on `pending`.
    void protect_glyph_tree(const quorvant_cos::Object& value, std::vector<ObjRef>& pending);
    // Leaves the XObject dictionary of `resources`, if it has one, whole.
    void distrust(const quorvant_cos::Dict& resources, const Owner& owner);
    // Annotation appearances (the page's /Annots value) draw content that is not scanned: what
    // their own resources reach is spared like a Type 3 font's.
    void protect_annotations(const quorvant_cos::Object& annots);

    // The XObject dictionary of `resources` (a copy) and where it lives; none when there is no
    // /XObject or it is not a dictionary (a stream's dictionary counts).
    static std::optional<std::pair<quorvant_cos::Dict, XKey>>
    xobjects(const Doc& doc, const quorvant_cos::Dict& resources, const Owner& owner);

    const std::unordered_map<XKey, Names, XKeyHash>& used() const { return used_; }
    const std::unordered_set<XKey, XKeyHash>& distrusted() const { return distrusted_; }
    bool gave_up() const { return gave_up_; }
    std::uint32_t budget() const { return budget_; }

private:
    // Content that is not scanned spares what its own resources reach; without resources of
    // its own it uses the enclosing ones, whose XObject dictionary is then spared whole.
    void protect_unscanned(const quorvant_cos::Object* own_resources,
                           const quorvant_cos::Dict& enclosing, const Owner& owner);
    // Tiling patterns and soft-mask groups of `resources`.
    void protect_unscanned_users(const quorvant_cos::Dict& resources, const Owner& owner);

    const Doc& doc_;
    std::unordered_map<XKey, Names, XKeyHash> used_;
    std::unordered_set<XKey, XKeyHash> distrusted_;
    std::unordered_set<ObjRef> walked_;
    std::unordered_set<ObjRef> type3_seen_;
    // Patterns and soft-mask groups whose own resources were already walked.
    std::unordered_set<ObjRef> unscanned_seen_;
    std::unordered_set<std::pair<ObjRef, Owner>, FormHash> forms_seen_;
    std::uint32_t budget_ = kBudget;
    bool gave_up_ = false;
    // What the forms' streams may still decode to, all forms together.
    quorvant_cos::budget::DecodeBudget forms_decode_;
};

// A page's content: its /Contents value (a stream, or an array whose streams are taken in order
// and whose other elements are skipped) decoded within a fresh decode budget, each stream's bytes
// followed by a line feed. The first stream that cannot be decoded, or the budget running out,
// fails the call with its error.
quorvant_core::Result<std::vector<std::uint8_t>, quorvant_cos::CosError>
content_bytes(const Doc& doc, const quorvant_cos::Object& contents);

// Removes every entry whose key is not in `keep`, the others keeping their order; how many went.
std::size_t drop_unused(quorvant_cos::Dict& xobjects, const Names& keep);

// Applies drop_unused to the XObject dictionary at `key` and stores the change. A holder of an
// inline dictionary is rewritten only when something was removed; a form's stream data is never
// touched. Does nothing when the place no longer holds an XObject dictionary as `key` says.
// Returns how many entries went.
std::size_t filter_at(Doc& doc, const XKey& key, const Names& keep);

// One page of an extraction: the page object and the /Resources value in force for it (its own,
// or the one it inherits).
struct PageResources {
    ObjRef page;
    const quorvant_cos::Object* resources = nullptr;  // borrowed for the call; null for none
};

// Runs a pruner over the pages in the order an extraction uses: each page's content is scanned
// against its resources (a page without content or resources is skipped; one whose content
// cannot be decoded spares its XObject dictionary whole), its annotations' appearances spare
// what their resources reach, and unless the pruner gave up, every XObject dictionary that
// scanned content invoked something through and that is not distrusted is filtered. Returns how
// many entries went.
std::size_t prune_pages(Doc& doc, std::span<const PageResources> pages);

}  // namespace quorvant_organize::prune
