/*
 * Bridges form fields and the XFA data that belongs to them, looking fields up by name or object
 * reference in the document. Date typing goes from a field name to its path, then to the
 * template's picture, while the button and changed-text checks read keys straight from field and
 * widget dictionaries. Nothing is kept between calls. A lookup that finds nothing ends in an empty
 * or false result, or leaves the field as it was.
 */
#include "xfa/fields.hpp"

#include "quorvant_cos/document/document.hpp"
#include "quorvant_xfa/data/path.hpp"
#include "quorvant_xfa/model.hpp"
#include "quorvant_xfa/picture.hpp"
#include "quorvant_xfa/service.hpp"

namespace quorvant_engine::xfa {

namespace {

// The dictionary of a dictionary or stream object.
const quorvant_cos::Dict* dict_of(const quorvant_cos::Object* obj) {
    // The result points into `obj`, so the caller must keep that object alive while using it.
    if (!obj) return nullptr;
    if (const auto* d = obj->as_dict()) return d;
    if (const auto* s = obj->as_stream()) return &s->dict;
    return nullptr;
}

// The key's presence is the mark; its value is not read. `obj` stays in a local because `d` points
// into it.
bool marked(const Doc& doc, quorvant_cos::ObjRef ref) {
    const auto obj = doc.get(ref.num);
    const auto* d = dict_of(obj.get());
    return d && d->get("QVXfaClick");
}

}  // namespace

std::optional<quorvant_forms::FieldValue> typed_date(quorvant_xfa::Service& xfa, const Doc& doc,
                                                     const quorvant_xfa::Template* form,
                                                     const std::string& field,
                                                     const quorvant_forms::FieldValue& value) {
    const auto* text = std::get_if<quorvant_forms::FieldValue::Text>(&value);
    if (!text) return std::nullopt;
    std::optional<std::string> som;
    // The first entry with this name wins, and its path is moved out because the search ends
    // there.
    for (auto& [name, path] : xfa.fields_by_som(doc)) {
        if (name == field) {
            som = std::move(path);
            break;
        }
    }
    if (!som) return std::nullopt;
    std::shared_ptr<const quorvant_xfa::Template> own;
    // `own` keeps a template read here alive until the function returns, since `form` is then just
    // a pointer into it.
    if (!form) {
        auto read = xfa.template_of(doc);
        if (!read || !*read) return std::nullopt;
        own = std::move(*read);
        form = own.get();
    }
    auto typed = quorvant_xfa::picture::typed_date(*form, *som, text->text);
    if (!typed) return std::nullopt;
    return quorvant_forms::FieldValue::Text{std::move(*typed)};
}

void mark_script_buttons(const Doc& doc, std::vector<quorvant_forms::Field>& fields) {
    for (auto& f : fields) {
        if (f.kind != quorvant_forms::FieldKind::PushButton || f.button) continue;
        bool mark = marked(doc, f.reference);
        // The field's own reference was tested above, so a widget sharing it is skipped. The loop
        // ends at the first mark found.
        for (std::size_t i = 0; !mark && i < f.widgets.size(); ++i)
            mark = f.widgets[i].reference != f.reference && marked(doc, f.widgets[i].reference);
        if (mark) f.button = quorvant_forms::af::ButtonAction::JavaScript{};
    }
}

std::optional<std::string> relayout_changed_text(const Doc& doc,
                                                 const quorvant_forms::Field& field) {
    const auto obj = doc.get(field.reference.num);
    const auto* d = dict_of(obj.get());
    if (!d) return std::nullopt;
    std::string stored;
    if (const auto* v = d->get("V")) {
        const auto resolved = doc.resolve(*v);
        if (const auto* s = resolved ? resolved->as_string() : nullptr) stored = s->to_text();
    }
    // A missing or non-string /V counts as empty text. Just the first value is compared: a record
    // of "ab" against a stored "a" is changed, while an empty record against no /V is not.
    const bool changed = field.value.empty() ? !stored.empty() : field.value.front() != stored;
    if (!changed) return std::nullopt;
    const auto* som = d->get("QVSom");
    if (!som) return std::nullopt;
    const auto resolved = doc.resolve(*som);
    const auto* s = resolved ? resolved->as_string() : nullptr;
    if (!s) return std::nullopt;
    return s->to_text();
}

bool can_grow(const quorvant_xfa::Template& form, const std::string& som) {
    const auto* field = quorvant_xfa::data::path::template_field(form, som);
    if (!field) return false;
    // A height of 20 with no minimum or maximum gives false; the same height with a maximum gives
    // true.
    const auto& c = field->common;
    return !c.h || c.min_h || c.max_h;
}

}  // namespace quorvant_engine::xfa
