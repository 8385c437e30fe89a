// Custom keystroke and validate scripts around a committed value, and applying the field
// changes a script made.

#include "quorvant_forms/values.hpp"

#include "quorvant_cos/document/document.hpp"
#include "quorvant_forms/read.hpp"

#include "values/common.hpp"

#include <algorithm>
#include <string>

namespace quorvant_forms::scripting {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using values::detail::dict_of;
using values::detail::update;

namespace {

constexpr std::uint32_t kHidden = 2;
constexpr std::uint32_t kPrint = 4;
constexpr std::uint32_t kNoView = 32;

// One script event: run on a fresh snapshot, its changes applied whether or not it accepted.
values::Result<std::string> run_event(values::Doc& doc, const Field& field, std::uint8_t event,
                                      const std::string& script, std::string_view value,
                                      Scripts& scripts, std::string_view refusal) {
    const auto snapshot = read::fields_with_adopted(doc).fields;
    ScriptResult result = scripts.run(event, script, field, value, snapshot);
    if (auto r = apply_changes(doc, result.changes, field.name); !r) return std::unexpected(r.error());
    if (!result.accepted)
        return std::unexpected(FormError::message_of(
            result.message ? *result.message : std::string(refusal) + " [ " + field.name + " ]"));
    return std::move(result.value);
}

std::uint32_t with_flag(std::uint32_t flags, std::uint32_t bit, const std::optional<bool>& set) {
    if (!set) return flags;
    return *set ? flags | bit : flags & ~bit;
}

FieldValue value_for(const Field& field, const std::vector<std::string>& list) {
    switch (field.kind) {
    case FieldKind::CheckBox: return FieldValue::Check{!list.empty()};
    case FieldKind::Radio:
        return FieldValue::Radio{list.empty() ? std::nullopt : std::optional<std::string>(list.front())};
    case FieldKind::Combo:
    case FieldKind::List: return FieldValue::Choice{list};
    default: return FieldValue::Text{list.empty() ? std::string() : list.front()};
    }
}

} // namespace

values::Result<std::string> accept(values::Doc& doc, const Field& field, std::string_view value,
                                   Scripts& scripts) {
    std::string v(value);
    if (field.actions.keystroke_script) {
        auto r = run_event(doc, field, kKeystroke, *field.actions.keystroke_script, v, scripts,
                           "The value entered does not match the format of the field");
        if (!r) return r;
        v = std::move(*r);
    }
    if (field.actions.validate_script) {
        auto r = run_event(doc, field, kValidate, *field.actions.validate_script, v, scripts,
                           "The value entered is not valid for the field");
        if (!r) return r;
        v = std::move(*r);
    }
    return v;
}

values::Result<void> apply_changes(values::Doc& doc, std::span<const FieldChange> changes,
                                   std::string_view source) {
    if (changes.empty()) return {};
    const auto snapshot = read::fields_with_adopted(doc).fields;
    NoScripts none;
    for (const auto& change : changes) {
        const auto it = std::find_if(snapshot.begin(), snapshot.end(),
                                     [&](const Field& f) { return f.name == change.name; });
        if (it == snapshot.end()) continue;
        const Field& field = *it;
        if (change.value) {
            // Buttons and signatures take no value from a script, and nothing else of the
            // same change either.
            if (field.kind == FieldKind::PushButton || field.kind == FieldKind::Signature) continue;
            if (change.name != source && *change.value != field.value) {
                Field plain = field;
                plain.actions = af::Actions{};
                plain.flags &= ~values::kNoToggleToOff;
                if (auto r = values::write_value(doc, plain, value_for(field, *change.value), none); !r)
                    return r;
            }
        }
        std::uint32_t flags = with_flag(field.flags, values::kReadOnly, change.read_only);
        flags = with_flag(flags, values::kRequired, change.required);
        if (flags != field.flags)
            if (auto r = update(doc, field.reference,
                                [&](Dict& d) { d.set("Ff", Object::integer(static_cast<std::int64_t>(flags))); });
                !r)
                return r;
        if (change.display) {
            for (const auto& w : field.widgets) {
                const auto object = doc.get(w.reference.num);
                const Dict* d = dict_of(*object);
                if (d == nullptr)
                    return std::unexpected(
                        FormError::from_cos(quorvant_cos::CosError::not_dictionary(w.reference)));
                const auto old = d->integer("F").value_or(0);
                std::int64_t f = old & ~static_cast<std::int64_t>(kHidden | kPrint | kNoView);
                switch (*change.display) {
                case 1: f |= kHidden | kPrint; break;
                case 2: break;
                case 3: f |= kNoView | kPrint; break;
                default: f |= kPrint; break;
                }
                if (f != old)
                    if (auto r = update(doc, w.reference, [&](Dict& wd) { wd.set("F", Object::integer(f)); }); !r)
                        return r;
            }
        }
    }
    return {};
}

values::Result<void> apply_script_changes(values::Doc& doc, std::span<const FieldChange> changes,
                                          Scripts& scripts) {
    if (auto r = apply_changes(doc, changes, ""); !r) return r;
    auto count = values::recalculate_with(doc, scripts);
    if (!count) return std::unexpected(std::move(count).error());
    return {};
}

} // namespace quorvant_forms::scripting
