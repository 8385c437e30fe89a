// Named destinations of a source document, as the copier follows them (ISO 32000-1 §12.3.2.3).

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "import/resolve.hpp"
#include "node.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/import/copy.hpp"

namespace quorvant_organize::import {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;

namespace {

// The value behind `v` when it is a reference, else `v` itself, as a value of its own.
Object resolved_copy(const Doc& doc, const Object& v) { return *detail::resolve(doc, v); }

// The catalog, held; none without a /Root reference to a dictionary (or stream).
struct Catalog {
    // Keeps the catalog object alive; `dict` points into it, so the two must travel together.
    quorvant_cos::document::ObjectPtr held;
    const Dict* dict = nullptr;
};

// A returned Catalog has a non-null `dict`, so callers test only the optional before they use it.
std::optional<Catalog> catalog_of(const Doc& doc) {
    const Object* root = doc.trailer().get("Root");
    const auto root_ref = root ? root->as_ref() : std::nullopt;
    if (!root_ref) return std::nullopt;
    Catalog c{doc.get(root_ref->num), nullptr};
    c.dict = node::dict_of(*c.held);
    if (!c.dict) return std::nullopt;
    return c;
}

// The value stored under `key` in the catalog's /Dests dictionary, resolved one level.
std::optional<Object> legacy_dest(const Doc& doc, const Dict& catalog, std::string_view key) {
    // A missing key here is no failure: the callers go on to the name tree.
    if (const Object* dests = catalog.get("Dests")) {
        const detail::Resolved d = detail::resolve(doc, *dests);
        if (const Dict* dict = node::dict_of(*d))
            if (const Object* found = dict->get(key)) return resolved_copy(doc, *found);
    }
    return std::nullopt;
}

// Walks the tree as name_tree_lookup does, keeping the first value met under each key.
void collect_tree(const Doc& doc, const Object& node, std::uint8_t level, RefSet& visited,
                  std::unordered_map<std::string, Object>& out) {
    // The level bound stops deep nesting of direct nodes, which have no reference that `visited`
    // could remember.
    if (level > kMaxTreeLevel) return;
    // A node reached by reference is walked once in the whole traversal, so a cycle through /Kids
    // ends and a subtree shared by two parents adds nothing the second time.
    if (const auto r = node.as_ref(); r && !visited.insert(*r).second) return;
    const detail::Resolved here = detail::resolve(doc, node);
    const Dict* dict = node::dict_of(*here);
    if (!dict) return;
    if (const Object* names = dict->get("Names")) {
        const detail::Resolved list = detail::resolve(doc, *names);
        if (const Array* pairs = list->as_array()) {
            // Keys and values alternate. Five elements give the pairs at 0 and 2, and the fifth,
            // having no partner, is left out.
            for (std::size_t i = 0; i + 1 < pairs->size(); i += 2) {
                const detail::Resolved k = detail::resolve(doc, (*pairs)[i]);
                // try_emplace leaves an existing key alone, so the first value in walking order
                // wins, as it does in a direct lookup. The value is kept unresolved, and a key
                // that isn't a string drops its pair.
                if (const auto* s = k->as_string()) out.try_emplace(s->bytes, (*pairs)[i + 1]);
            }
        }
    }
    if (const Object* kids = dict->get("Kids")) {
        const detail::Resolved list = detail::resolve(doc, *kids);
        if (const Array* items = list->as_array())
            for (const Object& kid : *items)
                collect_tree(doc, kid, static_cast<std::uint8_t>(level + 1), visited, out);
    }
}

}  // namespace

// Holds the name tree only. The catalog's /Dests dictionary is not in it and is read from the
// document again at each lookup.
struct NamedDestIndex {
    // Key bytes → the value as stored in the tree's /Names array.
    std::unordered_map<std::string, Object> tree;
};

// Walks the whole name tree once so that later lookups need no walk. The result is never null: a
// document without a catalog or a tree gives an empty index. It is a snapshot, so keys added to
// the tree afterwards are not found through it.
std::shared_ptr<const NamedDestIndex> index_named_dests(const Doc& doc) {
    auto index = std::make_shared<NamedDestIndex>();
    const auto catalog = catalog_of(doc);
    if (!catalog) return index;
    if (const Object* names = catalog->dict->get("Names")) {
        const detail::Resolved n = detail::resolve(doc, *names);
        if (const Dict* dict = node::dict_of(*n))
            if (const Object* tree = dict->get("Dests")) {
                RefSet visited;
                collect_tree(doc, *tree, 0, visited, index->tree);
            }
    }
    return index;
}

// Gives the answer of the overload without an index, as long as the tree has not changed since the
// index was built: /Dests is asked first, then the tree, where both keep the first match. `doc`
// must be the document the index was built from, since stored references are resolved against it.
std::optional<Object> named_dest(const Doc& doc, const NamedDestIndex& index,
                                 std::string_view name) {
    const auto catalog = catalog_of(doc);
    if (!catalog) return std::nullopt;
    if (auto found = legacy_dest(doc, *catalog->dict, name)) return found;
    // The map is keyed by std::string with the default hash, so the view has to be turned into a
    // string for the search.
    const auto it = index.tree.find(std::string(name));
    if (it == index.tree.end()) return std::nullopt;
    // The index holds the value as it stood in the tree, so its reference is followed only here,
    // for the one name asked for.
    return resolved_copy(doc, it->second);
}

// Walks the tree anew for each call and stops at the first match. For many names in one document,
// an index built once saves the repeated walks.
std::optional<Object> named_dest(const Doc& doc, std::string_view name) {
    const auto catalog_found = catalog_of(doc);
    if (!catalog_found) return std::nullopt;
    const Dict* catalog = catalog_found->dict;
    // The older /Dests dictionary first (PDF 1.1), then the name tree (PDF 1.2).
    if (const Object* dests = catalog->get("Dests")) {
        const detail::Resolved d = detail::resolve(doc, *dests);
        if (const Dict* dict = node::dict_of(*d))
            if (const Object* found = dict->get(name)) return resolved_copy(doc, *found);
    }
    if (const Object* names = catalog->get("Names")) {
        const detail::Resolved n = detail::resolve(doc, *names);
        if (const Dict* dict = node::dict_of(*n))
            if (const Object* tree = dict->get("Dests")) {
                // Each lookup starts with an empty set; nodes left over from an earlier one would
                // be passed over as already seen.
                RefSet visited;
                return name_tree_lookup(doc, *tree, name, 0, visited);
            }
    }
    return std::nullopt;
}

// Depth-first search that looks at a node's own /Names before its /Kids, in array order. It
// compares every key and uses neither the sort order nor /Limits, so a tree with unsorted keys or
// wrong limits still gives its entries.
std::optional<Object> name_tree_lookup(const Doc& doc, const Object& node, std::string_view key,
                                       std::uint8_t level, RefSet& visited) {
    if (level > kMaxTreeLevel) return std::nullopt;
    // A node already seen reports no match. That loses nothing, because the search would have
    // ended at its first visit had the key been there.
    if (const auto r = node.as_ref(); r && !visited.insert(*r).second) return std::nullopt;
    const detail::Resolved here = detail::resolve(doc, node);
    const Dict* dict = node::dict_of(*here);
    if (!dict) return std::nullopt;
    if (const Object* names = dict->get("Names")) {
        const detail::Resolved list = detail::resolve(doc, *names);
        if (const Array* pairs = list->as_array()) {
            // An unpaired last element is ignored.
            for (std::size_t i = 0; i + 1 < pairs->size(); i += 2) {
                const detail::Resolved k = detail::resolve(doc, (*pairs)[i]);
                const auto* s = k->as_string();
                // Keys are compared byte by byte with no text decoding, so the same name in two
                // encodings counts as two keys.
                if (s && s->bytes == key) return resolved_copy(doc, (*pairs)[i + 1]);
            }
        }
    }
    if (const Object* kids = dict->get("Kids")) {
        const detail::Resolved list = detail::resolve(doc, *kids);
        if (const Array* items = list->as_array())
            for (const Object& kid : *items)
                if (auto found = name_tree_lookup(doc, kid, key, static_cast<std::uint8_t>(level + 1),
                                                   visited))
                    return found;
    }
    return std::nullopt;
}

// Appends the pairs of the whole tree to `out` in walking order. Unlike collect_tree it keeps
// repeated keys, so a caller that needs unique names must deal with duplicates itself. `out` is
// not cleared first.
void name_tree_entries(const Doc& doc, const Object& node, std::uint8_t level, RefSet& visited,
                       NameEntries& out) {
    if (level > kMaxTreeLevel) return;
    if (const auto r = node.as_ref(); r && !visited.insert(*r).second) return;
    const detail::Resolved here = detail::resolve(doc, node);
    const Dict* dict = node::dict_of(*here);
    if (!dict) return;
    if (const Object* names = dict->get("Names")) {
        const detail::Resolved list = detail::resolve(doc, *names);
        if (const Array* pairs = list->as_array()) {
            for (std::size_t i = 0; i + 1 < pairs->size(); i += 2) {
                const detail::Resolved k = detail::resolve(doc, (*pairs)[i]);
                // The key is copied out as raw bytes and the value as stored, so a reference in
                // the list is still a reference and belongs to `doc`.
                if (const auto* s = k->as_string()) out.emplace_back(s->bytes, (*pairs)[i + 1]);
            }
        }
    }
    if (const Object* kids = dict->get("Kids")) {
        const detail::Resolved list = detail::resolve(doc, *kids);
        if (const Array* items = list->as_array())
            for (const Object& kid : *items)
                name_tree_entries(doc, kid, static_cast<std::uint8_t>(level + 1), visited, out);
    }
}

}  // namespace quorvant_organize::import
