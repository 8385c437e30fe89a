#include "quorvant_forms/author/tree.hpp"

#include "quorvant_forms/read.hpp"

#include "read/objects.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace quorvant_forms::author::tree {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::document::Document;

using read_detail::dict_of;
using read_detail::Resolved;

struct StandardFont {
    std::string_view resource;
    std::string_view base;
};
constexpr std::array<StandardFont, 3> kStandardFonts = {{
    {"Helv", "Helvetica"},
    {"TiRo", "Times-Roman"},
    {"Cour", "Courier"},
}};

Dict font_dict(std::string_view base) {
    Dict d;
    d.set("Type", Object::name("Font"));
    d.set("Subtype", Object::name("Type1"));
    d.set("BaseFont", Object::name(base));
    d.set("Encoding", Object::name("WinAnsiEncoding"));
    return d;
}

// Replaces the dictionary of the object at `at`, keeping a stream's data.
void store_dict(Document& doc, ObjRef at, Dict dict) {
    const auto current = doc.get(at.num);
    if (const auto* stream = current->as_stream()) {
        quorvant_cos::Stream copy = *stream;
        copy.dict = std::move(dict);
        doc.set(at.num, at.generation, Object(std::move(copy)));
        return;
    }
    doc.set(at.num, at.generation, Object(std::move(dict)));
}

} // namespace

Result<ObjRef> ensure_form(Document& doc) {
    const auto root = doc.trailer().reference("Root");
    if (!root) return std::unexpected(FormError::no_fields());
    ObjRef form_ref;
    {
        const auto catalog_object = doc.get(root->num);
        const Dict* catalog = dict_of(*catalog_object);
        const Object* entry = catalog != nullptr ? catalog->get("AcroForm") : nullptr;
        std::optional<ObjRef> existing;
        if (entry != nullptr) {
            if (const auto ref = entry->as_ref()) {
                const auto target = doc.get(ref->num);
                if (dict_of(*target) != nullptr) existing = *ref;
            }
        }
        if (existing) {
            form_ref = *existing;
        } else {
            Dict made = entry != nullptr && entry->as_dict() != nullptr ? *entry->as_dict() : Dict();
            if (catalog == nullptr)
                return std::unexpected(
                    FormError::from_cos(quorvant_cos::CosError::not_dictionary(*root)));
            form_ref = doc.add(Object(std::move(made)));
            Dict updated = *catalog;
            updated.set("AcroForm", Object(form_ref));
            store_dict(doc, *root, std::move(updated));
        }
    }
    const auto form_object = doc.get(form_ref.num);
    const Dict* current = dict_of(*form_object);
    Dict form = current != nullptr ? *current : Dict();
    if (form.get("Fields") == nullptr) form.set("Fields", quorvant_cos::Array{});
    if (form.get("DA") == nullptr) form.set("DA", quorvant_cos::PdfString::text(read::kDefaultDa));

    auto [resources, fonts] = form_fonts(doc, form);
    bool changed = inline_fonts_as_objects(doc, fonts);
    for (const auto& font : kStandardFonts) {
        if (fonts.get(font.resource) != nullptr) continue;
        fonts.set(font.resource, Object(doc.add(Object(font_dict(font.base)))));
        changed = true;
    }
    if (changed) store_form_fonts(doc, form, std::move(resources), std::move(fonts));
    store_dict(doc, form_ref, std::move(form));
    return form_ref;
}

std::pair<Dict, Dict> form_fonts(const Document& doc, const Dict& form) {
    Dict resources;
    if (const Object* dr = form.get("DR"))
        if (const Dict* d = Resolved(doc, *dr)->as_dict()) resources = *d;
    Dict fonts;
    if (const Object* font = resources.get("Font"))
        if (const Dict* d = Resolved(doc, *font)->as_dict()) fonts = *d;
    return {std::move(resources), std::move(fonts)};
}

bool inline_fonts_as_objects(Document& doc, Dict& fonts) {
    bool moved = false;
    std::vector<std::pair<std::string, Dict>> inline_fonts;
    for (const auto& [key, value] : fonts)
        if (const Dict* d = value.as_dict()) inline_fonts.emplace_back(key, *d);
    for (auto& [key, dict] : inline_fonts) {
        fonts.set(key, Object(doc.add(Object(std::move(dict)))));
        moved = true;
    }
    return moved;
}

void store_form_fonts(Document& doc, Dict& form, Dict resources, Dict fonts) {
    if (const auto font_ref = resources.reference("Font"))
        doc.set(font_ref->num, font_ref->generation, Object(std::move(fonts)));
    else
        resources.set("Font", Object(std::move(fonts)));
    if (const auto dr_ref = form.reference("DR"))
        doc.set(dr_ref->num, dr_ref->generation, Object(std::move(resources)));
    else
        form.set("DR", Object(std::move(resources)));
}

} // namespace quorvant_forms::author::tree
