/*
 * Reads and edits a PDF's bookmark tree, whose items are dictionaries chained by First, Last,
 * Next, Prev and Parent under the catalog's Outlines entry. Listing steps depth-first through the
 * chains and turns each item into a Bookmark, finding its page through a table of page indexes and
 * a cache of named destinations. Edits address an item by its zero-based position at each level,
 * read one sibling chain into a vector, change the vector and write the links back. The Count
 * values are then rebuilt bottom up from the open or closed state already stored, so a parent must
 * be marked open before that pass. Walks remember the references they have met, which stops cyclic
 * links from looping.
 */
#include "quorvant_organize/outline.hpp"

#include "quorvant_core/utf8.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/pages.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvant_organize {

// Path positions are printed in brackets, so {0, 2} ends the text with "[0, 2]" and an empty path
// with "[]". The two wrapping kinds hand over to the error they carry.
std::string OutlineError::message() const {
    switch (kind) {
    case Kind::NoBookmarkAt: {
        std::string text = "there is no bookmark at [";
        for (std::size_t i = 0; i < path.size(); ++i) {
            if (i > 0) text += ", ";
            text += std::to_string(path[i]);
        }
        return text + "]";
    }
    case Kind::IntoItself:
        return "a bookmark cannot be moved inside itself";
    case Kind::EmptyTitle:
        return "the title must not be empty";
    case Kind::NotFinite:
        return "a bookmark's position must be a finite number";
    case Kind::BadColour:
        return "a bookmark's colour must be three numbers from 0 to 1";
    case Kind::NoHeadings:
        return "this document has no tagged headings to make bookmarks from";
    case Kind::Organize:
        return organize.message();
    case Kind::Cos:
        return cos.message();
    }
    // Each case above returns, so this is reached only when kind holds a value that no case names.
    return {};
}

// A wrapped organize error comes back unchanged; the other kinds are flattened to their text, so
// the path or kind can't be recovered from the result. With no default label, a compiler can warn
// when a new kind is not handled here.
OrganizeError OrganizeError::from(const OutlineError& e) {
    switch (e.kind) {
    case OutlineError::Kind::Organize:
        return e.organize;
    case OutlineError::Kind::Cos:
        return OrganizeError::cos(e.cos.message());
    case OutlineError::Kind::NoBookmarkAt:
    case OutlineError::Kind::IntoItself:
    case OutlineError::Kind::EmptyTitle:
    case OutlineError::Kind::NotFinite:
    case OutlineError::Kind::BadColour:
    case OutlineError::Kind::NoHeadings:
        return OrganizeError::message_of(e.message());
    }
    return OrganizeError::message_of(e.message());
}

} // namespace quorvant_organize

