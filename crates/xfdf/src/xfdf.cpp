#include "quorvant_xfdf/xfdf.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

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
    // The first field of each name, as a search from the front would find it.
    std::unordered_map<std::string_view, const fields::Field*> by_name;
    by_name.reserve(all.size());
    for (const auto& f : all) by_name.try_emplace(f.full_name, &f);

    // All values go to the form library at once, so the form is read once, not once a value.
    // Read-only fields take the imported value too: their flag is lifted around the setting.
    std::vector<std::pair<std::string, FieldValue>> wanted;
    std::vector<const fields::Field*> lifted;
    std::unordered_set<const fields::Field*> is_lifted;
    for (const ValueEntry& entry : entries) {
        const auto found = by_name.find(entry.first);
        if (found == by_name.end()) continue;
        auto value = value_for(*found->second, entry);
        if (!value) continue;
        const fields::Field& field = *found->second;
        if ((field.flags & fields::kReadOnly) && field.ref && is_lifted.insert(&field).second) {
            store_flags(doc, *field.ref, field.flags & ~fields::kReadOnly);
            lifted.push_back(&field);
        }
        wanted.emplace_back(entry.first, std::move(*value));
    }
    if (wanted.empty()) return;
    const auto results = forms.set_values(doc, wanted);
    for (const fields::Field* field : lifted) store_flags(doc, *field->ref, field->flags);
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (results && i < results->size() && (*results)[i]) {
            ++report.values;
        } else {
            report.refused.push_back(wanted[i].first);
        }
    }
}

}  // namespace quorvant_xfdf::xfdf
