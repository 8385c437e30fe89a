// Making inherited page resources explicit before pages are rewritten, so that a change to one
// page's resources never reaches the pages that share a page-tree node's entry.

#include <unordered_map>
#include <unordered_set>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_redact/redact.hpp"

namespace quorvant_redact {

using quorvant_cos::document::Document;

namespace {

const Dict* localize_dict_of(const Object& o) {
    if (const auto* d = o.as_dict()) return d;
    if (const auto* s = o.as_stream()) return &s->dict;
    return nullptr;
}

Dict* localize_dict_of(Object& o) {
    if (auto* d = o.as_dict_mut()) return d;
    if (auto* s = o.as_stream_mut()) return &s->dict;
    return nullptr;
}

// The page as stored, when it is a dictionary that inherits its resources.
bool inherits(const Document& doc, ObjRef page) {
    const auto object = doc.get(page.num);
    const Dict* d = object ? localize_dict_of(*object) : nullptr;
    return d && !d->get("Resources");
}

// The value written in place of an inline dictionary: one new object holding it.
Object indirect(Document& doc, const Object& resources) {
    if (resources.as_ref()) return resources;
    return Object(doc.add(resources));
}

// Replaces the object's /Resources (or removes it when `value` is null).
CosResult<void> rewrite(Document& doc, ObjRef ref, const Object* value) {
    Object copy = *doc.get(ref.num);
    Dict* d = localize_dict_of(copy);
    if (!d) return std::unexpected(quorvant_cos::CosError::not_dictionary(ref));
    if (value) {
        d->set("Resources", *value);
    } else {
        d->remove("Resources");
    }
    doc.set(ref.num, ref.generation, std::move(copy));
    return {};
}

struct Shared {
    ObjRef ancestor;
    Object value;       // always a reference
    bool made = false;  // a new object made from the ancestor's inline dictionary
};

}  // namespace

CosResult<void> localize_resources(Document& doc, std::span<const std::uint64_t> pages) {
    const auto all = quorvant_model::pages(doc);
    // In first-use order, so that the result does not depend on hashing.
    std::vector<Shared> shared;
    std::unordered_map<ObjRef, std::size_t> by_ancestor;

    for (const std::uint64_t index : pages) {
        if (index >= all.size()) continue;
        const auto& page = all[index];
        const Object* merged = page.dict.get("Resources");
        if (!merged || !inherits(doc, page.id)) continue;
        const Object r = *merged;

        std::optional<Object> from_ancestor;
        const auto source = resource_source(doc, page.id);
        if (source.kind == ResourceSource::Kind::Found) {
            const auto node = doc.get(source.node.num);
            const Dict* d = node ? localize_dict_of(*node) : nullptr;
            if (const Object* a = d ? d->get("Resources") : nullptr) from_ancestor = *a;
        }

        Object value;
        if (from_ancestor && *from_ancestor == r) {
            if (const auto hit = by_ancestor.find(source.node); hit != by_ancestor.end()) {
                value = shared[hit->second].value;
            } else {
                const bool made = !r.as_ref();
                value = indirect(doc, r);
                by_ancestor.emplace(source.node, shared.size());
                shared.push_back({source.node, value, made});
            }
        } else {
            value = indirect(doc, r);
        }
        auto written = rewrite(doc, page.id, &value);
        if (!written) return written;
    }
    if (shared.empty()) return {};

    // Ancestors some page still inherits from keep their entry. A page whose inheritance
    // can't be followed might read any of them, so then none is removed.
    std::unordered_set<ObjRef> still_used;
    bool keep_all = false;
    for (const auto& page : all) {
        if (!page.dict.get("Resources") || !inherits(doc, page.id)) continue;
        const auto source = resource_source(doc, page.id);
        if (source.kind == ResourceSource::Kind::Found) {
            if (by_ancestor.contains(source.node)) still_used.insert(source.node);
        } else {
            keep_all = true;
            break;
        }
    }
    for (const auto& s : shared) {
        const bool used = keep_all || still_used.contains(s.ancestor);
        if (used && !s.made) continue;
        auto written = rewrite(doc, s.ancestor, used ? &s.value : nullptr);
        if (!written) return written;
    }
    return {};
}

}  // namespace quorvant_redact