namespace quorvant_organize::outline {

using quorvant_cos::Array;
using quorvant_cos::CosError;
using quorvant_cos::Dict;
using quorvant_cos::PdfString;
using ObjectPtr = quorvant_cos::document::ObjectPtr;

namespace {

// Nested name trees deeper than this are not entered.
constexpr std::uint32_t kMaxNameTreeDepth = 32;
// Named destinations and /D steps followed from one value.
constexpr std::uint32_t kMaxDestDepth = 8;

// A stream counts as its own dictionary, so callers need not tell the two apart. The pointer is
// borrowed from the object and lasts no longer than it does.
const Dict* dict_of(const Object& o) {
    if (const Dict* d = o.as_dict()) return d;
    if (const auto* s = o.as_stream()) return &s->dict;
    return nullptr;
}

Dict* dict_of(Object& o) {
    if (Dict* d = o.as_dict_mut()) return d;
    if (auto* s = o.as_stream_mut()) return &s->dict;
    return nullptr;
}

// The value, or the object it references; `hold` keeps a fetched object alive for the caller.
const Object& resolved(const Doc& doc, const Object& value, ObjectPtr& hold) {
    if (auto r = value.as_ref()) {
        // Only one reference is followed. Assigning to the handle gives up the object it held
        // before, so anything borrowed through the old contents must not be used afterwards;
        // nested lookups therefore take a handle of their own.
        hold = doc.get(r->num);
        return *hold;
    }
    return value;
}

// A dictionary entry resolved; null when the key is missing.
const Object* entry(const Doc& doc, const Dict& d, std::string_view key, ObjectPtr& hold) {
    const Object* v = d.get(key);
    return v ? &resolved(doc, *v, hold) : nullptr;
}

// An integer, or a real with an integral finite value (saturating); none otherwise.
std::optional<std::int64_t> integral(const Doc& doc, const Dict& d, std::string_view key) {
    ObjectPtr hold;
    const Object* v = entry(doc, d, key, hold);
    return v ? v->as_int() : std::nullopt;
}

// A missing, zero, negative or non-integral Count reads as closed.
bool is_open(const Doc& doc, const Dict& d) {
    return integral(doc, d, "Count").value_or(0) > 0;
}

std::int64_t add_saturating(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    // Two numbers overflow only when they have the same sign, so the sign of b alone tells which
    // limit was passed.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    return sum;
}

// Unicode White_Space, as a title's ends are trimmed of.
bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The code point starting at s[i] and its length; a malformed byte reads as U+FFFD, alone.
std::pair<char32_t, std::size_t> code_at(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The top bits of the lead byte give the length. For the bytes C2 A0 the length is 2, and
    // (0x02 << 6) | 0x20 gives 0xA0, a no-break space. A stray continuation byte falls through to
    // length 1 and reads as U+FFFD.
    std::size_t n = b < 0x80           ? 1
                    : (b >> 5) == 0x6  ? 2
                    : (b >> 4) == 0xE  ? 3
                    : (b >> 3) == 0x1E ? 4
                                       : 1;
    // A sequence cut off by the end of the text is read as one malformed byte, which also keeps
    // the loop below inside the view.
    if (i + n > s.size()) n = 1;
    if (n == 1) return {b < 0x80 ? char32_t{b} : char32_t{0xFFFD}, 1};
    char32_t c = n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < n; ++k) {
        const auto t = static_cast<unsigned char>(s[i + k]);
        if ((t >> 6) != 0x2) return {0xFFFD, 1};
        c = (c << 6) | (t & 0x3F);
    }
    return {c, n};
}

// The text without the given code points at either end.
template <class Pred> std::string_view trim_if(std::string_view s, Pred drop) {
    std::size_t start = 0;
    while (start < s.size()) {
        auto [c, n] = code_at(s, start);
        if (!drop(c)) break;
        start += n;
    }
    std::size_t end = s.size();
    // UTF-8 can't be decoded backwards, so this steps back over continuation bytes to a possible
    // lead byte and decodes forwards from there. For "A" followed by C2 A0, begin moves from 2 to
    // 1, the pair decodes as a space and end becomes 1.
    while (end > start) {
        std::size_t begin = end - 1;
        while (begin > start && (static_cast<unsigned char>(s[begin]) >> 6) == 0x2)
            --begin;
        auto [c, n] = code_at(s, begin);
        // When the decoded length does not reach exactly to end, the tail is malformed and
        // trimming stops instead of cutting into it.
        if (begin + n != end || !drop(c)) break;
        end = begin;
    }
    return s.substr(start, end - start);
}

// A title made only of white space counts as empty, which is how adding and renaming come to
// refuse it.
bool blank(std::string_view title) {
    return trim_if(title, is_space).empty();
}

// The title may be stored as a string or a name; a value of another type, or none, gives an empty
// title.
std::string title_of(const Doc& doc, const Dict& item) {
    ObjectPtr hold;
    const Object* v = entry(doc, item, "Title", hold);
    std::string text;
    if (v) {
        if (const PdfString* s = v->as_string())
            text = s->to_text();
        else if (auto n = v->as_name())
            text = quorvant_core::utf8::lossy(*n);
    }
    // Null characters go first because they may enclose the white space: a title of NUL, space,
    // "A", NUL becomes "A". A null that stands inside outer spaces is kept.
    std::string_view t = trim_if(text, [](char32_t c) { return c == 0; });
    return std::string(trim_if(t, is_space));
}

// Element 0 is the page and element 1 the name of the view, so an array shorter than two has no
// view.
std::optional<View> view_of(const Doc& doc, const Array& dest) {
    if (dest.size() < 2) return std::nullopt;
    ObjectPtr hold;
    auto kind = resolved(doc, dest[1], hold).as_name();
    if (!kind) return std::nullopt;
    View view{std::string(*kind), {}};
    // At most four numbers are read. An entry that is not a finite number is still pushed, as
    // none, so that later ones keep their position: [page /XYZ null 700 0] gives none, 700, 0.
    for (std::size_t i = 2; i < dest.size() && i < 6; ++i) {
        ObjectPtr h;
        const Object& n = resolved(doc, dest[i], h);
        std::optional<double> number;
        if (const auto* x = std::get_if<std::int64_t>(&n.value))
            number = static_cast<double>(*x);
        else if (const auto* d = std::get_if<double>(&n.value))
            number = *d;
        if (number && !std::isfinite(*number)) number.reset();
        view.numbers.push_back(number);
    }
    return view;
}

std::optional<std::array<float, 3>> color_of(const Doc& doc, const Dict& item) {
    ObjectPtr hold;
    const Object* v = entry(doc, item, "C", hold);
    const Array* a = v ? v->as_array() : nullptr;
    if (!a || a->size() != 3) return std::nullopt;
    std::array<float, 3> rgb{};
    for (std::size_t i = 0; i < 3; ++i) {
        ObjectPtr h;
        const Object& c = resolved(doc, (*a)[i], h);
        // The kind is checked before the number is dereferenced; one entry that is not numeric
        // discards the whole colour.
        if (c.kind() != Object::Kind::Integer && c.kind() != Object::Kind::Real)
            return std::nullopt;
        const double x = *c.as_f64();
        // Values outside the range are pulled in, so 2, 0.5, -1 reads as 1, 0.5, 0. NaN needs its
        // own test because clamping would pass it through.
        rgb[i] = std::isnan(x) ? 0.0F : static_cast<float>(std::clamp(x, 0.0, 1.0));
    }
    // Black is the default colour, so an explicit black is reported the same way as a missing
    // entry.
    if (rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0) return std::nullopt;
    return rgb;
}

std::int64_t flags_of(const Doc& doc, const Dict& item) {
    return integral(doc, item, "F").value_or(0);
}

// The explicit destination array a value leads to, borrowed from the value, the targets or
// `holds`; each named lookup or /D step moves one level down the chain.
const Array* dest_array(const Doc& doc, Targets& targets, const Object& value, std::uint32_t depth,
                        std::vector<ObjectPtr>& holds) {
    const Object* v = &value;
    for (;; ++depth) {
        // Starting at depth 0, values are examined at depths 0 to 8; a name that leads back to
        // itself therefore ends with null instead of looping.
        if (depth > kMaxDestDepth) return nullptr;
        ObjectPtr hold;
        const Object& r = resolved(doc, *v, hold);
        // Moving the handle changes the owner and not the object, so r stays valid. The handle is
        // then free for the name lookup below, which fills it only when the value comes from the
        // old-style table.
        if (hold) holds.push_back(std::move(hold));
        const Object* next = nullptr;
        if (const PdfString* s = r.as_string()) {
            next = targets.find(doc, s->bytes, hold);
        } else if (auto n = r.as_name()) {
            next = targets.find(doc, *n, hold);
        } else if (const Array* a = r.as_array()) {
            return a;
        } else if (const Dict* d = r.as_dict()) {
            next = d->get("D");
        }
        if (hold) holds.push_back(std::move(hold));
        if (!next) return nullptr;
        v = next;
    }
}

// One listed item; `visit` has just yielded it. `holds` keeps borrowed values alive for the call.
Bookmark read_item(const Doc& doc, Targets& targets, const Visit& visit, ObjRef ref,
                   std::vector<ObjectPtr>& holds) {
    Bookmark b;
    b.object = ref;
    // A frame's count is the number of items yielded so far at its level, so the position is one
    // less: counts 2 and 1 give the path {1, 0}.
    b.path.reserve(visit.stack.size());
    for (const auto& frame : visit.stack)
        b.path.push_back(frame.count == 0 ? 0 : frame.count - 1);
    const Dict* item = visit.item ? dict_of(*visit.item) : nullptr;
    if (!item) return b;
    b.title = title_of(doc, *item);
    b.open = is_open(doc, *item);
    // Objects kept for the previous item are released here. That is sound because a Bookmark holds
    // copies and no pointers into them.
    holds.clear();
    const Array* dest = nullptr;
    if (const Object* d = item->get("Dest")) {
        dest = dest_array(doc, targets, *d, 0, holds);
        // A Dest that leads to no known page is dropped, so that the item's action still gets a
        // chance to supply the destination.
        if (dest && !page_of_explicit(targets.pages, *dest)) dest = nullptr;
    }
    if (!dest) {
        ObjectPtr hold;
        const Object* action = entry(doc, *item, "A", hold);
        if (hold) holds.push_back(std::move(hold));
        const Dict* a = action ? dict_of(*action) : nullptr;
        if (const Object* d = a ? a->get("D") : nullptr)
            dest = dest_array(doc, targets, *d, 0, holds);
    }
    if (dest) {
        b.page = page_of_explicit(targets.pages, *dest);
        // The view is filled in only together with a page; without one, both stay empty.
        if (b.page) b.view = view_of(doc, *dest);
    }
    b.color = color_of(doc, *item);
    const std::int64_t flags = flags_of(doc, *item);
    // In the F entry bit 1 is italic and bit 2 bold, so 3 means both.
    b.italic = (flags & 1) != 0;
    b.bold = (flags & 2) != 0;
    return b;
}

// The catalog's dictionary, when the trailer's /Root references one.
ObjectPtr catalog_of(const Doc& doc) {
    auto root = doc.root();
    return root ? doc.get(root->num) : nullptr;
}

Array array_of(std::initializer_list<Object> items) {
    return Array(items);
}

} // namespace

