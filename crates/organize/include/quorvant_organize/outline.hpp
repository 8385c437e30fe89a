#pragma once
// The document outline (bookmarks, ISO 32000-1 §12.3.3): the catalog's /Outlines root and the
// items linked under it by /First and /Next. Reading lists the items depth first with their
// targets; editing addresses one item by its position path and keeps /Parent, /Prev, /Next,
// /First, /Last and every /Count consistent.
//
// Every walk is iterative and keeps a set of the references it met: a repeated reference (a
// cycle or a shared child) ends its chain there, so damaged outlines end in bounded time.

#include "quorvant_core/result.hpp"
#include "quorvant_cos/error.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_organize/types.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document

namespace quorvant_organize::outline {

using Doc = quorvant_cos::document::Document;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
// The 0-based position of an item among its parent's children at each level, top level first;
// the empty path is the outline root.
using Path = std::vector<std::uint64_t>;
using RefSet = std::unordered_set<ObjRef>;
template <class T> using Result = quorvant_core::Result<T, OutlineError>;

// The view of a destination: its kind ("XYZ", "Fit", … without the slash) and the at most four
// numbers after it, each absent when it is no finite number.
struct View {
    std::string kind;
    std::vector<std::optional<double>> numbers;
    friend bool operator==(const View&, const View&) = default;
};

// One listed item.
struct Bookmark {
    std::optional<std::uint64_t> page; // 0-based target page
    Path path;
    std::string title;
    std::optional<View> view;                  // only with a page
    std::optional<std::array<float, 3>> color; // each 0…1; none for black
    ObjRef object;
    bool open = false;
    bool italic = false;
    bool bold = false;
    friend bool operator==(const Bookmark&, const Bookmark&) = default;
};

// What one listing looks targets up in: the page of each page object, and the named
// destinations, read on the first named lookup and kept for the rest of the listing.
struct Targets {
    // When a page object is listed twice, the later index wins. Empty when the page tree
    // cannot be walked.
    std::unordered_map<ObjRef, std::uint64_t> pages;
    // Name bytes → destination as written, both borrowed from `held`; none until the first
    // named lookup.
    std::optional<std::unordered_map<std::string_view, const Object*>> table;
    // The name-tree objects the table borrows from.
    std::vector<std::shared_ptr<const Object>> held;

    // The destination a name stands for: the /Names /Dests name tree first (the first of equal
    // keys wins), then the catalog's old-style /Dests dictionary.
    std::optional<Object> named(const Doc& doc, std::string_view name);
    // The same, borrowed from this object or from `hold`.
    const Object* find(const Doc& doc, std::string_view name, std::shared_ptr<const Object>& hold);
};

// The state of a depth-first walk over the items. Borrows the document for its lifetime.
struct Visit {
    struct Frame {
        std::optional<ObjRef> next;
        std::uint64_t count = 0; // items met at this level so far
    };
    const Doc& doc;
    std::vector<Frame> stack;
    RefSet visited;                     // seeded with the root
    std::uint64_t max_depth = 0;        // levels entered below the top level (0: top level only)
    std::optional<ObjRef> pending;      // /First of the item yielded last
    std::shared_ptr<const Object> item; // the object of the item yielded last

