#include "quorvant_xfdf/xfdf.hpp"

#include <algorithm>

#include "form_fields.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_forms/service.hpp"

namespace quorvant_xfdf::xfdf {

namespace {

using fields::Kind;
using quorvant_forms::FieldValue;

FieldValue text_value(std::string text) { return FieldValue::Text{std::move(text)}; }

FieldValue check_value(bool on) { return FieldValue::Check{on}; }

FieldValue choice_value(std::vector<std::string> items) {
    return FieldValue::Choice{std::move(items)};
}

std::vector<std::string> non_empty(const std::vector<std::string>& values) {
    std::vector<std::string> out;
    for (const auto& v : values)
        if (!v.empty()) out.push_back(v);
    return out;
}

// The pieces of `text` between ", " separators, empty ones left out.
std::vector<std::string> split_list(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (true) {
        const auto at = text.find(", ", from);
        std::string piece = text.substr(from, at == std::string::npos ? std::string::npos : at - from);
        if (!piece.empty()) out.push_back(std::move(piece));
        if (at == std::string::npos) break;
        from = at + 2;
    }
    return out;
}

// A radio group's value is the chosen export value; Off, or nothing, chooses none.
std::optional<FieldValue> value_for(const fields::Field& field, const ValueEntry& entry) {
    const std::string first = entry.second.empty() ? std::string() : entry.second.front();
    switch (field.kind) {
    case Kind::Text: return text_value(first);
    case Kind::CheckBox: return check_value(!first.empty() && first != "Off");
    case Kind::Radio:
        if (first.empty() || first == "Off") return FieldValue::Radio{std::nullopt};
        return FieldValue::Radio{first};
    case Kind::Combo: return choice_value(non_empty(entry.second));
    case Kind::List: {
        if ((field.flags & fields::kMultiSelect) && entry.second.size() == 1) {
            const bool is_option =
                std::any_of(field.options.begin(), field.options.end(),
                            [&](const auto& o) { return o.first == first; });
            if (!is_option) return choice_value(split_list(first));
        }
        return choice_value(non_empty(entry.second));
    }
    case Kind::PushButton:
    case Kind::Signature: return std::nullopt;
    }
    return std::nullopt;
}

// Writes /Ff on the field's own object; an object that is no dictionary is left alone.
void store_flags(quorvant_cos::document::Document& doc, const quorvant_cos::ObjRef& ref,
                 std::uint32_t flags) {
    (void)doc.update_dict(ref.num, ref.generation, [&](quorvant_cos::Dict& d) {
        d.set("Ff", quorvant_cos::Object(static_cast<std::int64_t>(flags)));
    });
}

}  // namespace

void apply_values(quorvant_cos::document::Document& doc, const Values& entries, Report& report,
                  quorvant_forms::Service& forms) {
    const std::vector<fields::Field> all = fields::read(doc);
    quorvant_forms::scripting::NoScripts no_scripts;
    for (const ValueEntry& entry : entries) {
        const auto found = std::find_if(all.begin(), all.end(),
                                        [&](const auto& f) { return f.full_name == entry.first; });
        if (found == all.end()) continue;
        const auto value = value_for(*found, entry);
        if (!value) continue;
        const bool read_only = (found->flags & fields::kReadOnly) && found->ref;
        if (read_only) store_flags(doc, *found->ref, found->flags & ~fields::kReadOnly);
        auto set = forms.set_value_with(doc, entry.first, *value, no_scripts);
        if (set) {
            ++report.values;
        } else {
            report.refused.push_back(entry.first);
        }
        if (read_only) store_flags(doc, *found->ref, found->flags);
    }
}

}  // namespace quorvant_xfdf::xfdf