// Walking.

std::optional<ObjRef> Visit::step() {
    // Entering an item's children waits until the following call. Until then the top frame is
    // still the item's own level, and read_item depends on that to build the path.
    if (pending) {
        stack.push_back({pending, 0});
        pending.reset();
    }
    while (!stack.empty()) {
        Frame& top = stack.back();
        // The link is taken out of the frame before the item is checked. If the item turns out to
        // be a repeat or not a dictionary, the frame has nothing left to follow and is popped on
        // the next turn.
        auto ref = top.next;
        top.next.reset();
        if (!ref) {
            stack.pop_back();
            continue;
        }
        if (!visited.insert(*ref).second) continue;
        ObjectPtr obj = doc.get(ref->num);
        const Dict* d = dict_of(*obj);
        if (!d) continue;
        top.next = d->reference("Next");
        top.count =
            top.count == std::numeric_limits<std::uint64_t>::max() ? top.count : top.count + 1;
        // The item's depth is the stack size less one, so top-level items have depth 0 and a
        // max_depth of 0 lists only them.
        if (stack.size() - 1 < max_depth) pending = d->reference("First");
        item = std::move(obj);
        return ref;
    }
    return std::nullopt;
}

// The first part of the result is the skip value to continue with, or none when the list is
// complete.
std::pair<std::optional<std::uint64_t>, std::vector<Bookmark>>
list(const Doc& doc, std::uint64_t max_depth, std::uint64_t skip, std::uint64_t max_count) {
    auto root = outline_root(doc);
    if (!root) return {};
    // The outline root counts as visited from the start, so a link back to it is not listed as a
    // bookmark. The cap is one less than the level limit because depths count from zero.
    Visit visit{doc, {}, {*root}, std::min(max_depth, kMaxListedLevels - 1), std::nullopt};
    {
        ObjectPtr obj = doc.get(root->num);
        const Dict* d = dict_of(*obj);
        visit.stack.push_back({d ? d->reference("First") : std::nullopt, 0});
    }
    // Skipped items are stepped over without being decoded. Running out of items here gives an
    // empty list and no continuation.
    for (std::uint64_t i = 0; i < skip; ++i)
        if (!visit.step()) return {};

    Targets targets;
    // A failed page walk does not fail the listing; the page table stays empty and bookmarks are
    // returned without a page.
    if (auto pages = pages::walk(doc)) {
        targets.pages.reserve(pages->size());
        for (std::size_t i = 0; i < pages->size(); ++i)
            targets.pages[(*pages)[i].page] = i;
    }
    std::vector<Bookmark> out;
    std::vector<ObjectPtr> holds;
    while (out.size() < max_count) {
        auto ref = visit.step();
        if (!ref) break;
        out.push_back(read_item(doc, targets, visit, *ref, holds));
    }
    std::optional<std::uint64_t> next;
    // One extra step finds out whether more follows. With skip 10 and max_count 5, a sixteenth
    // item makes the result 15, while exactly fifteen items give none.
    if (out.size() == max_count && visit.step()) {
        std::uint64_t n = 0;
        next = __builtin_add_overflow(skip, max_count, &n)
                   ? std::numeric_limits<std::uint64_t>::max()
                   : n;
    }
    return {next, std::move(out)};
}