    // The next item in pre-order, none at the end. No item is yielded twice.
    std::optional<ObjRef> step();
};

// Levels a listing enters at most. Every listed item carries its whole path, so a chain nested
// thousands deep would cost memory quadratic in its length; real outlines stay far shallower.
inline constexpr std::uint64_t kMaxListedLevels = 64;

// Items `skip` … `skip + max_count − 1` of the walk, and the offset of the next page of items
// when more follow; `max_depth` is capped at kMaxListedLevels − 1. Never fails: an unreadable
// outline lists as empty.
std::pair<std::optional<std::uint64_t>, std::vector<Bookmark>>
list(const Doc& doc, std::uint64_t max_depth, std::uint64_t skip, std::uint64_t max_count);

// The catalog's /Outlines when it is a reference (a direct dictionary counts as no outline).
std::optional<ObjRef> outline_root(const Doc& doc);
// The parent's children in /First–/Next order, ending at a reference already in `visited`
// (which the caller owns and may share across calls) or at an object that is no dictionary.
std::vector<ObjRef> children_of(const Doc& doc, ObjRef parent, RefSet& visited);
std::vector<ObjRef> children(const Doc& doc, ObjRef parent);
// (item, parent) at a non-empty path; NoBookmarkAt with the path when it leads nowhere.
Result<std::pair<ObjRef, ObjRef>> resolve_path(const Doc& doc, const Path& path);
// The item whose children a new item at `path` joins: the item at the path, or for the empty
// path the outline root, made (and linked from the catalog) when missing.
Result<ObjRef> container(Doc& doc, const Path& path);

// The explicit destination array a destination value leads to: through names, /D of
// dictionaries and references, at most nine values in one chain.
std::optional<quorvant_cos::Array> explicit_dest(const Doc& doc, Targets& targets,
                                                 const Object& value, std::uint32_t depth);
// The page of an explicit destination: a page reference in the map, or a page number.
std::optional<std::uint64_t>
page_of_explicit(const std::unordered_map<ObjRef, std::uint64_t>& pages,
                 const quorvant_cos::Array& dest);
// [page /XYZ left top null] for a page index. Errors: NotFinite before anything is read;
// Organize for a page tree that cannot be walked or a page that does not exist.
Result<Object> destination_at(const Doc& doc, std::uint64_t page_index, std::optional<double> left,
                              std::optional<double> top);
// [page /XYZ left top null], null for each missing coordinate.
Object go_to_at(ObjRef page, std::optional<double> left, std::optional<double> top);

// Editing. Every operation changes the document it is given and may leave part of its work
// there when it fails after its argument checks: callers run it on a copy that they drop on
// failure.

// The three choices of set_bookmark_style for one flag.
inline constexpr std::uint8_t kClear = 0;
inline constexpr std::uint8_t kSet = 1;
inline constexpr std::uint8_t kKeep = 2;

// Adds << /Title /Dest >> under the parent at min(index, children); its path.
Result<Path> add_bookmark_at(Doc& doc, const Path& parent, std::uint64_t index,
                             const std::string& title, std::uint64_t page,
                             std::optional<double> left, std::optional<double> top);
Result<void> rename_bookmark(Doc& doc, const Path& path, const std::string& title);
// Unlinks the item; it and its descendants stay in the file, unchanged.
Result<void> delete_bookmark(Doc& doc, const Path& path);
// `index` counts positions among the target's children without the moved item; the new path.
Result<Path> move_bookmark(Doc& doc, const Path& path, const Path& new_parent, std::uint64_t index);
// Points the item at the page ([page /XYZ null null null]) and drops its action.
Result<void> set_bookmark_page(Doc& doc, const Path& path, std::uint64_t page);
// None or black removes /C.
Result<void> set_bookmark_color(Doc& doc, const Path& path,
                                const std::optional<std::array<double, 3>>& colour);
// Each of bold and italic is kClear, kSet or kKeep (any other value sets).
Result<void> set_bookmark_style(Doc& doc, const Path& path, std::uint8_t bold, std::uint8_t italic);
// A top bookmark with the title and, nested under it by level, one bookmark per entry; it
// becomes the first top-level item, and its path [0] is returned.
Result<Path> add_bookmark_tree(Doc& doc, const std::string& title,
                               const std::vector<OutlineEntry>& entries);

// Sets (or with none removes) one key, storing the object only when the value changes.
Result<void> put(Doc& doc, ObjRef object, std::string_view key, std::optional<Object> value);
// Makes the children the parent's whole chain: /Parent, /Prev, /Next on each, /First and /Last
// on the parent.
Result<void> relink(Doc& doc, ObjRef parent, const std::vector<ObjRef>& children);

// One node waiting in the /Count recomputation.
struct Counting {
    std::vector<ObjRef> children;
    ObjRef node;
    std::size_t next = 0;
    std::int64_t visible = 0;
    bool root = false;
};

// Recomputes every /Count from the tree: an open item's is the number of descendants shown, a
// closed item's minus the number it would show, leaves have none, the root's is the number of
// items visible at once.
Result<void> recount(Doc& doc);
// Marks a bookmark parent open (/Count 1 until recount) unless it is open already; the root
// (path length 0) is left alone.
Result<void> show_children(Doc& doc, ObjRef parent, std::size_t path_length);

} // namespace quorvant_organize::outline
