// Deleting pages with everything that points at them. Damaged structures (missing objects,
// values of the wrong type, direct annotation dictionaries, cycles in name trees and outlines)
// are skipped; every chain is walked with a visited set, never by recursion.

#include "quorvant_organize/deletion.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "node.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/outline.hpp"
#include "shape.hpp"

namespace quorvant_organize::pages {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::document::ObjectPtr;

namespace {

using Removed = std::span<const ObjRef>;
using RefSet = std::unordered_set<ObjRef>;

// The removed pages, looked up by reference.
using RemovedSet = std::unordered_set<ObjRef>;

// The names of named destinations dropped because they went to a removed page.
using DroppedNames = std::unordered_set<std::string>;

std::optional<ObjRef> catalog_ref(const Doc& doc) {
    const Object* root = doc.trailer().get("Root");
    return root ? root->as_ref() : std::nullopt;
}

// The dictionary of the object a reference names, through `holder` (which keeps it alive).
const Dict* referenced_dict(const Doc& doc, const Object& value, ObjectPtr& holder) {
    auto ref = value.as_ref();
    if (!ref) return nullptr;
    holder = doc.get(ref->num);
    return node::dict_of(*holder);
}

// Whether a destination's page is one of the removed pages, by `is_removed`.
template <class IsRemoved>
bool goes_to_page(const Doc& doc, const Object& value, IsRemoved&& is_removed) {
    ObjectPtr resolved = doc.resolve(value);
    if (const Dict* d = node::dict_of(*resolved)) {
        const Object* inner = d->get("D");
        if (!inner) return false;
        resolved = doc.resolve(*inner);
    }
    const Array* dest = resolved->as_array();
    if (!dest || dest->empty()) return false;
    auto page = dest->front().as_ref();
    return page && is_removed(*page);
}

bool goes_to_set(const Doc& doc, const Object& value, const RemovedSet& removed) {
    return goes_to_page(doc, value, [&](ObjRef r) { return removed.contains(r); });
}

// Whether a destination entry goes to a removed page: a name or string by one of the dropped
// names, anything else by `goes_to`. A missing entry goes nowhere.
bool dest_goes(const Doc& doc, const Object* entry, const RemovedSet& removed,
               const DroppedNames& dropped) {
    if (!entry) return false;
    ObjectPtr value = doc.resolve(*entry);
    if (const auto* s = value->as_string()) return dropped.contains(s->bytes);
    if (auto name = value->as_name()) return dropped.contains(std::string(*name));
    return goes_to_set(doc, *value, removed);
}

// Stores `copy` as object `ref`.
void store(Doc& doc, ObjRef ref, Object copy) { doc.set(ref.num, ref.generation, std::move(copy)); }

// ---- widgets ----

// Every reference in `array` that is not in `gone`, in order; whether any was left out.
std::pair<Array, bool> without(const Array& array, const RefSet& gone) {
    Array kept;
    kept.reserve(array.size());
    bool changed = false;
    for (const Object& o : array) {
        auto ref = o.as_ref();
        if (ref && gone.contains(*ref)) {
            changed = true;
            continue;
        }
        kept.push_back(o);
    }
    return {std::move(kept), changed};
}

// Takes the listed widgets and fields out of the form: each leaves its parent's Kids, or the
// AcroForm's Fields when it has no parent; a parent left without kids leaves in turn. Widgets
// are taken round by round, all those of one parent at once, so a field with many widgets on
// the deleted pages costs one pass over its kids per round instead of one per widget.
void drop_widgets(Doc& doc, Removed removed) {
    std::vector<ObjRef> pending;
    for (ObjRef page : removed) {
        ObjectPtr object = doc.get(page.num);
        const Dict* d = node::dict_of(*object);
        const Object* annots = d ? d->get("Annots") : nullptr;
        if (!annots) continue;
        ObjectPtr list = doc.resolve(*annots);
        const Array* items = list->as_array();
        if (!items) continue;
        for (const Object& item : *items) {
            ObjectPtr held;
            const Dict* annot = referenced_dict(doc, item, held);
            if (annot && annot->name("Subtype") == "Widget") pending.push_back(*item.as_ref());
        }
    }

    while (!pending.empty()) {
        // Group this round by the object holding each: a parent field, or the form itself.
        std::map<ObjRef, RefSet> by_parent;
        RefSet from_form;
        for (ObjRef w : pending) {
            ObjectPtr object = doc.get(w.num);
            const Dict* d = node::dict_of(*object);
            const Object* parent = d ? d->get("Parent") : nullptr;
            ObjectPtr parent_object;
            if (parent && referenced_dict(doc, *parent, parent_object)) {
                by_parent[*parent->as_ref()].insert(w);
            } else {
                from_form.insert(w);
            }
        }
        pending.clear();

        for (const auto& [parent, gone] : by_parent) {
            ObjectPtr current = doc.get(parent.num);
            Object copy = *current;
            Dict* field = node::dict_of(copy);
            const Object* kids_entry = field ? field->get("Kids") : nullptr;
            if (!kids_entry) continue;
            ObjectPtr kids = doc.resolve(*kids_entry);
            const Array* kid_list = kids->as_array();
            if (!kid_list) continue;
            auto [kept, changed] = without(*kid_list, gone);
            if (!changed) continue;
            if (kept.empty()) pending.push_back(parent);
            field->set("Kids", Object(std::move(kept)));
            store(doc, parent, std::move(copy));
        }

        if (from_form.empty()) continue;
        auto catalog = catalog_ref(doc);
        if (!catalog) continue;
        ObjectPtr cat_object = doc.get(catalog->num);
        const Dict* cat = node::dict_of(*cat_object);
        const Object* form = cat ? cat->get("AcroForm") : nullptr;
        if (!form) continue;
        // The form dictionary as stored (direct in the catalog, or an object of its own).
        ObjRef form_holder = *catalog;
        ObjectPtr form_object = cat_object;
        if (auto ref = form->as_ref()) {
            form_holder = *ref;
            form_object = doc.get(ref->num);
        } else if (!form->as_dict()) {
            continue;
        }
        Object copy = *form_object;
        Dict* fd = node::dict_of(copy);
        if (fd && !form->as_ref()) {
            Object* direct = fd->get_mut("AcroForm");
            fd = direct ? direct->as_dict_mut() : nullptr;
        }
        if (!fd) continue;
        const Object* fields_entry = fd->get("Fields");
        if (!fields_entry) continue;
        ObjectPtr fields = doc.resolve(*fields_entry);
        const Array* field_list = fields->as_array();
        if (!field_list) continue;
        auto [kept, changed] = without(*field_list, from_form);
        if (!changed) continue;
        fd->set("Fields", Object(std::move(kept)));
        store(doc, form_holder, std::move(copy));
    }
}

// ---- named destinations ----

// Removes the entries of a Dests dictionary that go to a removed page; their keys join
// `dropped`. Whether any was removed.
bool prune_legacy(const Doc& doc, Dict& dests, const RemovedSet& removed,
                  DroppedNames& dropped) {
    std::vector<std::string> gone;
    for (const auto& [key, value] : dests)
        if (goes_to_set(doc, value, removed)) gone.push_back(key);
    for (const auto& key : gone) {
        dests.remove(key);
        dropped.insert(key);
    }
    return !gone.empty();
}

// Drops the (name, destination) pairs of one name-tree node that go to a removed page, and
// queues the node's kids, first kid on top. Whether its Names changed.
bool prune_tree_node(const Doc& doc, Dict& node_dict, const RemovedSet& removed,
                     DroppedNames& dropped, std::vector<ObjRef>& to_visit) {
    bool changed = false;
    if (const Object* names_entry = node_dict.get("Names")) {
        ObjectPtr names = doc.resolve(*names_entry);
        if (const Array* pairs = names->as_array()) {
            Array kept;
            kept.reserve(pairs->size());
            std::size_t i = 0;
            for (; i + 1 < pairs->size(); i += 2) {
                if (goes_to_set(doc, (*pairs)[i + 1], removed)) {
                    ObjectPtr name = doc.resolve((*pairs)[i]);
                    if (const auto* s = name->as_string()) dropped.insert(s->bytes);
                    changed = true;
                    continue;
                }
                kept.push_back((*pairs)[i]);
                kept.push_back((*pairs)[i + 1]);
            }
            if (i < pairs->size()) kept.push_back((*pairs)[i]);
            if (changed) node_dict.set("Names", Object(std::move(kept)));
        }
    }
    if (const Object* kids_entry = node_dict.get("Kids")) {
        ObjectPtr kids = doc.resolve(*kids_entry);
        if (const Array* list = kids->as_array())
            for (auto it = list->rbegin(); it != list->rend(); ++it)
                if (auto ref = it->as_ref()) to_visit.push_back(*ref);
    }
    return changed;
}

// Prunes the Dests name tree held by `slot` (the Names dictionary's Dests value). Nodes that
// are objects are stored changed in place; a direct root comes back changed for the caller to
// store.
std::optional<Dict> prune_tree_slot(Doc& doc, const Object* slot, const RemovedSet& removed,
                                    DroppedNames& dropped) {
    if (!slot) return std::nullopt;
    std::optional<Dict> replacement;
    std::vector<ObjRef> to_visit;
    if (const Dict* direct = slot->as_dict()) {
        Dict copy = *direct;
        if (prune_tree_node(doc, copy, removed, dropped, to_visit)) replacement = std::move(copy);
    } else if (auto ref = slot->as_ref()) {
        to_visit.push_back(*ref);
    }
    RefSet visited;
    while (!to_visit.empty()) {
        ObjRef ref = to_visit.back();
        to_visit.pop_back();
        if (!visited.insert(ref).second) continue;
        ObjectPtr current = doc.get(ref.num);
        Object copy = *current;
        Dict* d = node::dict_of(copy);
        if (!d) continue;
        if (prune_tree_node(doc, *d, removed, dropped, to_visit)) store(doc, ref, std::move(copy));
    }
    return replacement;
}

Result<void> drop_named_destinations(Doc& doc, ObjRef catalog, DroppedNames& dropped,
                                     const RemovedSet& removed) {
    // The catalog's Dests dictionary (PDF 1.1), direct or an object of its own.
    {
        ObjectPtr cat_object = doc.get(catalog.num);
        const Dict* cat = node::dict_of(*cat_object);
        const Object* dests = cat ? cat->get("Dests") : nullptr;
        if (dests && dests->as_dict()) {
            Dict copy = *dests->as_dict();
            if (prune_legacy(doc, copy, removed, dropped)) {
                auto stored = doc.update_dict(catalog.num, catalog.generation,
                                              [&](Dict& d) { d.set("Dests", Object(copy)); });
                if (!stored) return std::unexpected(OrganizeError::cos(stored.error().message()));
            }
        } else if (auto ref = dests ? dests->as_ref() : std::nullopt) {
            ObjectPtr current = doc.get(ref->num);
            Object copy = *current;
            if (Dict* d = node::dict_of(copy); d && prune_legacy(doc, *d, removed, dropped))
                store(doc, *ref, std::move(copy));
        }
    }
    // The Dests name tree of the catalog's Names dictionary.
    ObjectPtr cat_object = doc.get(catalog.num);
    const Dict* cat = node::dict_of(*cat_object);
    const Object* names = cat ? cat->get("Names") : nullptr;
    if (!names) return {};
    if (const Dict* direct = names->as_dict()) {
        Dict copy = *direct;
        auto root = prune_tree_slot(doc, copy.get("Dests"), removed, dropped);
        if (root) {
            copy.set("Dests", Object(std::move(*root)));
            auto stored = doc.update_dict(catalog.num, catalog.generation,
                                          [&](Dict& d) { d.set("Names", Object(copy)); });
            if (!stored) return std::unexpected(OrganizeError::cos(stored.error().message()));
        }
    } else if (auto ref = names->as_ref()) {
        ObjectPtr holder;
        const Dict* d = referenced_dict(doc, *names, holder);
        if (!d) return {};
        auto root = prune_tree_slot(doc, d->get("Dests"), removed, dropped);
        if (root) {
            auto stored = doc.update_dict(ref->num, ref->generation, [&](Dict& nd) {
                nd.set("Dests", Object(std::move(*root)));
            });
            if (!stored) return std::unexpected(OrganizeError::cos(stored.error().message()));
        }
    }
    return {};
}

}  // namespace

bool goes_to(const Doc& doc, const Object& value, Removed removed) {
    return goes_to_page(doc, value, [&](ObjRef r) {
        return std::find(removed.begin(), removed.end(), r) != removed.end();
    });
}

std::optional<std::vector<labels::LabelRange>> shift_label_ranges(
    const std::vector<labels::LabelRange>& ranges, std::span<const std::uint64_t> deleted) {
    std::vector<labels::LabelRange> out;
    out.reserve(ranges.size());
    for (const auto& range : ranges) {
        const auto before = static_cast<std::uint64_t>(
            std::lower_bound(deleted.begin(), deleted.end(), range.start) - deleted.begin());
        labels::LabelRange moved = range;
        moved.start = range.start - before;
        if (!out.empty() && out.back().start == moved.start) {
            out.back() = std::move(moved);
        } else {
            out.push_back(std::move(moved));
        }
    }
    if (out == ranges) return std::nullopt;
    return out;
}

Result<void> drop_destinations_to(Doc& doc, Removed removed_list,
                                  std::span<const PageEntry> kept) {
    const RemovedSet removed(removed_list.begin(), removed_list.end());
    DroppedNames dropped;
    auto catalog = catalog_ref(doc);
    const bool has_catalog = catalog && node::dict_of(*doc.get(catalog->num));
    if (has_catalog) {
        if (auto named = drop_named_destinations(doc, *catalog, dropped, removed); !named)
            return std::unexpected(named.error());
    }

    // Bookmarks at every level, then the links on the pages that stay.
    std::vector<ObjRef> candidates;
    if (auto root = outline::outline_root(doc)) {
        outline::RefSet visited{*root};
        std::vector<ObjRef> parents{*root};
        while (!parents.empty()) {
            ObjRef parent = parents.back();
            parents.pop_back();
            for (ObjRef child : outline::children_of(doc, parent, visited)) {
                candidates.push_back(child);
                parents.push_back(child);
            }
        }
    }
    for (const PageEntry& entry : kept) {
        ObjectPtr page = doc.get(entry.page.num);
        const Dict* d = node::dict_of(*page);
        const Object* annots = d ? d->get("Annots") : nullptr;
        if (!annots) continue;
        ObjectPtr list = doc.resolve(*annots);
        const Array* items = list->as_array();
        if (!items) continue;
        for (const Object& item : *items) {
            ObjectPtr held;
            const Dict* annot = referenced_dict(doc, item, held);
            if (annot && annot->name("Subtype") == "Link") candidates.push_back(*item.as_ref());
        }
    }

    std::vector<std::pair<ObjRef, std::string_view>> removals;
    for (ObjRef c : candidates) {
        ObjectPtr object = doc.get(c.num);
        const Dict* d = node::dict_of(*object);
        if (!d) continue;
        if (dest_goes(doc, d->get("Dest"), removed, dropped)) removals.emplace_back(c, "Dest");
        if (const Object* action_entry = d->get("A")) {
            ObjectPtr action = doc.resolve(*action_entry);
            const Dict* a = node::dict_of(*action);
            if (a && a->name("S") == "GoTo" && dest_goes(doc, a->get("D"), removed, dropped))
                removals.emplace_back(c, "A");
        }
    }
    if (has_catalog) {
        ObjectPtr cat_object = doc.get(catalog->num);
        const Object* open = node::dict_of(*cat_object)->get("OpenAction");
        if (open) {
            ObjectPtr value = doc.resolve(*open);
            bool goes;
            if (const Dict* a = node::dict_of(*value)) {
                goes = a->name("S") == "GoTo" && dest_goes(doc, a->get("D"), removed, dropped);
            } else {
                goes = dest_goes(doc, value.get(), removed, dropped);
            }
            if (goes) removals.emplace_back(*catalog, "OpenAction");
        }
    }

    for (const auto& [ref, key] : removals) {
        auto changed = doc.update_dict(ref.num, ref.generation, [&](Dict& d) { d.remove(key); });
        if (!changed) return std::unexpected(OrganizeError::cos(changed.error().message()));
    }
    return {};
}

Result<void> delete_pages(Doc& doc, const std::vector<std::uint64_t>& list) {
    shape::Tree tree;
    auto entries = shape::walk_shaped(doc, tree);
    if (!entries) return std::unexpected(entries.error());
    if (auto checked = check_indices(list, entries->size()); !checked)
        return std::unexpected(checked.error());
    const auto deleted = node::sorted_unique(list);
    std::vector<PageEntry> kept;
    std::vector<ObjRef> removed;
    kept.reserve(entries->size() - deleted.size());
    removed.reserve(deleted.size());
    auto next = deleted.begin();
    for (std::size_t i = 0; i < entries->size(); ++i) {
        if (next != deleted.end() && *next == i) {
            removed.push_back((*entries)[i].page);
            ++next;
        } else {
            kept.push_back((*entries)[i]);  // the walk stays whole for the tree write
        }
    }
    if (kept.empty()) return std::unexpected(OrganizeError{OrganizeError::Kind::LastPage, {}});

    // A tree read whole loses the pages from the nodes that list them; a damaged one is
    // rebuilt flat from what stays.
    if (tree.regular) {
        if (!deleted.empty()) {
            for (auto i : deleted) shape::remove_page(tree, i);
            if (auto written = shape::write(doc, tree, *entries); !written)
                return std::unexpected(written.error());
        }
    } else if (auto rebuilt = rebuild(doc, kept); !rebuilt) {
        return std::unexpected(rebuilt.error());
    }

    // A label tree that cannot be read is left as it is; one that cannot be written ends here.
    if (auto ranges = labels::checked_ranges(doc)) {
        if (auto shifted = shift_label_ranges(*ranges, deleted)) {
            if (auto written = labels::set_page_label_ranges(doc, *shifted); !written)
                return std::unexpected(written.error());
        }
    }

    drop_widgets(doc, removed);
    if (auto dropped = drop_destinations_to(doc, removed, kept); !dropped)
        return std::unexpected(dropped.error());

    // A page object listed twice under different generations stays while one listing is kept.
    std::unordered_set<std::uint32_t> kept_numbers;
    for (const PageEntry& e : kept) kept_numbers.insert(e.page.num);
    for (ObjRef page : removed)
        if (!kept_numbers.contains(page.num)) doc.free(page.num, page.generation);
    return {};
}

}  // namespace quorvant_organize::pages