// None stands for a document without an outline; readers then find no bookmarks, while container
// creates a root.
std::optional<ObjRef> outline_root(const Doc& doc) {
    ObjectPtr catalog = catalog_of(doc);
    const Dict* d = catalog ? dict_of(*catalog) : nullptr;
    return d ? d->reference("Outlines") : std::nullopt;
}

// Returns the sibling chain in order, cut at the first repeated or non-dictionary item. The caller
// owns the visited set: sharing it across levels, as resolve_path and recount do, keeps an item
// from being listed under two parents.
std::vector<ObjRef> children_of(const Doc& doc, ObjRef parent, RefSet& visited) {
    std::vector<ObjRef> out;
    ObjectPtr p = doc.get(parent.num);
    const Dict* d = dict_of(*p);
    std::optional<ObjRef> current = d ? d->reference("First") : std::nullopt;
    while (current) {
        if (!visited.insert(*current).second) break;
        ObjectPtr obj = doc.get(current->num);
        const Dict* item = dict_of(*obj);
        if (!item) break;
        out.push_back(*current);
        current = item->reference("Next");
    }
    return out;
}

// The set is new for each call, so only repeats within this one chain, or a link back to the
// parent, end it.
std::vector<ObjRef> children(const Doc& doc, ObjRef parent) {
    RefSet visited{parent};
    return children_of(doc, parent, visited);
}

Result<std::pair<ObjRef, ObjRef>> resolve_path(const Doc& doc, const Path& path) {
    auto root = outline_root(doc);
    // An empty path would name the root, which is not a bookmark, so it is refused like a position
    // that does not exist.
    if (!root || path.empty()) return std::unexpected(OutlineError::no_bookmark_at(path));
    RefSet visited{*root};
    ObjRef parent = *root;
    for (std::size_t level = 0; level < path.size(); ++level) {
        auto kids = children_of(doc, parent, visited);
        if (path[level] >= kids.size()) return std::unexpected(OutlineError::no_bookmark_at(path));
        const ObjRef item = kids[path[level]];
        // The parent is returned as well because moving and deleting must rewrite the chain the
        // item stands in.
        if (level + 1 == path.size()) return std::pair{item, parent};
        parent = item;
    }
    // The path is not empty, so its last level has already returned from the loop.
    std::unreachable();
}

// Finds the node that is to receive children. An empty path means the root, which is created when
// the catalog names none; callers check their other arguments first so that a refused edit does
// not leave a new root behind.
Result<ObjRef> container(Doc& doc, const Path& path) {
    if (!path.empty()) {
        auto found = QV_TRY(resolve_path(doc, path));
        return found.first;
    }
    if (auto root = outline_root(doc)) return *root;
    auto catalog_ref = doc.root();
    if (!catalog_ref) return std::unexpected(OrganizeError::no_page_tree());
    // The catalog is copied, changed and stored back, since objects fetched from the document are
    // shared and read-only. The dictionary check comes before the new root is added, so a failure
    // adds nothing.
    Object catalog = *doc.get(catalog_ref->num);
    Dict* d = dict_of(catalog);
    if (!d) return std::unexpected(CosError::not_dictionary(*catalog_ref));
    Dict fresh;
    fresh.set("Type", Object::name("Outlines"));
    const ObjRef root = doc.add(Object(std::move(fresh)));
    d->set("Outlines", Object(root));
    doc.set(catalog_ref->num, catalog_ref->generation, std::move(catalog));
    return root;
}

