// Writing the page tree: the flat rebuild every reordering ends with, and the recovery of a
// tree that lists no page from the Page objects of the file.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <tuple>
#include <utility>

#include "node.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/pages.hpp"

namespace quorvant_organize::pages {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::document::ObjectPtr;

namespace {

// The catalog's reference and a copy of its dictionary's owner object.
Result<ObjRef> catalog_ref(const Doc& doc) {
    const Object* root = doc.trailer().get("Root");
    auto ref = root ? root->as_ref() : std::nullopt;
    if (!ref) return std::unexpected(OrganizeError::no_page_tree());
    return *ref;
}

// Stores `copy` as the object `ref` unless it equals what is stored: an unchanged object in
// the copy's change map would be written again by every save and copied into every undo step.
void store_if_changed(Doc& doc, ObjRef ref, const ObjectPtr& current, Object copy) {
    if (copy == *current) return;
    doc.set(ref.num, ref.generation, std::move(copy));
}

// Where an object sits in the file, for ordering recovered pages: (offset, index inside its
// object stream). Objects without a place in the file sort last.
std::pair<std::uint64_t, std::uint64_t> file_position(const Doc& doc, std::uint32_t num) {
    constexpr auto kNone = std::numeric_limits<std::uint64_t>::max();
    const auto bytes = doc.file_bytes();
    auto entry = doc.xref().lookup(num, bytes);
    if (!entry) return {kNone, 0};
    if (const auto* used = entry->in_use()) return {used->offset, 0};
    if (const auto* packed = entry->compressed()) {
        auto holder = doc.xref().lookup(packed->stream, bytes);
        const auto* direct = holder ? holder->in_use() : nullptr;
        return {direct ? direct->offset : kNone, packed->index};
    }
    return {kNone, 0};
}

}  // namespace

Result<void> rebuild(Doc& doc, std::span<const PageEntry> list) {
    auto found = pages_root(doc);
    if (!found) return std::unexpected(found.error());
    ObjRef root = *found;

    // A catalog whose Pages names a page directly: that page cannot also be the node holding
    // the pages, or it would list itself and the document would lose every page.
    const bool root_is_page =
        std::any_of(list.begin(), list.end(), [&](const PageEntry& e) { return e.page == root; });
    if (root_is_page) {
        auto catalog = catalog_ref(doc);
        if (!catalog) return std::unexpected(catalog.error());
        ObjRef fresh = doc.add(Object(Dict{}));
        auto pointed = doc.update_dict(catalog->num, catalog->generation,
                                       [&](Dict& d) { d.set("Pages", Object(fresh)); });
        if (!pointed) return std::unexpected(OrganizeError::cos(pointed.error().message()));
        root = fresh;
    }

    for (const PageEntry& e : list) {
        ObjectPtr current = doc.get(e.page.num);
        Object copy = *current;
        Dict* page = node::dict_of(copy);
        if (!page) return std::unexpected(node::not_dictionary(e.page));
        for (std::string_view key : node::kInherited) {
            if (page->get(key)) continue;
            if (const Object* value = e.inherited.get(key)) page->set(key, *value);
        }
        page->set("Parent", Object(root));
        store_if_changed(doc, e.page, current, std::move(copy));
    }

    ObjectPtr current = doc.get(root.num);
    Object copy = *current;
    Dict* node = node::dict_of(copy);
    if (!node) return std::unexpected(node::not_dictionary(root));
    Array kids;
    kids.reserve(list.size());
    for (const PageEntry& e : list) kids.emplace_back(e.page);
    node->set("Type", Object::name("Pages"));
    node->set("Kids", Object(std::move(kids)));
    node->set("Count", Object::integer(static_cast<std::int64_t>(list.size())));
    for (std::string_view key : node::kInherited) node->remove(key);
    node->remove("Parent");
    store_if_changed(doc, root, current, std::move(copy));
    return {};
}

Result<std::uint64_t> recover_page_tree(Doc& doc) {
    if (auto listed = walk(doc); listed && !listed->empty()) return 0;
    auto catalog = catalog_ref(doc);
    if (!catalog) return std::unexpected(catalog.error());

    struct Found {
        std::uint64_t offset;
        std::uint64_t index;
        ObjRef ref;
    };
    std::vector<Found> found;
    for (std::uint32_t num : doc.object_numbers()) {
        ObjectPtr object = doc.get(num);
        const Dict* d = node::dict_of(*object);
        if (!d || d->name("Type") != "Page") continue;
        auto [offset, index] = file_position(doc, num);
        found.push_back({offset, index, ObjRef{num, doc.generation(num)}});
    }
    if (found.empty()) {
        // A root that counts pages but lists none reads, as other readers show it, as one
        // blank page: made new under a fresh root, the damaged node itself left as it was.
        const ObjectPtr cat = doc.get(catalog->num);
        const Dict* cd = node::dict_of(*cat);
        const auto root_ref = cd ? cd->reference("Pages") : std::nullopt;
        const ObjectPtr root_obj = root_ref ? doc.get(root_ref->num) : nullptr;
        const Dict* rd = root_obj ? node::dict_of(*root_obj) : nullptr;
        const auto count = rd ? rd->integer("Count") : std::nullopt;
        if (!rd || rd->get("Kids") || !count || *count < 1) return 0;
        Array box{Object::integer(0), Object::integer(0), Object::integer(612),
                  Object::integer(792)};
        if (const Object* mb = rd->get("MediaBox")) {
            const auto* a = mb->as_array();
            if (a && a->size() == 4 &&
                std::all_of(a->begin(), a->end(), [](const Object& o) { return o.as_f64().has_value(); }))
                box = *a;
        }
        Dict page;
        page.set("Type", Object::name("Page"));
        page.set("MediaBox", Object(std::move(box)));
        found.push_back({std::numeric_limits<std::uint64_t>::max(), 0, doc.add(Object(std::move(page)))});
    }
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return std::tie(a.offset, a.index, a.ref) < std::tie(b.offset, b.index, b.ref);
    });

    ObjRef root = doc.add(Object(Dict{}));
    auto pointed = doc.update_dict(catalog->num, catalog->generation,
                                   [&](Dict& d) { d.set("Pages", Object(root)); });
    if (!pointed) return std::unexpected(OrganizeError::cos(pointed.error().message()));

    std::vector<PageEntry> entries;
    entries.reserve(found.size());
    for (const Found& f : found) entries.push_back({f.ref, {}});
    if (auto rebuilt = rebuild(doc, entries); !rebuilt) return std::unexpected(rebuilt.error());
    return entries.size();
}

}  // namespace quorvant_organize::pages
