// Link and destination clean-up. Both passes change the document only through copies stored
// back with Document::set; objects that lose their last reference drop out at the next full save.

#include "quorvant_optimize/links.hpp"

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/document/parallel_read.hpp"

#include <algorithm>
#include <deque>

namespace quorvant_optimize::links {

namespace {

using quorvant_cos::object::Array;
using quorvant_cos::object::PdfString;
using quorvant_cos::object::Stream;

// The root has depth 0 and a node is passed over when its depth is greater than this, so levels 0
// to 64 are read. The limit ends chains of kids nested directly inside each other, which the
// visited set cannot see.
constexpr std::size_t kMaxTreeDepth = 64;
// Compared after the insert into the visited set: item 100,001 is recorded but not examined, and
// since its Next and First are not pushed, the walk runs dry.
constexpr std::size_t kMaxOutlineItems = 100'000;

// The result points into `o`, so a caller has to keep the fetched object in a local for as long as
// it uses the dictionary.
const Dict* dict_in(const Object& o) {
    if (const Dict* d = o.as_dict()) return d;
    if (const Stream* s = o.as_stream()) return &s->dict;
    return nullptr;
}

Dict* dict_in_mut(Object& o) {
    if (Dict* d = o.as_dict_mut()) return d;
    if (Stream* s = o.as_stream_mut()) return &s->dict;
    return nullptr;
}

// The bytes of a name or string value.
std::optional<std::string> name_bytes(const Object& o) {
    if (const auto n = o.as_name()) return std::string(*n);
    if (const PdfString* s = o.as_string()) return s->bytes;
    return std::nullopt;
}

// The catalog reference and its dictionary, when the trailer's Root is a reference to one.
std::optional<std::pair<ObjRef, Dict>> catalog_of(const Doc& doc) {
    const auto root = doc.trailer().reference("Root");
    if (!root) return std::nullopt;
    const auto obj = doc.get(root->num);
    const Dict* d = dict_in(*obj);
    if (!d) return std::nullopt;
    return std::make_pair(*root, *d);
}

// Joins both homes of named destinations: the keys of the catalog's Dests dictionary and the
// string keys of the tree under Names. They land in one set as plain bytes, so the name Intro and
// the string (Intro) count as the same destination.
Names known_names(const Doc& doc, const Dict& catalog) {
    Names known;
    if (const Object* dests = catalog.get("Dests")) {
        const auto resolved = doc.resolve(*dests);
        if (const Dict* d = dict_in(*resolved))
            for (const auto& [key, value] : *d)
                known.insert(key);
    }
    if (const auto tree = names_tree(doc, catalog))
        for (auto& entry : tree_entries(doc, *tree))
            known.insert(std::move(entry.key));
    return known;
}

// Stores a copy of object `ref` changed by `change`; the not-a-dictionary error when it is none.
template <class Fn> CosResult<void> rewrite(Doc& doc, ObjRef ref, Fn&& change) {
    Object copy = *doc.get(ref.num);
    Dict* d = dict_in_mut(copy);
    // Tested before `change` runs, so on this error nothing has been stored and nothing the
    // callback captured has been moved from.
    if (!d) return std::unexpected(CosError::not_dictionary(ref));
    change(*d);
    doc.set(ref.num, ref.generation, std::move(copy));
    return {};
}

} // namespace

// Dest wins over A when both are present. An empty result means the item has no destination inside
// this document, which remove_invalid takes as a reason to leave it alone; a URI action ends up
// there. The value is returned as a copy, independent of the resolved object.
std::optional<Object> destination(const Doc& doc, const Dict& item) {
    if (const Object* dest = item.get("Dest")) return *doc.resolve(*dest);
    const Object* action = item.get("A");
    if (!action) return std::nullopt;
    const auto resolved = doc.resolve(*action);
    const Dict* a = dict_in(*resolved);
    if (!a || a->name("S") != "GoTo") return std::nullopt;
    const Object* d = a->get("D");
    if (!d) return std::nullopt;
    return *doc.resolve(*d);
}

// An explicit destination is judged by its first element alone: a reference must be one of
// `pages`, an integer must be a zero-based page index. With 10 pages, index 9 passes while 10 and
// -1 fail. A name or string must be in `known`; a value of another type, null included, is
// invalid.
bool valid(const Object& dest, const std::unordered_set<ObjRef>& pages, std::size_t page_count,
           const Names& known) {
    if (const Array* arr = dest.as_array()) {
        if (arr->empty()) return false;
        const Object& first = arr->front();
        if (const auto r = first.as_ref()) return pages.contains(*r);
        if (const auto* i = std::get_if<std::int64_t>(&first.value))
            return *i >= 0 && static_cast<std::uint64_t>(*i) < page_count;
        return false;
    }
    if (const auto bytes = name_bytes(dest)) return known.contains(*bytes);
    return false;
}

std::optional<Object> names_tree(const Doc& doc, const Dict& catalog) {
    const Object* names = catalog.get("Names");
    if (!names) return std::nullopt;
    const auto resolved = doc.resolve(*names);
    const Dict* d = dict_in(*resolved);
    if (!d) return std::nullopt;
    const Object* dests = d->get("Dests");
    if (!dests) return std::nullopt;
    // Handed back unresolved, so that a reference is still a reference when tree_entries gets it
    // and can enter its visited set.
    return *dests;
}

// Walks the tree breadth first and lists key and value pairs in the order met. Values are copied
// as they stand, mostly references or arrays, and duplicate keys are all kept.
std::vector<TreeEntry> tree_entries(const Doc& doc, const Object& root) {
    std::vector<TreeEntry> out;
    // Holds objects by value, because the resolved node a kid was read from is released at the end
    // of its round.
    std::deque<std::pair<Object, std::size_t>> queue;
    std::unordered_set<ObjRef> visited;
    queue.emplace_back(root, 0);
    while (!queue.empty()) {
        auto [node, depth] = std::move(queue.front());
        queue.pop_front();
        if (depth > kMaxTreeDepth) continue;
        // A referenced node is read once, which ends cycles and keeps a kid listed twice from
        // giving its entries twice.
        if (const auto r = node.as_ref())
            if (!visited.insert(*r).second) continue;
        const auto resolved = doc.resolve(node);
        const Dict* d = dict_in(*resolved);
        if (!d) continue;
        if (const Object* names = d->get("Names")) {
            const auto arr_obj = doc.resolve(*names);
            // Keys and values alternate, and the bound `k + 1 < size` ignores an unpaired last
            // element: of 5 elements, pairs 0-1 and 2-3 are read and element 4 is left out.
            if (const Array* arr = arr_obj->as_array())
                for (std::size_t k = 0; k + 1 < arr->size(); k += 2) {
                    const auto key = doc.resolve((*arr)[k]);
                    if (const PdfString* s = key->as_string())
                        out.push_back({s->bytes, (*arr)[k + 1]});
                }
        }
        if (const Object* kids = d->get("Kids")) {
            const auto arr_obj = doc.resolve(*kids);
            if (const Array* arr = arr_obj->as_array())
                for (const Object& kid : *arr)
                    queue.emplace_back(kid, depth + 1);
        }
    }
    return out;
}

// Adds to `names` without clearing it, so one set can gather the names of many objects. References
// found while walking are not followed, since names_in_objects visits the objects one by one; just
// the Dest and D values are resolved.
void referenced_names(const Doc& doc, Names& names, const Object& object) {
    // The object stays alive for the whole walk, so the stack holds pointers into it; a
    // stream's dictionary is walked like a dictionary.
    std::vector<std::pair<const Object*, const Dict*>> stack{{&object, nullptr}};
    auto add_if_name = [&](const Object* v) {
        if (!v) return;
        const auto resolved = doc.resolve(*v);
        if (auto bytes = name_bytes(*resolved)) names.insert(std::move(*bytes));
    };
    while (!stack.empty()) {
        // Copied out before the pop, which would end the life of a reference into the stack. One
        // half of the pair is null: `value` for a stream's dictionary, `dict` for the rest.
        const auto [value, dict] = stack.back();
        stack.pop_back();
        const Dict* d = dict;
        if (value) {
            if (const Array* arr = value->as_array()) {
                for (const Object& e : *arr)
                    stack.emplace_back(&e, nullptr);
                continue;
            }
            if (const Stream* s = value->as_stream()) {
                stack.emplace_back(nullptr, &s->dict);
                continue;
            }
            d = value->as_dict();
        }
        if (!d) continue;
        add_if_name(d->get("Dest"));
        // The action counts wherever the dictionary hangs, not just under A, so a GoTo inside a
        // chain of actions keeps its destination too.
        if (d->name("S") == "GoTo") add_if_name(d->get("D"));
        for (const auto& [key, v] : *d)
            stack.emplace_back(&v, nullptr);
    }
}

// Returns the number of link annotations dropped and of outline items cleared. The known names are
// gathered once, before the first change. An error returns at once, with the changes made up to
// then already stored in `doc`.
CosResult<std::pair<std::uint64_t, std::uint64_t>> remove_invalid(Doc& doc,
                                                                  std::span<const ObjRef> pages) {
    const std::unordered_set<ObjRef> page_set(pages.begin(), pages.end());
    const auto catalog = catalog_of(doc);
    const Names known = catalog ? known_names(doc, catalog->second) : Names{};
    std::uint64_t links = 0, cleared = 0;

    for (const ObjRef page : pages) {
        const auto obj = doc.get(page.num);
        const Dict* d = dict_in(*obj);
        if (!d) continue;
        const Object* annots = d->get("Annots");
        if (!annots) continue;
        const auto arr_obj = doc.resolve(*annots);
        const Array* arr = arr_obj->as_array();
        if (!arr) continue;
        Array kept;
        std::uint64_t gone = 0;
        for (const Object& element : *arr) {
            const auto annot = doc.resolve(element);
            const Dict* a = dict_in(*annot);
            bool drop = false;
            // Three things must hold for a drop: the annotation is a Link, it has a destination in
            // this document, and that destination fails valid. What is kept is the original array
            // element, so references stay references.
            if (a && a->name("Subtype") == "Link")
                if (const auto dest = destination(doc, *a))
                    drop = !valid(*dest, page_set, pages.size(), known);
            if (drop)
                ++gone;
            else
                kept.push_back(element);
        }
        // A page that loses nothing is not stored again and so does not become an edited object.
        if (gone == 0) continue;
        // The shortened array goes directly into the page dictionary even where Annots was a
        // reference; the array object it pointed to is not touched.
        auto stored =
            rewrite(doc, page, [&](Dict& p) { p.set("Annots", Object(std::move(kept))); });
        if (!stored) return std::unexpected(stored.error());
        links += gone;
    }

    if (catalog) {
        const Object* outlines = catalog->second.get("Outlines");
        const auto root_obj = outlines ? doc.resolve(*outlines) : nullptr;
        const Dict* root = root_obj ? dict_in(*root_obj) : nullptr;
        const auto first = root ? root->reference("First") : std::nullopt;
        if (first) {
            std::vector<ObjRef> stack{*first};
            std::unordered_set<ObjRef> visited;
            while (!stack.empty()) {
                const ObjRef item = stack.back();
                stack.pop_back();
                if (!visited.insert(item).second || visited.size() > kMaxOutlineItems) continue;
                const auto obj = doc.get(item.num);
                const Dict* d = dict_in(*obj);
                if (!d) continue;
                // Next goes on the stack before First, so children come off before the following
                // sibling and items are met in reading order. Both are read here, before the item
                // may be rewritten below.
                if (const auto next = d->reference("Next")) stack.push_back(*next);
                if (const auto child = d->reference("First")) stack.push_back(*child);
                const auto dest = destination(doc, *d);
                if (!dest || valid(*dest, page_set, pages.size(), known)) continue;
                // The item keeps its title and its place in the outline, so its children and
                // siblings stay reachable; it just no longer leads anywhere.
                auto stored = rewrite(doc, item, [](Dict& o) {
                    o.remove("Dest");
                    o.remove("A");
                });
                if (!stored) return std::unexpected(stored.error());
                ++cleared;
            }
        }
    }
    return std::make_pair(links, cleared);
}

namespace {

// Below this many objects, threads cost more than the parsing they share.
constexpr std::size_t kParallelFrom = 1024;

// The names every object of the document uses as a destination. Each object is read once, so
// most of the time is parsing: a long file is read on a few threads, each collecting its own
// names.
Names names_in_objects(const Doc& doc) {
    const std::vector<std::uint32_t> nums = doc.object_numbers();
    Names referenced;
    if (nums.size() >= kParallelFrom) {
        namespace cd = quorvant_cos::document;
        const unsigned lanes = cd::read_lanes();
        // One set per lane: a thread writes to its own set only, which is why referenced_names
        // needs no lock.
        std::vector<Names> found(lanes);
        const bool read = cd::read_in_parallel(
            doc, nums, lanes, [&](unsigned lane, std::size_t, const cd::ObjectPtr& object) {
                referenced_names(doc, found[lane], *object);
            });
        // `referenced` is still empty at this point, so when the parallel read fails the partial
        // sets can be dropped and the plain loop starts afresh.
        if (read) {
            for (Names& names : found) referenced.merge(names);
            return referenced;
        }
        // A thread failed part-way: read them all here instead.
    }
    for (const std::uint32_t num : nums) referenced_names(doc, referenced, *doc.get(num));
    return referenced;
}

}  // namespace

// Gathers the names in use first, then trims the tree and after it the catalog's Dests dictionary.
// Returns the number of entries removed from both.
CosResult<std::uint64_t> remove_unreferenced_dests(Doc& doc) {
    const auto root = doc.trailer().reference("Root");
    if (!root) return std::uint64_t{0};
    Dict catalog;
    {
        const auto obj = doc.get(root->num);
        if (const Dict* d = dict_in(*obj)) catalog = *d;
    }
    // The scan covers the listed objects whether or not something still links to them, so it errs
    // towards keeping a destination.
    Names referenced = names_in_objects(doc);
    referenced_names(doc, referenced, Object(catalog));

    std::uint64_t removed = 0;
    if (const auto tree = names_tree(doc, catalog)) {
        std::vector<TreeEntry> entries = tree_entries(doc, *tree);
        const std::size_t before = entries.size();
        std::erase_if(entries, [&](const TreeEntry& e) { return !referenced.contains(e.key); });
        // An untouched tree keeps its nodes. Otherwise the survivors go into one new node: of 5
        // entries with 2 in use, its Names array gets 4 elements and `removed` grows by 3.
        if (entries.size() != before) {
            // Bytes compared as unsigned, a prefix first; equal keys keep their tree order.
            std::stable_sort(
                entries.begin(), entries.end(), [](const TreeEntry& a, const TreeEntry& b) {
                    return std::lexicographical_compare(
                        a.key.begin(), a.key.end(), b.key.begin(), b.key.end(), [](char x, char y) {
                            // Byte 0xE9 is 233 here and sorts after 'z' (122); as a signed char it
                            // would be -23 and sort before it.
                            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
                        });
                });
            Array flat;
            flat.reserve(entries.size() * 2);
            for (TreeEntry& e : entries) {
                flat.push_back(Object::string(std::move(e.key), false));
                flat.push_back(std::move(e.value));
            }
            Dict node;
            node.set("Names", Object(std::move(flat)));
            const ObjRef new_tree = doc.add(Object(std::move(node)));
            const Object* names = catalog.get("Names");
            // The Names dictionary is either an object of its own, which is then rewritten, or
            // sits inside the catalog, which has to be rewritten instead.
            if (const auto names_ref = names ? names->as_ref() : std::nullopt) {
                auto stored =
                    rewrite(doc, *names_ref, [&](Dict& n) { n.set("Dests", Object(new_tree)); });
                if (!stored) return std::unexpected(stored.error());
            } else {
                auto stored = rewrite(doc, *root, [&](Dict& c) {
                    if (Object* n = c.get_mut("Names"))
                        if (Dict* nd = dict_in_mut(*n)) nd->set("Dests", Object(new_tree));
                });
                if (!stored) return std::unexpected(stored.error());
                // The catalog has just been replaced in the document, so the local copy is read
                // again before the Dests step uses it.
                const auto obj = doc.get(root->num);
                if (const Dict* d = dict_in(*obj)) catalog = *d;
            }
            removed += before - entries.size();
        }
    }

    if (const Object* dests = catalog.get("Dests")) {
        const auto resolved = doc.resolve(*dests);
        const Dict* old = dict_in(*resolved);
        Dict kept;
        std::uint64_t gone = 0;
        if (old)
            for (const auto& [key, value] : *old) {
                if (referenced.contains(key))
                    kept.set(key, value);
                else
                    ++gone;
            }
        removed += gone;
        if (gone > 0) {
            if (const auto r = dests->as_ref()) {
                doc.set(r->num, r->generation, Object(std::move(kept)));
            } else {
                // rewrite starts from the catalog as it is stored now, so a tree set under Names a
                // moment ago is kept.
                auto stored =
                    rewrite(doc, *root, [&](Dict& c) { c.set("Dests", Object(std::move(kept))); });
                if (!stored) return std::unexpected(stored.error());
            }
        }
    }
    return removed;
}

} // namespace quorvant_optimize::links