// Targets.

std::optional<Object> Targets::named(const Doc& doc, std::string_view name) {
    // The value is copied so that it outlives the local handle. It is returned as stored and may
    // still be a reference or a dictionary holding D.
    ObjectPtr hold;
    const Object* found = find(doc, name, hold);
    return found ? std::optional<Object>(*found) : std::nullopt;
}

const Object* Targets::find(const Doc& doc, std::string_view name, ObjectPtr& hold) {
    // The table is built on the first lookup and not refreshed, so one Targets must not be used
    // across edits to the document's names. An empty table also counts as built, which avoids
    // walking the tree again.
    if (!table) {
        table.emplace();
        ObjectPtr catalog = catalog_of(doc);
        const Dict* cat = catalog ? dict_of(*catalog) : nullptr;
        // Every object the walk reads stays held, so that keys and values can be borrowed.
        auto kept = [&](const Object& v) -> const Object& {
            if (auto r = v.as_ref()) {
                held.push_back(doc.get(r->num));
                // The reference is to the object and not to the vector's element, so it stays
                // valid when the vector grows.
                return *held.back();
            }
            return v;
        };
        if (catalog) held.push_back(catalog);
        const Object* names = cat && cat->get("Names") ? &kept(*cat->get("Names")) : nullptr;
        const Dict* names_dict = names ? names->as_dict() : nullptr;
        const Object* dests = names_dict ? names_dict->get("Dests") : nullptr;
        RefSet visited;
        std::vector<std::pair<const Object*, std::uint32_t>> stack;
        if (dests) stack.emplace_back(dests, 0);
        while (!stack.empty()) {
            auto [node, depth] = stack.back();
            stack.pop_back();
            if (depth > kMaxNameTreeDepth) continue;
            // Only referenced nodes can form a cycle; kids written directly inside their parent
            // end by themselves, and the depth limit bounds them.
            if (auto r = node->as_ref())
                if (!visited.insert(*r).second) continue;
            const Dict* d = dict_of(kept(*node));
            if (!d) continue;
            const Object* pairs = d->get("Names") ? &kept(*d->get("Names")) : nullptr;
            if (const Array* a = pairs ? pairs->as_array() : nullptr) {
                // Keys and values alternate; a last key without a value is ignored.
                for (std::size_t i = 0; i + 1 < a->size(); i += 2) {
                    const Object& key = kept((*a)[i]);
                    std::string_view bytes;
                    if (const PdfString* s = key.as_string())
                        bytes = s->bytes;
                    else if (auto n = key.as_name())
                        bytes = *n;
                    else
                        continue;
                    // The first entry with a given name wins and later duplicates are ignored. The
                    // value is stored unresolved.
                    table->try_emplace(bytes, &(*a)[i + 1]);
                }
            }
            // Kids are pushed in reverse so that the leftmost is popped first. This keeps document
            // order, which decides which duplicate is kept.
            const Object* kids = d->get("Kids") ? &kept(*d->get("Kids")) : nullptr;
            if (const Array* k = kids ? kids->as_array() : nullptr)
                for (auto it = k->rbegin(); it != k->rend(); ++it)
                    stack.emplace_back(&*it, depth + 1);
        }
    }
    if (auto it = table->find(name); it != table->end()) return it->second;
    // The old-style table; `hold` keeps whichever object holds it.
    hold = catalog_of(doc);
    const Dict* cat = hold ? dict_of(*hold) : nullptr;
    const Object* old = cat ? cat->get("Dests") : nullptr;
    // A table written directly in the catalog is kept alive by the catalog's handle. A referenced
    // one replaces that handle, after which cat must not be used.
    if (auto r = old ? old->as_ref() : std::nullopt) {
        hold = doc.get(r->num);
        old = hold.get();
    }
    const Dict* d = old ? dict_of(*old) : nullptr;
    return d ? d->get(name) : nullptr;
}

std::optional<Array> explicit_dest(const Doc& doc, Targets& targets, const Object& value,
                                   std::uint32_t depth) {
    std::vector<ObjectPtr> holds;
    const Array* found = dest_array(doc, targets, value, depth, holds);
    // The array is copied out because the objects it may be borrowed from are released on return.
    return found ? std::optional<Array>(*found) : std::nullopt;
}

std::optional<std::uint64_t>
page_of_explicit(const std::unordered_map<ObjRef, std::uint64_t>& pages, const Array& dest) {
    if (dest.empty()) return std::nullopt;
    const Object& first = dest[0];
    // An integer is taken as a zero-based page index and must be below the page count: [3 /Fit]
    // gives 3 with four pages and none with three.
    if (const auto* n = std::get_if<std::int64_t>(&first.value)) {
        if (*n >= 0 && static_cast<std::uint64_t>(*n) < pages.size())
            return static_cast<std::uint64_t>(*n);
        return std::nullopt;
    }
    if (auto r = first.as_ref()) {
        // The reference itself is looked up, without fetching the object, so a page that is not in
        // the table gives none.
        if (auto it = pages.find(*r); it != pages.end()) return it->second;
    }
    return std::nullopt;
}

