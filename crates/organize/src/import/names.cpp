// Named destinations of a source document, as the copier follows them (ISO 32000-1 §12.3.2.3).

#include <string_view>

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

}  // namespace

std::optional<Object> named_dest(const Doc& doc, std::string_view name) {
    const Object* root = doc.trailer().get("Root");
    const auto root_ref = root ? root->as_ref() : std::nullopt;
    if (!root_ref) return std::nullopt;
    const auto catalog_obj = doc.get(root_ref->num);
    const Dict* catalog = node::dict_of(*catalog_obj);
    if (!catalog) return std::nullopt;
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
                RefSet visited;
                return name_tree_lookup(doc, *tree, name, 0, visited);
            }
    }
    return std::nullopt;
}

std::optional<Object> name_tree_lookup(const Doc& doc, const Object& node, std::string_view key,
                                       std::uint8_t level, RefSet& visited) {
    if (level > kMaxTreeLevel) return std::nullopt;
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

}  // namespace quorvant_organize::import
