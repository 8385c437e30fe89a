// Redrawing a field's widgets after its value changed, into the working document.

#include "quorvant_forms/values.hpp"

#include "quorvant_cos/document/document.hpp"
#include "quorvant_fonts/undrawn.hpp"
#include "quorvant_forms/appearance_streams.hpp"
#include "quorvant_forms/appearances.hpp"
#include "quorvant_forms/read.hpp"

#include "values/common.hpp"

#include <optional>
#include <string>
#include <utility>

namespace quorvant_forms::values {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using detail::dict_of;
using detail::update;

namespace {

// The widget's own normal appearance object, when it is a stream this session already added
// or changed: a password field's next drawing replaces it instead of adding another object.
std::optional<ObjRef> own_fresh_stream(const Doc& doc, ObjRef widget) {
    const auto object = doc.get(widget.num);
    const Dict* d = dict_of(*object);
    const Object* ap = d != nullptr ? d->get("AP") : nullptr;
    if (ap == nullptr) return std::nullopt;
    const auto resolved = doc.resolve(*ap);
    const Dict* ap_dict = resolved->as_dict();
    const Object* n = ap_dict != nullptr ? ap_dict->get("N") : nullptr;
    const auto ref = n != nullptr ? n->as_ref() : std::nullopt;
    if (!ref || !doc.is_edited(ref->num)) return std::nullopt;
    if (doc.get(ref->num)->as_stream() == nullptr) return std::nullopt;
    return ref;
}

bool runs_format(const Field& field, const std::vector<std::string>& values) {
    const bool formattable = field.kind == FieldKind::Text || field.kind == FieldKind::Combo;
    return values.size() == 1 && formattable && field.actions.format_script;
}

// Draws the widgets of `field` with `values`, or with the text a format script gave.
Result<void> draw(Doc& doc, const Field& field, const std::vector<std::string>& values,
                  std::optional<std::string> shown) {
    const bool password = field.kind == FieldKind::Text && (field.flags & kPassword) != 0;
    bool undrawn = false;
    for (const auto& widget : field.widgets) {
        auto [stream, missing] = shown ? appearance::field_appearance_fit(doc, field, widget, {*shown}, false)
                                       : appearance::field_appearance_fit(doc, field, widget, values, true);
        if (auto failed = appearance::embed_covering_faces(doc, stream))
            return std::unexpected(FormError::message_of(std::move(*failed)));
        ObjRef at;
        const auto reuse = password ? own_fresh_stream(doc, widget.reference) : std::nullopt;
        if (reuse) {
            at = *reuse;
            doc.set(at.num, at.generation, Object(std::move(stream)));
        } else {
            at = doc.add(Object(std::move(stream)));
        }
        Dict entries;
        entries.set("N", Object(at));
        Dict ap = merged_appearance(doc, widget.reference, entries);
        auto stored = update(doc, widget.reference, [&](Dict& d) {
            d.set("AP", Object(std::move(ap)));
            d.remove("AS");
            quorvant_fonts::set_undrawn_mark(d, missing);
        });
        if (!stored) return stored;
        undrawn = undrawn || missing.has_value();
    }
    if (undrawn) return ask_viewers_to_redraw(doc);
    return {};
}

} // namespace

Result<void> redraw(Doc& doc, const Field& field, const std::vector<std::string>& values,
                    scripting::Scripts& scripts) {
    if (!runs_format(field, values)) return draw(doc, field, values, std::nullopt);
    const auto snapshot = read::fields_with_adopted(doc).fields;
    return detail::redraw_over(doc, field, values, scripts, snapshot);
}

Result<void> detail::redraw_over(Doc& doc, const Field& field,
                                 const std::vector<std::string>& values,
                                 scripting::Scripts& scripts, std::span<const Field> fields) {
    std::optional<std::string> shown;
    if (runs_format(field, values))
        shown = scripts.run(scripting::kFormat, *field.actions.format_script, field, values[0],
                            fields).value;
    return draw(doc, field, values, std::move(shown));
}

Result<void> ask_viewers_to_redraw(Doc& doc) {
    if (appearances::declares_pdfa(doc) || appearances::need_appearances(doc)) return {};
    const Object* root = doc.trailer().get("Root");
    const auto catalog_ref = root != nullptr ? root->as_ref() : std::nullopt;
    if (!catalog_ref) return {};
    const auto catalog_object = doc.get(catalog_ref->num);
    const Dict* catalog = dict_of(*catalog_object);
    if (catalog == nullptr) return {};
    const Object* form = catalog->get("AcroForm");
    if (form == nullptr) return {};
    if (form->as_dict() != nullptr)
        return update(doc, *catalog_ref, [&](Dict& d) {
            if (Object* f = d.get_mut("AcroForm"))
                if (Dict* fd = f->as_dict_mut()) fd->set("NeedAppearances", Object::boolean(true));
        });
    if (const auto ref = form->as_ref())
        return update(doc, *ref, [&](Dict& d) { d.set("NeedAppearances", Object::boolean(true)); });
    return {};
}

} // namespace quorvant_forms::values