Result<Object> destination_at(const Doc& doc, std::uint64_t page_index, std::optional<double> left,
                              std::optional<double> top) {
    // Infinities and NaN are refused first, as PDF has no way to write them as numbers.
    if ((left && !std::isfinite(*left)) || (top && !std::isfinite(*top)))
        return std::unexpected(OutlineError(OutlineError::Kind::NotFinite));
    auto list = pages::walk(doc);
    if (!list) return std::unexpected(std::move(list).error());
    if (page_index >= list->size()) return std::unexpected(OrganizeError::no_such_page(page_index));
    return go_to_at((*list)[page_index].page, left, top);
}

Object go_to_at(ObjRef page, std::optional<double> left, std::optional<double> top) {
    // A missing coordinate becomes null, which tells a PDF reader to keep its current value; the
    // last null does the same for the zoom.
    auto number = [](std::optional<double> x) { return x ? Object::real(*x) : Object::null(); };
    return Object(
        array_of({Object(page), Object::name("XYZ"), number(left), number(top), Object::null()}));
}

// Editing primitives.

Result<void> put(Doc& doc, ObjRef object, std::string_view key, std::optional<Object> value) {
    // Sets one key, or removes it when no value is given. Links and counts are written through
    // here, so an object is stored again only if something in it really changes.
    ObjectPtr current = doc.get(object.num);
    const Dict* d = dict_of(*current);
    const Object* now = d ? d->get(key) : nullptr;
    // Removing a key that isn't there succeeds, even when the object is not a dictionary.
    if (!now && !value) return {};
    if (now && value && *now == *value) return {};
    Object copy = *current;
    Dict* target = dict_of(copy);
    if (!target) return std::unexpected(CosError::not_dictionary(object));
    if (value)
        target->set(key, std::move(*value));
    else
        target->remove(key);
    doc.set(object.num, object.generation, std::move(copy));
    return {};
}

// Writes the links for exactly this order: for A, B, C, A gets only Next, C only Prev and B both.
// Items left out of the vector keep their old links, and Count is left to recount.
Result<void> relink(Doc& doc, ObjRef parent, const std::vector<ObjRef>& kids) {
    if (kids.empty()) {
        QV_TRY(put(doc, parent, "First", std::nullopt));
        QV_TRY(put(doc, parent, "Last", std::nullopt));
        return {};
    }
    for (std::size_t i = 0; i < kids.size(); ++i) {
        QV_TRY(put(doc, kids[i], "Parent", Object(parent)));
        // The outer links of the first and last item are removed explicitly, because an item may
        // bring them along from its former place.
        QV_TRY(put(doc, kids[i], "Prev",
                   i == 0 ? std::nullopt : std::optional<Object>(Object(kids[i - 1]))));
        QV_TRY(
            put(doc, kids[i], "Next",
                i + 1 == kids.size() ? std::nullopt : std::optional<Object>(Object(kids[i + 1]))));
    }
    QV_TRY(put(doc, parent, "First", Object(kids.front())));
    QV_TRY(put(doc, parent, "Last", Object(kids.back())));
    return {};
}

// Works from the leaves up with a stack of its own, so deep trees can't exhaust the call stack.
// With an open A holding two leaves and a closed B holding one, A gets 2 and B gets -1. A
// contributes 3 and B contributes 1, so the root gets 4.
Result<void> recount(Doc& doc) {
    auto root = outline_root(doc);
    if (!root) return {};
    RefSet visited{*root};
    std::vector<Counting> stack;
    stack.push_back({children_of(doc, *root, visited), *root, 0, 0, true});
    while (!stack.empty()) {
        Counting& top = stack.back();
        if (top.next < top.children.size()) {
            const ObjRef child = top.children[top.next++];
            auto kids = children_of(doc, child, visited);
            // The push may move the stack's storage and leave top dangling, so the position is
            // advanced beforehand and the loop fetches top again.
            stack.push_back({std::move(kids), child, 0, 0, false});
            continue;
        }
        const Counting done = std::move(stack.back());
        stack.pop_back();
        std::optional<std::int64_t> count;
        // Without children the count stays none, which removes a stale Count, for example after
        // the last child was deleted.
        if (!done.children.empty()) {
            if (done.root) {
                count = done.visible;
            } else {
                ObjectPtr obj = doc.get(done.node.num);
                const Dict* d = dict_of(*obj);
                // The state is read from the old Count before it is overwritten; only the size is
                // rebuilt. A closed item stores its count as a negative number.
                const bool open = d && is_open(doc, *d);
                count = open ? done.visible : -done.visible;
            }
        }
        QV_TRY(put(doc, done.node, "Count",
                   count ? std::optional<Object>(Object::integer(*count)) : std::nullopt));
        if (done.root || stack.empty()) continue;
        // An open item shows its descendants besides itself; closed items and leaves only
        // themselves.
        const std::int64_t shown = count && *count >= 1 ? add_saturating(done.visible, 1) : 1;
        stack.back().visible = add_saturating(stack.back().visible, shown);
    }
    return {};
}

