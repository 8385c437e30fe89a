/*
 * Finds the password fields of a form and lists them, takes out their values, blanks them and puts
 * them back. Each operation goes through walk_fields and keeps the text fields whose flags,
 * possibly inherited, have the password bit. The two that change the document first collect their
 * targets during the walk and write afterwards through set_value, so no object changes while the
 * tree is being read. Restoring matches by full field name, so the values must be taken before
 * they are cleared.
 */
#include <map>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_forms/field_walk.hpp"
#include "quorvant_forms/service.hpp"

namespace quorvant_forms::store {

namespace {

constexpr std::int64_t kPasswordFlag = 1 << 13;  // bit 14

bool is_password(const FieldNode& f) {
    return f.type == "Tx" && (f.flags & kPasswordFlag) != 0;
}

std::string text_of(const quorvant_cos::Object& v) {
    if (const auto* s = v.as_string()) return s->to_text();
    return {};
}

Result<void> set_value(Doc& doc, quorvant_cos::ObjRef at, const quorvant_cos::Object& value) {
    auto r = doc.update_dict(at.num, at.generation,
                             [&](quorvant_cos::Dict& d) { d.set("V", value); });
    if (!r) return std::unexpected(FormError::from_cos(r.error()));
    return {};
}

}  // namespace

std::vector<Field> password_fields(const Doc& doc) {
    std::vector<Field> out;
    walk_fields(doc, [&](const FieldNode& f) {
        if (!is_password(f)) return;
        Field field;
        field.name = f.full_name;
        // A value that is not a string leaves the list empty, while an empty string gives one
        // empty entry.
        if (f.value.as_string()) field.value.push_back(text_of(f.value));
        field.flags = static_cast<std::uint32_t>(f.flags);
        if (f.ref) field.reference = *f.ref;
        for (const auto& w : f.widgets) field.widgets.push_back(Widget{.reference = w});
        out.push_back(std::move(field));
    });
    return out;
}

PasswordValues password_values(const Doc& doc) {
    PasswordValues out;
    walk_fields(doc, [&](const FieldNode& f) {
        if (!is_password(f) || !f.value.as_string()) return;
        std::string text = text_of(f.value);
        if (text.empty()) return;
        out.emplace_back(f.full_name, quorvant_crypt::SecretBytes::from_text(text));
        // Overwrites the local plain text before its memory is released; the caller gets the
        // SecretBytes alone.
        quorvant_crypt::wipe(text.data(), text.size());
    });
    return out;
}

Result<void> clear_password_values(Doc& doc) {
    std::vector<quorvant_cos::ObjRef> holders;
    bool inline_value = false;
    walk_fields(doc, [&](const FieldNode& f) {
        // A null value has nothing to blank. An inherited value is blanked at the ancestor that
        // holds it, so fields sharing one holder list it more than once and the repeated write
        // changes nothing further.
        if (!is_password(f) || f.value.is_null()) return;
        if (f.value_holder) holders.push_back(*f.value_holder);
        else inline_value = true;
    });
    // A value stored inside another object cannot be blanked on its own; refusing keeps it
    // from reaching a file.
    if (inline_value)
        return std::unexpected(FormError::message_of(
            "a password field's value is stored inside another object and can't be cleared"));
    // Stops at the first failure; holders written before it stay blank.
    for (const auto& at : holders)
        if (auto r = set_value(doc, at, quorvant_cos::Object::string("")); !r) return r;
    return {};
}

Result<void> restore_password_values(Doc& doc, const PasswordValues& values) {
    std::map<std::string, const quorvant_crypt::SecretBytes*> by_name;
    // The map points into `values`, which must outlive it. When a name occurs twice, emplace keeps
    // the first value.
    for (const auto& [name, value] : values) by_name.emplace(name, &value);
    std::vector<std::pair<quorvant_cos::ObjRef, const quorvant_crypt::SecretBytes*>> targets;
    walk_fields(doc, [&](const FieldNode& f) {
        if (!is_password(f)) return;
        auto it = by_name.find(f.full_name);
        if (it == by_name.end()) return;
        // Writes back to the object the value was found in, perhaps an ancestor, and to the
        // field's own object when no /V was found. A field that has neither reference is skipped
        // without an error.
        auto at = f.value_holder ? f.value_holder : f.ref;
        if (at) targets.emplace_back(*at, it->second);
    });
    for (const auto& [at, value] : targets) {
        auto text = quorvant_cos::PdfString::text(value->text());
        auto r = set_value(doc, at, quorvant_cos::Object(std::move(text)));
        if (!r) return r;
    }
    return {};
}

}  // namespace quorvant_forms::store
