// Laying a form out again after its scripts or its data changed: the new pages and fields are
// written, and the top fields of the earlier layout leave /Fields. Objects made since the
// document was read are freed with them; the file's own objects stay, only unlinked, so the
// saved file still holds what it was opened with.
#include "quorvant_cos/document/document.hpp"
#include "quorvant_xfa/pdf/emit.hpp"
#include "quorvant_xfa/script.hpp"

#include "../dict_of.hpp"
#include "../lay_out.hpp"

#include <algorithm>
#include <set>
#include <vector>

namespace quorvant_xfa::script {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;

namespace {

using Held = std::vector<quorvant_cos::document::ObjectPtr>;

// `value` itself when it is direct, else the object it refers to, kept alive in `hold`: a direct
// value is read where it is, not copied.
const Object* view(const Doc& doc, const Object& value, Held& hold) {
    const auto r = value.as_ref();
    if (!r) return &value;
    hold.push_back(doc.resolve(value));
    return hold.back().get();
}

bool is_signature(const Doc& doc, const Dict& d) {
    const Object* ft = d.get("FT");
    if (!ft) return false;
    Held hold;
    return view(doc, *ft, hold)->as_name() == std::optional<std::string_view>("Sig");
}

// Signature fields and the containers of a layout are never freed here: a signature's value
// must survive, and a container's kids are handled through its own entry.
bool kept(const Doc& doc, const Dict& d) {
    return is_signature(doc, d) || d.get("QVXfaNode");
}

// The AcroForm's Fields array read in place; `hold` keeps the objects it lives in. Null
// without a catalog reference, an AcroForm dictionary or a Fields array.
const quorvant_cos::Array* fields_of(const Doc& doc, Held& hold) {
    const auto root = doc.root();
    if (!root) return nullptr;
    hold.push_back(doc.get(root->num));
    const Dict* catalog = objects::dict_of(hold.back().get());
    const Object* entry = catalog ? catalog->get("AcroForm") : nullptr;
    if (!entry) return nullptr;
    const Dict* form = objects::dict_of(view(doc, *entry, hold));
    const Object* fields = form ? form->get("Fields") : nullptr;
    return fields ? view(doc, *fields, hold)->as_array() : nullptr;
}

// What freeing must never touch, whatever an earlier field points at: the catalog, the
// AcroForm and the page tree, and every object the new layout made. A damaged or hostile file
// could list any of them among an old field's kids or as its appearance.
struct Spared {
    std::vector<std::uint32_t> edited_before; // sorted, as the document keeps its edits
    std::set<std::uint32_t> structure;

    bool contains(const Doc& doc, std::uint32_t num) const {
        return structure.contains(num) ||
               (doc.is_edited(num) &&
                !std::binary_search(edited_before.begin(), edited_before.end(), num));
    }
};

void free_if_new(Doc& doc, ObjRef ref, const Spared& spared) {
    if (doc.is_edited(ref.num) && !spared.contains(doc, ref.num)) doc.free(ref.num, ref.generation);
}

// The normal appearance of a field or widget, freed when this session made it.
void release_normal(Doc& doc, const Dict& field, const Spared& spared) {
    const Object* ap = field.get("AP");
    if (!ap) return;
    Held hold;
    const Dict* appearance = objects::dict_of(view(doc, *ap, hold));
    const Object* normal = appearance ? appearance->get("N") : nullptr;
    if (const auto ref = normal ? normal->as_ref() : std::nullopt) free_if_new(doc, *ref, spared);
}

// Frees what of one earlier top field, its widgets and their appearances this session made.
void release_field(Doc& doc, ObjRef ref, const Spared& spared) {
    const auto object = doc.get(ref.num);
    const Dict* field = objects::dict_of(object.get());
    if (!field || kept(doc, *field)) return;
    release_normal(doc, *field, spared);
    if (const Object* kids = field->get("Kids")) {
        Held hold;
        if (const auto* array = view(doc, *kids, hold)->as_array())
            for (const Object& kid : *array) {
                const auto r = kid.as_ref();
                if (!r) continue;
                const auto k = doc.get(r->num);
                const Dict* widget = objects::dict_of(k.get());
                if (!widget || kept(doc, *widget)) continue;
                release_normal(doc, *widget, spared);
                free_if_new(doc, *r, spared);
            }
    }
    free_if_new(doc, ref, spared);
}

} // namespace

Result<Report> rerender(Doc& doc, const model::Template& form) {
    auto laid = relayout::lay_out(doc, &form);
    if (!laid) return std::unexpected(std::move(laid).error());
    const Object* root = doc.trailer().get("Root");
    if (!root || !root->as_ref()) return std::unexpected(XfaError::not_xfa());

    // The top fields of the earlier layout: those that carry its marks.
    std::set<ObjRef> earlier;
    {
        Held hold;
        if (const auto* fields = fields_of(doc, hold))
            for (const Object& f : *fields) {
                const auto r = f.as_ref();
                if (!r) continue;
                const auto object = doc.get(r->num);
                const Dict* d = objects::dict_of(object.get());
                if (d && (d->get("QVSom") || d->get("QVXfaNode"))) earlier.insert(*r);
            }
    }

    Spared spared{doc.modified_objects(), {}};
    auto written = pdf::write_form(doc, laid->form);
    if (!written) return std::unexpected(std::move(written).error());
    spared.structure.insert(root->as_ref()->num);
    if (const auto acro = acroform(doc)) {
        if (acro->first) spared.structure.insert(acro->first->num);
    }
    {
        Held hold;
        const Dict* catalog = objects::dict_of(view(doc, *root, hold));
        const Object* pages = catalog ? catalog->get("Pages") : nullptr;
        if (const auto r = pages ? pages->as_ref() : std::nullopt) spared.structure.insert(r->num);
    }

    if (!earlier.empty()) {
        if (auto acro = acroform(doc)) {
            Held hold;
            const auto* fields = fields_of(doc, hold);
            acro->second.set("Fields", Object(fields ? without_earlier(*fields, earlier)
                                                     : quorvant_cos::Array{}));
            if (acro->first) {
                doc.set(acro->first->num, acro->first->generation, Object(std::move(acro->second)));
            } else if (auto stored = write_acroform(doc, acro->second); !stored) {
                return std::unexpected(XfaError::cos_error(std::move(stored).error()));
            }
        }
    }
    for (const ObjRef ref : earlier)
        release_field(doc, ref, spared);
    return relayout::report_of(std::move(laid->warnings), std::move(*written), laid->xfa_bytes);
}

} // namespace quorvant_xfa::script