// Opens a parent so that a bookmark just placed in it can be seen. The 1 is only a marker for
// open, which recount replaces with the real number, so this must run before it. The root has no
// such state and is left alone.
Result<void> show_children(Doc& doc, ObjRef parent, std::size_t path_length) {
    if (path_length == 0) return {};
    ObjectPtr obj = doc.get(parent.num);
    const Dict* d = dict_of(*obj);
    if (d && is_open(doc, *d)) return {};
    return put(doc, parent, "Count", Object::integer(1));
}

// Edits.

Result<Path> add_bookmark_at(Doc& doc, const Path& parent_path, std::uint64_t index,
                             const std::string& title, std::uint64_t page,
                             std::optional<double> left, std::optional<double> top) {
    // Title, page, coordinates and parent path are checked before an item is added.
    if (blank(title)) return std::unexpected(OutlineError(OutlineError::Kind::EmptyTitle));
    Object dest = QV_TRY(destination_at(doc, page, left, top));
    const ObjRef parent = QV_TRY(container(doc, parent_path));
    auto kids = children(doc, parent);
    Dict item;
    item.set("Title", Object(PdfString::text(title)));
    item.set("Dest", std::move(dest));
    const ObjRef added = doc.add(Object(std::move(item)));
    // An index past the end appends: 99 with three children becomes 3. The returned path carries
    // the position actually used.
    const std::size_t at = static_cast<std::size_t>(std::min<std::uint64_t>(index, kids.size()));
    kids.insert(kids.begin() + static_cast<std::ptrdiff_t>(at), added);
    QV_TRY(relink(doc, parent, kids));
    QV_TRY(show_children(doc, parent, parent_path.size()));
    QV_TRY(recount(doc));
    Path out = parent_path;
    out.push_back(at);
    return out;
}

Result<void> rename_bookmark(Doc& doc, const Path& path, const std::string& title) {
    if (blank(title)) return std::unexpected(OutlineError(OutlineError::Kind::EmptyTitle));
    auto [item, parent] = QV_TRY(resolve_path(doc, path));
    (void)parent;
    // Neither links nor counts depend on the title, so nothing else needs rewriting.
    return put(doc, item, "Title", Object(PdfString::text(title)));
}

Result<void> delete_bookmark(Doc& doc, const Path& path) {
    auto [item, parent] = QV_TRY(resolve_path(doc, path));
    auto kids = children(doc, parent);
    // Only the sibling chain and the counts are rewritten. The item and its descendants remain as
    // objects that the chain no longer reaches.
    std::erase(kids, item);
    QV_TRY(relink(doc, parent, kids));
    return recount(doc);
}

Result<Path> move_bookmark(Doc& doc, const Path& path, const Path& new_parent,
                           std::uint64_t index) {
    // The move is refused when path is a prefix of new_parent: {1} can't go into {1} or {1, 0}. An
    // empty path is a prefix of everything and stops here too, so path.size() - 1 further down
    // can't wrap around.
    if (new_parent.size() >= path.size() &&
        std::equal(path.begin(), path.end(), new_parent.begin()))
        return std::unexpected(OutlineError(OutlineError::Kind::IntoItself));
    auto [item, old_parent] = QV_TRY(resolve_path(doc, path));
    auto old_kids = children(doc, old_parent);
    std::erase(old_kids, item);
    // Within the same parent the chain is relinked once, in its final order, so that siblings
    // whose links end up as they were are not stored again.
    if (std::equal(new_parent.begin(), new_parent.end(), path.begin(), path.end() - 1)) {
        // The index counts positions with the item already taken out: moving A in A, B, C to 2
        // gives B, C, A.
        const std::size_t at =
            static_cast<std::size_t>(std::min<std::uint64_t>(index, old_kids.size()));
        old_kids.insert(old_kids.begin() + static_cast<std::ptrdiff_t>(at), item);
        QV_TRY(relink(doc, old_parent, old_kids));
        QV_TRY(recount(doc));
        Path out = new_parent;
        out.push_back(at);
        return out;
    }
    QV_TRY(relink(doc, old_parent, old_kids));

    // The target path as it reads once the item has left its place.
    Path target = new_parent;
    // Taking the item out shifts its later siblings down by one, so a target that passes through
    // one of them must follow: moving {0, 1} into {0, 3, 2} makes the target {0, 2, 2}. Targets
    // that branch off earlier are unchanged.
    const std::size_t at_level = path.size() - 1;
    if (target.size() >= path.size() &&
        std::equal(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(at_level),
                   target.begin()) &&
        path[at_level] < target[at_level])
        --target[at_level];

    const ObjRef parent = QV_TRY(container(doc, target));
    auto kids = children(doc, parent);
    const std::size_t at = static_cast<std::size_t>(std::min<std::uint64_t>(index, kids.size()));
    kids.insert(kids.begin() + static_cast<std::ptrdiff_t>(at), item);
    // Of the moved item only Parent, Prev and Next change, so its own children come along with it.
    QV_TRY(relink(doc, parent, kids));
    if (parent != old_parent) QV_TRY(show_children(doc, parent, target.size()));
    QV_TRY(recount(doc));
    target.push_back(at);
    return target;
}

