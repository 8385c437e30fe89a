/*
 * Lists the signature fields of a document, signed or not, in the order the field walk reports
 * them. Signer name and date are copied from the value dictionary as claimed there. Nothing is
 * verified: is_signed only says that a ByteRange entry exists.
 */
#include "quorvant_cos/document/document.hpp"
#include "quorvant_forms/field_walk.hpp"
#include "quorvant_sign/service.hpp"

namespace quorvant_sign {

std::vector<SignatureInfo> list_signed_fields(const Doc& doc, const WidgetIndex* widgets) {
    std::vector<SignatureInfo> out;
    quorvant_forms::store::walk_fields(doc, [&](const quorvant_forms::store::FieldNode& f) {
        if (f.type != "Sig") return;
        SignatureInfo info;
        info.field_name = f.full_name;
        if (auto v = doc.dict(f.value)) {
            if (v->get("ByteRange")) info.is_signed = true;
            if (const auto* name = v->get("Name")) {
                // The entry may be an indirect reference, so it is resolved before its type is
                // tested.
                const auto value = doc.resolve(*name);
                if (const auto* s = value->as_string()) info.signer_name = s->to_text();
            }
            if (const auto* m = v->get("M")) {
                const auto value = doc.resolve(*m);
                if (const auto* s = value->as_string()) info.date = s->to_text();
            }
        }
        out.push_back(std::move(info));
    }, widgets);
    return out;
}

}  // namespace quorvant_sign
