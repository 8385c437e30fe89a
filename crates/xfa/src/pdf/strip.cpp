#include "quorvant_xfa/pdf/strip.hpp"

#include "quorvant_cos/document/document.hpp"
#include "quorvant_xfa/script.hpp"

#include "dict_of.hpp"

namespace quorvant_xfa::pdf::strip {

using quorvant_cos::Dict;
using quorvant_cos::Object;

namespace {

bool is_true(const quorvant_cos::document::Document& doc, const Dict& dict, std::string_view key) {
    const Object* entry = dict.get(key);
    if (!entry) return false;
    return doc.resolve(*entry)->as_bool() == true;
}

} // namespace

std::optional<XfaShape> xfa_shape(const quorvant_cos::document::Document& doc) {
    const auto form = script::acroform(doc);
    if (!form) return std::nullopt;
    const Dict& acro = form->second;
    if (!acro.get("XFA")) return std::nullopt;
    XfaShape shape;
    // The AcroForm was found through the catalog, so both are there.
    const auto catalog = doc.get(doc.trailer().get("Root")->as_ref()->num);
    const Dict* cat = objects::dict_of(catalog.get());
    shape.needs_rendering =
        is_true(doc, *cat, "NeedsRendering") || is_true(doc, acro, "NeedsRendering");
    if (const Object* fields = acro.get("Fields")) {
        const auto list = doc.resolve(*fields);
        shape.has_fields = list->as_array() && !list->as_array()->empty();
    }
    shape.laid_out = acro.get("QVXfaLayout") != nullptr;
    return shape;
}

} // namespace quorvant_xfa::pdf::strip
