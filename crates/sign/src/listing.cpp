#include "quorvant_cos/document/document.hpp"
#include "quorvant_forms/field_walk.hpp"
#include "quorvant_sign/service.hpp"

namespace quorvant_sign {

std::vector<SignatureInfo> list_signed_fields(const Doc& doc) {
    std::vector<SignatureInfo> out;
    quorvant_forms::store::walk_fields(doc, [&](const quorvant_forms::store::FieldNode& f) {
        if (f.type != "Sig") return;
        SignatureInfo info;
        info.field = f.full_name;
        if (auto v = doc.dict(f.value)) {
            if (const auto* br = v->get("ByteRange")) {
                info.is_signed = true;
                if (const auto* list = doc.resolve(*br)->as_array()) {
                    for (std::size_t i = 0; i + 1 < list->size(); i += 2) {
                        auto a = doc.resolve((*list)[i])->as_int();
                        auto b = doc.resolve((*list)[i + 1])->as_int();
                        if (a && b) info.byte_range.push_back({*a, *b});
                    }
                }
            }
            if (const auto* name = v->get("Name"))
                if (const auto* s = doc.resolve(*name)->as_string()) info.signer = s->to_text();
            if (const auto* m = v->get("M"))
                if (const auto* s = doc.resolve(*m)->as_string()) info.date = s->to_text();
        }
        out.push_back(std::move(info));
    });
    return out;
}

}  // namespace quorvant_sign
