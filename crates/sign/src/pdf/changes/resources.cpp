// The signed revision's objects that two rules need a walk to find: the resources of the
// signed pages, and the document security store with the updates of it that only grew.

#include "quorvant_sign/pdf/changes.hpp"

#include <algorithm>
#include <array>

namespace quorvant_sign::pdf::changes {

namespace {

// Upper bound on the climb from a page through /Parent in signed_page_resources. The page itself
// counts as the first node, so at most 63 ancestors are looked at.
constexpr std::size_t kMaxPageNodes = 64;
// The check is depth > 32, so values at depths 0 to 32 are examined and a value at 33 is dropped.
constexpr std::uint8_t kMaxResourceDepth = 32;
// Checked on entry to reach, so once the map holds this many references that walk adds no more of
// them.
constexpr std::size_t kMaxResourceEntries = 50'000;
// Counts values taken off the pending stack in dss_walk, not references found. What is still
// pending at the cap is not reported.
constexpr std::size_t kMaxStoreItems = 100'000;
// Arrays that don't consist purely of references are compared pair by pair, so the cost is the
// product of the two sizes. Above this length only_grew answers false instead of comparing.
constexpr std::size_t kMaxComparedElements = 10'000;
// Differing dictionary values are followed at depths 0 to 3. A difference met at depth 4 counts as
// a change that is not growth.
constexpr std::uint8_t kMaxGrowthDepth = 3;

// The result points into the object passed in, so the caller must keep that object alive while
// using it.
const Dict* resource_dict_of(const Object& o) {
    if (const auto* d = o.as_dict()) return d;
    if (const auto* s = o.as_stream()) return &s->dict;
    return nullptr;
}

template <std::size_t N>
bool keys_only(const Dict& d, const std::array<std::string_view, N>& allowed) {
    // An empty dictionary passes; a single key outside the list fails the whole dictionary.
    return std::ranges::all_of(d, [&](const Dict::Entry& e) {
        return std::ranges::find(allowed, std::string_view(e.first)) != allowed.end();
    });
}

// Judges the shape of an object for the role it was reached in, not whether its evidence is valid.
// kept_security_store drops an object that fails here before looking at its history.
bool well_formed(const Doc& doc, const Object& obj, DssRole role) {
    switch (role) {
    case DssRole::Store: {
        const Dict* d = obj.as_dict();
        return d && keys_only(*d, std::array<std::string_view, 5>{"VRI", "Certs", "OCSPs",
                                                                  "CRLs", "Type"});
    }
    case DssRole::List: {
        const auto* a = obj.as_array();
        // A list may hold nothing but references to streams, so a direct element or a reference to
        // another kind fails it. An empty array passes.
        return a && std::ranges::all_of(*a, [&](const Object& e) {
                   return e.as_ref() && doc.resolve(e)->as_stream() != nullptr;
               });
    }
    case DssRole::Vri: {
        const Dict* d = obj.as_dict();
        // The keys are not restricted here. The values may be direct or referenced, as long as
        // each resolves to a dictionary.
        return d && std::ranges::all_of(*d, [&](const Dict::Entry& e) {
                   return doc.resolve(e.second)->as_dict() != nullptr;
               });
    }
    case DssRole::VriEntry: {
        const Dict* d = obj.as_dict();
        return d && keys_only(*d, std::array<std::string_view, 6>{"TS", "TU", "CRL", "Cert",
                                                                  "OCSP", "Type"});
    }
    case DssRole::Item:
        // Evidence is never taken as an update: new streams are simply new objects.
        return false;
    }
    return false;
}

// Enters a /Resources or category value as a container (a role already given stays) and gives
// it resolved.
std::shared_ptr<const Object> container(const Doc& doc, const Object& value, ResourceMap& map) {
    if (const auto r = value.as_ref()) map.try_emplace(*r, ResourceRole::Container);
    return doc.resolve(value);
}

void walk_children(const Doc& doc, const Object& value, std::uint8_t depth, const RefSet& stop,
                   ResourceMap& map) {
    // Going into an array or dictionary costs one level. Following a reference costs none by
    // itself, because reach passes its own depth on unchanged.
    const auto next = static_cast<std::uint8_t>(depth + 1);
    if (const auto* a = value.as_array()) {
        for (const Object& e : *a) reach(doc, e, next, stop, map);
    } else if (const Dict* d = resource_dict_of(value)) {
        // For a stream this walks its dictionary, so what a form XObject names in its own
        // /Resources is reached as well.
        for (const auto& e : *d) reach(doc, e.second, next, stop, map);
    }
}

} // namespace

// Finds the nearest /Resources at or above the page and fills the map from it. With /Resources 5 0
// R holding /Font 6 0 R, which holds /F1 7 0 R, objects 5 and 6 become Container and 7 becomes
// Reached.
void signed_page_resources(const Doc& signed_revision, ObjRef page, const RefSet& stop,
                           ResourceMap& map) {
    const Object* found = nullptr;
    // Owns the node that found points into. It has to live as long as found is used, which is why
    // it is declared outside the loop.
    std::shared_ptr<const Object> holder;
    RefSet visited;
    ObjRef node = page;
    for (std::size_t i = 0; i < kMaxPageNodes && !found; ++i) {
        // A node seen twice means the /Parent chain is a cycle, so no resources can be found by
        // climbing further.
        if (!visited.insert(node).second) return;
        holder = signed_revision.get(node.num);
        const Dict* d = resource_dict_of(*holder);
        if (!d) return;
        if ((found = d->get("Resources"))) break;
        const auto parent = d->reference("Parent");
        if (!parent) return;
        node = *parent;
    }
    if (!found) return;
    const auto resources = container(signed_revision, *found, map);
    const Dict* res = resource_dict_of(*resources);
    if (!res) return;
    for (std::string_view category :
         {"Font", "XObject", "ExtGState", "ColorSpace", "Pattern", "Shading", "Properties"}) {
        const Object* value = res->get(category);
        if (!value) continue;
        const auto resolved = container(signed_revision, *value, map);
        // Entries of a category start at depth 0. A category value that is neither a dictionary
        // nor a stream contributes no entries.
        if (const Dict* d = resource_dict_of(*resolved))
            for (const auto& e : *d) reach(signed_revision, e.second, 0, stop, map);
    }
}

// Recursive together with walk_children: reach handles references and the limits, walk_children
// opens arrays and dictionaries. Direct values are walked but not recorded, since the map is keyed
// by reference.
void reach(const Doc& signed_revision, const Object& value, std::uint8_t depth,
           const RefSet& stop, ResourceMap& map) {
    if (depth > kMaxResourceDepth || map.size() >= kMaxResourceEntries) return;
    if (const auto r = value.as_ref()) {
        // Objects in the stop set are neither recorded nor entered, which keeps the walk from
        // running on through them.
        if (stop.contains(*r)) return;
        // The reference is recorded before its target is opened, so a cycle comes back to a known
        // entry and ends.
        const auto [it, added] = map.try_emplace(*r, ResourceRole::Reached);
        if (!added) {
            // Reachable from a resource: any change to it is a change to what the page shows,
            // even when it is also a page's own resource dictionary.
            it->second = ResourceRole::Reached;
            return;
        }
        const auto target = signed_revision.get(r->num);
        walk_children(signed_revision, *target, depth, stop, map);
        return;
    }
    walk_children(signed_revision, value, depth, stop, map);
}

// Lists the references met in the store, with the role in which each was met. Direct containers
// are opened but not listed. Roles only lead downwards, from Store to Vri, VriEntry, List and
// Item, so no visited set is needed, and an object referred to twice is listed twice.
std::vector<std::pair<ObjRef, DssRole>> dss_walk(const Doc& doc) {
    std::vector<std::pair<ObjRef, DssRole>> out;
    const auto root = doc.trailer().reference("Root");
    if (!root) return out;
    const auto catalog = doc.get(root->num);
    const Dict* cat = resource_dict_of(*catalog);
    if (!cat) return out;
    const Object* store = cat->get("DSS");
    if (!store) return out;
    // Holds copies of the values, because the resolved object a value came from is released at the
    // end of its turn.
    std::vector<std::pair<Object, DssRole>> pending{{*store, DssRole::Store}};
    std::size_t examined = 0;
    while (!pending.empty() && examined < kMaxStoreItems) {
        auto [value, role] = std::move(pending.back());
        pending.pop_back();
        ++examined;
        // Recorded before the target's type is known; the caller has to check the shape.
        if (const auto r = value.as_ref()) out.emplace_back(*r, role);
        const auto resolved = doc.resolve(value);
        switch (role) {
        case DssRole::Store:
            if (const Dict* d = resolved->as_dict()) {
                if (const Object* v = d->get("VRI")) pending.emplace_back(*v, DssRole::Vri);
                for (std::string_view key : {"Certs", "OCSPs", "CRLs"})
                    if (const Object* v = d->get(key)) pending.emplace_back(*v, DssRole::List);
            }
            break;
        case DssRole::List:
            if (const auto* a = resolved->as_array())
                for (const Object& e : *a) pending.emplace_back(e, DssRole::Item);
            break;
        case DssRole::Vri:
            if (const Dict* d = resolved->as_dict())
                for (const auto& e : *d) pending.emplace_back(e.second, DssRole::VriEntry);
            break;
        case DssRole::VriEntry:
            if (const Dict* d = resolved->as_dict()) {
                for (std::string_view key : {"Cert", "OCSP", "CRL"})
                    if (const Object* v = d->get(key)) pending.emplace_back(*v, DssRole::List);
                // A single value rather than an array, so it is entered as an Item and not as a
                // List.
                if (const Object* v = d->get("TS")) pending.emplace_back(*v, DssRole::Item);
            }
            break;
        case DssRole::Item:
            break;
        }
    }
    return out;
}

// Gives the numbers of store objects in the current document that are either new or only extended
// since the signed revision. Streams of evidence don't appear in it, since well_formed refuses the
// Item role.
std::unordered_set<std::uint32_t> kept_security_store(const Doc& current,
                                                      const Doc& signed_revision) {
    std::unordered_set<std::uint32_t> recorded;
    for (const auto& [ref, role] : dss_walk(signed_revision)) recorded.insert(ref.num);
    std::unordered_set<std::uint32_t> kept;
    for (const auto& [ref, role] : dss_walk(current)) {
        const auto now = current.get(ref.num);
        if (!well_formed(current, *now, role)) continue;
        const auto old = signed_revision.try_get(ref.num);
        // An object the signed revision doesn't have, or has as null, is new and needs no
        // comparison.
        if (!old || (*old)->is_null()) {
            kept.insert(ref.num);
        } else if (recorded.contains(ref.num) &&
                   only_grew(current, signed_revision, **old, *now, 0)) {
            kept.insert(ref.num);
        }
    }
    return kept;
}

// Mind the order: the documents come as new, old, but the values as old, new. Each value has to be
// resolved in its own document.
bool only_grew(const Doc& now, const Doc& old, const Object& old_value, const Object& new_value,
               std::uint8_t depth) {
    if (const auto* oa = old_value.as_array()) {
        const auto* na = new_value.as_array();
        if (!na) return same_value(old_value, new_value);
        // A shorter array must have lost an element, so it is refused before any comparison.
        if (na->size() < oa->size()) return false;
        const auto all_refs = [](const quorvant_cos::Array& a) {
            return std::ranges::all_of(a, [](const Object& e) { return e.as_ref().has_value(); });
        };
        // With references on both sides a set lookup replaces the pairwise comparison, and order
        // doesn't matter. Old [5 0 R 6 0 R] against new [6 0 R 5 0 R 9 0 R] is growth; against [5
        // 0 R 9 0 R] it is not, because 6 is gone.
        if (all_refs(*oa) && all_refs(*na)) {
            RefSet have;
            for (const Object& e : *na) have.insert(*e.as_ref());
            return std::ranges::all_of(*oa, [&](const Object& e) { return have.contains(*e.as_ref()); });
        }
        if (oa->size() > kMaxComparedElements || na->size() > kMaxComparedElements) return false;
        return std::ranges::all_of(*oa, [&](const Object& e) {
            return std::ranges::any_of(*na, [&](const Object& n) { return same_value(n, e); });
        });
    }
    const Dict* od = old_value.as_dict();
    const Dict* nd = new_value.as_dict();
    if (od && nd) {
        for (const auto& [key, value] : *od) {
            const Object* other = nd->get(key);
            // A removed key is not growth, while keys found only in the new dictionary are not
            // looked at and so are allowed.
            if (!other) return false;
            // An unchanged reference passes without its target being opened. Where dss_walk lists
            // that target, kept_security_store judges it separately.
            if (same_value(*other, value)) continue;
            if (depth > kMaxGrowthDepth) return false;
            // Resolving both sides lets a list that moved from a direct value into an object of
            // its own still be compared by content.
            const auto a = old.resolve(value);
            const auto b = now.resolve(*other);
            if (!only_grew(now, old, *a, *b, static_cast<std::uint8_t>(depth + 1))) return false;
        }
        return true;
    }
    return same_value(old_value, new_value);
}

} // namespace quorvant_sign::pdf::changes
