// Duplicating and deleting fields.

#include "quorvant_forms/author/lifecycle.hpp"

#include "quorvant_cos/document/document.hpp"
#include "quorvant_forms/author/tree.hpp"
#include "quorvant_forms/read.hpp"

#include "read/objects.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace quorvant_forms::author::lifecycle {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using read_detail::dict_of;
using read_detail::Resolved;

Result<void> lift(quorvant_core::Result<void, quorvant_cos::CosError> r) {
    if (!r) return std::unexpected(FormError::from_cos(r.error()));
    return {};
}

// Writes a changed /Annots list of a page: into the array object /Annots refers to when it is
// one, else as the page's own direct array.
Result<void> store_annots(Doc& doc, ObjRef page, quorvant_cos::Array annots) {
    {
        const auto object = doc.get(page.num);
        const Dict* dict = dict_of(*object);
        const Object* entry = dict != nullptr ? dict->get("Annots") : nullptr;
        if (const auto ref = entry != nullptr ? entry->as_ref() : std::nullopt) {
            if (doc.get(ref->num)->as_array() != nullptr) {
                doc.set(ref->num, ref->generation, Object(std::move(annots)));
                return {};
            }
        }
    }
    return lift(doc.update_dict(page.num, page.generation,
                                [&](Dict& d) { d.set("Annots", Object(std::move(annots))); }));
}

} // namespace

Result<void> delete_field(Doc& doc, std::string_view name) {
    auto fields = read::fields_with_adopted(doc).fields;
    const auto found = std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.name == name; });
    if (found == fields.end()) return std::unexpected(FormError::no_such_field(std::string(name)));
    return delete_found_field(doc, std::move(*found));
}

Result<void> delete_field_object(Doc& doc, ObjRef field) {
    auto fields = read::fields_with_adopted(doc).fields;
    const auto found =
        std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.reference == field; });
    if (found == fields.end()) return std::unexpected(FormError::no_such_field(field.to_string()));
    return delete_found_field(doc, std::move(*found));
}

Result<void> delete_found_field(Doc& doc, Field field) {
    std::unordered_set<ObjRef> widgets;
    for (const auto& w : field.widgets) widgets.insert(w.reference);
    for (const ObjRef page : read::page_refs(doc)) {
        quorvant_cos::Array kept;
        bool dropped = false;
        {
            const auto object = doc.get(page.num);
            const Dict* dict = dict_of(*object);
            const Object* entry = dict != nullptr ? dict->get("Annots") : nullptr;
            if (entry == nullptr) continue;
            const Resolved annots(doc, *entry);
            const auto* list = annots->as_array();
            if (list == nullptr) continue;
            for (const auto& e : *list) {
                const auto ref = e.as_ref();
                if (ref && widgets.contains(*ref))
                    dropped = true;
                else
                    kept.push_back(e);
            }
        }
        if (!dropped) continue;
        if (auto stored = store_annots(doc, page, std::move(kept)); !stored) return stored;
    }
    if (auto detached = tree::detach(doc, field.reference); !detached) return detached;
    widgets.insert(field.reference);
    return drop_from_calculation_order(doc, [&](const Object& entry) {
        const auto ref = entry.as_ref();
        return ref && widgets.contains(*ref);
    });
}

Result<void> drop_from_calculation_order(Doc& doc, const std::function<bool(const Object&)>& goes) {
    const auto root = doc.trailer().reference("Root");
    if (!root) return {};
    const auto catalog_object = doc.get(root->num);
    const Dict* catalog = dict_of(*catalog_object);
    const Object* form_entry = catalog != nullptr ? catalog->get("AcroForm") : nullptr;
    if (form_entry == nullptr) return {};
    Dict form;
    {
        const Resolved resolved(doc, *form_entry);
        const Dict* d = dict_of(*resolved);
        if (d == nullptr) return {};
        form = *d;
    }
    const Object* co = form.get("CO");
    if (co == nullptr) return {};
    quorvant_cos::Array kept;
    bool dropped = false;
    {
        const Resolved list(doc, *co);
        if (const auto* a = list->as_array())
            for (const auto& e : *a) {
                if (goes(e))
                    dropped = true;
                else
                    kept.push_back(e);
            }
    }
    if (!dropped) return {};
    if (const auto co_ref = co->as_ref(); co_ref && doc.get(co_ref->num)->as_array() != nullptr) {
        doc.set(co_ref->num, co_ref->generation, Object(std::move(kept)));
        return {};
    }
    if (const auto form_ref = form_entry->as_ref())
        return lift(doc.update_dict(form_ref->num, form_ref->generation,
                                    [&](Dict& d) { d.set("CO", Object(std::move(kept))); }));
    form.set("CO", Object(std::move(kept)));
    return lift(doc.update_dict(root->num, root->generation,
                                [&](Dict& d) { d.set("AcroForm", Object(std::move(form))); }));
}

} // namespace quorvant_forms::author::lifecycle
