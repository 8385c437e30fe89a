#include "xfa_form.hpp"

#include <fmt/format.h>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_fonts/undrawn.hpp"
#include "quorvant_forms/appearances.hpp"
#include "quorvant_forms/author/look.hpp"
#include "quorvant_forms/read.hpp"
#include "utf8.hpp"

namespace quorvant_engine::xfa_form {

namespace {

// A field name quoted as messages show it: quotes and backslashes escaped, controls and
// invisible characters as escapes.
std::string quoted_name(std::string_view name) {
    std::string out = "\"";
    for (const char32_t c : utf8::decode(name))
        // The single quote needs no escape inside double quotes.
        out += c == U'\'' ? std::string("'") : quorvant_fonts::debug_escape(c);
    return out + "\"";
}

bool is_signed_signature(const quorvant_cos::document::Document& doc,
                         const quorvant_forms::Field& field) {
    if (field.kind != quorvant_forms::FieldKind::Signature) return false;
    const auto obj = doc.get(field.reference.num);
    const auto* d = obj->as_dict();
    if (!d) {
        if (const auto* s = obj->as_stream()) d = &s->dict;
    }
    return d && d->get("V");
}

}  // namespace

quorvant_core::Result<void, std::string> xfa_redraw(quorvant_cos::document::Document& doc) {
    // One reading of the form serves every field: a redraw changes no field record.
    const auto fields = quorvant_forms::read::fields_with_adopted(doc);
    for (const auto& field : fields.fields) {
        if (is_signed_signature(doc, field)) continue;
        auto drawn = quorvant_forms::author::look::redraw_field(doc, field);
        if (!drawn) return std::unexpected(fmt::format("{}: {}", field.name, drawn.error().message()));
    }
    return {};
}

std::vector<std::string> undrawn_field_warnings(const quorvant_cos::document::Document& doc) {
    std::vector<std::string> out;
    for (const auto& [name, c] : quorvant_forms::appearances::undrawn_fields(doc))
        out.push_back(fmt::format(
            "form field {} holds \"{}\" (U+{:04X}), which its font can't draw: it shows ? in its place",
            quoted_name(name), quorvant_fonts::debug_escape(c), static_cast<std::uint32_t>(c)));
    return out;
}

}  // namespace quorvant_engine::xfa_form
