// Laying a form out again after its scripts or its data changed: the new pages and fields are
// written, and the top fields of the earlier layout leave /Fields. Objects made since the
// document was read are freed with them; the file's own objects stay, only unlinked, so the
// saved file still holds what it was opened with.
#include "quorvant_cos/document/document.hpp"
#include "quorvant_xfa/pdf/emit.hpp"
#include "quorvant_xfa/script.hpp"

#include "../dict_of.hpp"
#include "../lay_out.hpp"

#include <set>

namespace quorvant_xfa::script {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;

namespace {

bool is_signature(const Doc& doc, const Dict& d) {
    const Object* ft = d.get("FT");
    if (!ft) return false;
    const auto type = doc.resolve(*ft);
    return type->as_name() == std::optional<std::string_view>("Sig");
}

// Signature fields and the containers of a layout are never freed here: a signature's value
// must survive, and a container's kids are handled through its own entry.
bool kept(const Doc& doc, const Dict& d) {
    return is_signature(doc, d) || d.get("QVXfaNode");
}

void free_if_new(Doc& doc, ObjRef ref) {
    if (doc.is_edited(ref.num)) doc.free(ref.num, ref.generation);
}

// Frees what of one earlier top field, its widgets and their appearances this session made.
void release_field(Doc& doc, ObjRef ref) {
    const auto object = doc.get(ref.num);
    const Dict* field = objects::dict_of(object.get());
    if (!field || kept(doc, *field)) return;
    release_appearance(doc, *field);
    if (const Object* kids = field->get("Kids")) {
        const auto list = doc.resolve(*kids);
        if (const auto* array = list->as_array())
            for (const Object& kid : *array) {
                const auto r = kid.as_ref();
                if (!r) continue;
                const auto k = doc.get(r->num);
                const Dict* widget = objects::dict_of(k.get());
                if (!widget || kept(doc, *widget)) continue;
                release_appearance(doc, *widget);
                free_if_new(doc, *r);
            }
    }
    free_if_new(doc, ref);
}

} // namespace

Result<Report> rerender(Doc& doc, const model::Template& form) {
    auto laid = relayout::lay_out(doc, &form);
    if (!laid) return std::unexpected(std::move(laid).error());
    const Object* root = doc.trailer().get("Root");
    if (!root || !root->as_ref()) return std::unexpected(XfaError::not_xfa());

    // The top fields of the earlier layout: those that carry its marks.
    std::set<ObjRef> earlier;
    for (const Object& f : current_fields(doc)) {
        const auto r = f.as_ref();
        if (!r) continue;
        const auto object = doc.get(r->num);
        const Dict* d = objects::dict_of(object.get());
        if (d && (d->get("QVSom") || d->get("QVXfaNode"))) earlier.insert(*r);
    }

    auto written = pdf::write_form(doc, laid->form);
    if (!written) return std::unexpected(std::move(written).error());

    if (!earlier.empty()) {
        if (auto acro = acroform(doc)) {
            const auto fields = current_fields(doc);
            acro->second.set("Fields", Object(without_earlier(fields, earlier)));
            if (acro->first) {
                doc.set(acro->first->num, acro->first->generation, Object(std::move(acro->second)));
            } else if (auto stored = write_acroform(doc, acro->second); !stored) {
                return std::unexpected(XfaError::cos_error(std::move(stored).error()));
            }
        }
    }
    for (const ObjRef ref : earlier)
        release_field(doc, ref);
    return relayout::report_of(std::move(laid->warnings), std::move(*written), laid->xfa_bytes);
}

} // namespace quorvant_xfa::script