Result<void> set_bookmark_page(Doc& doc, const Path& path, std::uint64_t page) {
    // With no coordinates given, the page opens without a set position.
    Object dest = QV_TRY(destination_at(doc, page, std::nullopt, std::nullopt));
    auto [item, parent] = QV_TRY(resolve_path(doc, path));
    (void)parent;
    QV_TRY(put(doc, item, "Dest", std::move(dest)));
    // An action would take precedence over /Dest in readers that honour both.
    return put(doc, item, "A", std::nullopt);
}

Result<void> set_bookmark_color(Doc& doc, const Path& path,
                                const std::optional<std::array<double, 3>>& colour) {
    // The range test is written as a negation so that NaN, for which both comparisons are false,
    // is refused too.
    if (colour)
        for (double c : *colour)
            if (!(c >= 0.0 && c <= 1.0))
                return std::unexpected(OutlineError(OutlineError::Kind::BadColour));
    auto [item, parent] = QV_TRY(resolve_path(doc, path));
    (void)parent;
    // Black is stored by removing the entry, which matches how color_of reports it.
    const bool black = !colour || ((*colour)[0] == 0 && (*colour)[1] == 0 && (*colour)[2] == 0);
    if (black) return put(doc, item, "C", std::nullopt);
    return put(doc, item, "C",
               Object(array_of({Object::real((*colour)[0]), Object::real((*colour)[1]),
                                Object::real((*colour)[2])})));
}

Result<void> set_bookmark_style(Doc& doc, const Path& path, std::uint8_t bold,
                                std::uint8_t italic) {
    auto [item, parent] = QV_TRY(resolve_path(doc, path));
    (void)parent;
    // The stored flags are the starting point, so bits other than italic and bold survive.
    std::int64_t flags = 0;
    {
        ObjectPtr obj = doc.get(item.num);
        if (const Dict* d = dict_of(*obj)) flags = flags_of(doc, *d);
    }
    // Any choice other than clear and keep sets the bit. From flags 5, clearing italic and setting
    // bold gives 4 and then 6.
    auto apply = [&flags](std::uint8_t choice, std::int64_t bit) {
        if (choice == kClear)
            flags &= ~bit;
        else if (choice != kKeep)
            flags |= bit;
    };
    apply(italic, 1);
    apply(bold, 2);
    if (flags == 0) return put(doc, item, "F", std::nullopt);
    return put(doc, item, "F", Object::integer(flags));
}

Result<Path> add_bookmark_tree(Doc& doc, const std::string& title,
                               const std::vector<OutlineEntry>& entries) {
    if (entries.empty()) return std::unexpected(OutlineError(OutlineError::Kind::NoHeadings));
    auto list = pages::walk(doc);
    if (!list) return std::unexpected(std::move(list).error());
    std::vector<ObjRef> targets;
    targets.reserve(entries.size());
    // Each page is checked before the first object is added, so a bad index leaves the document as
    // it was.
    for (const auto& e : entries) {
        if (e.page >= list->size()) return std::unexpected(OrganizeError::no_such_page(e.page));
        targets.push_back((*list)[e.page].page);
    }

    // A heading that can still receive children, with its level and the children found so far.
    struct Frame {
        ObjRef node;
        std::uint8_t level = 0;
        std::vector<ObjRef> kids;
    };
    Dict head;
    head.set("Title", Object(PdfString::text(title)));
    const ObjRef top = doc.add(Object(std::move(head)));
    // The new top bookmark sits at the bottom of the stack and is not popped by the loop, so an
    // entry of any level finds a parent.
    std::vector<Frame> stack{{top, 0, {}}};
    std::vector<Frame> finished;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Dict item;
        item.set("Title", Object(PdfString::text(entries[i].title)));
        item.set("Dest", go_to_at(targets[i], std::nullopt, std::nullopt));
        if (entries[i].element) item.set("SE", Object(*entries[i].element));
        const ObjRef added = doc.add(Object(std::move(item)));
        // Headings of the same or a deeper level are complete. For levels 1, 3, 2 the 3 goes under
        // the 1, then is popped, and the 2 becomes its sibling; a skipped level leaves no gap.
        while (stack.size() > 1 && stack.back().level >= entries[i].level) {
            finished.push_back(std::move(stack.back()));
            stack.pop_back();
        }
        stack.back().kids.push_back(added);
        stack.push_back({added, entries[i].level, {}});
    }
    for (auto& frame : stack)
        finished.push_back(std::move(frame));
    // Links are written only once the child lists are complete, one relink for each node.
    for (const auto& frame : finished) {
        QV_TRY(relink(doc, frame.node, frame.kids));
        // The 1 marks a node with children as open; recount later puts in the real number.
        if (!frame.kids.empty() && frame.node != top)
            QV_TRY(put(doc, frame.node, "Count", Object::integer(1)));
    }
    const ObjRef root = QV_TRY(container(doc, {}));
    auto kids = children(doc, root);
    // The new tree goes in front of the existing bookmarks, which is why the returned path is {0}.
    kids.insert(kids.begin(), top);
    QV_TRY(relink(doc, root, kids));
    QV_TRY(put(doc, top, "Count", Object::integer(1)));
    // The finished tree must hang from the root by now, because recount reaches only linked items.
    // For entries of levels 1, 2, 1 the top bookmark ends with a Count of 3.
    QV_TRY(recount(doc));
    return Path{0};
}

} // namespace quorvant_organize::outline
