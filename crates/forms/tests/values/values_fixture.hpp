#pragma once
// Small one-page forms for the value writers' tests, readers of what they wrote, and a script
// runner that records every call.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_forms/scripting.hpp"

#include "form_fixture.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace values_fixture {

using form_fixture::Doc;

// The catalog (1), the page tree (2), the form (3) listing `fields`, the page (4) listing
// `annots`, then `objects`.
inline Doc form_with(const std::string& fields, const std::string& objects, const std::string& annots,
                     const std::string& form_extra = "") {
    return form_fixture::doc_of("1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >> endobj\n"
                                "2 0 obj << /Type /Pages /Kids [4 0 R] /Count 1 >> endobj\n"
                                "3 0 obj << /Fields [" + fields + "] " + form_extra + " >> endobj\n"
                                "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" +
                                annots + "] >> endobj\n" + objects);
}

// The field dictionaries as objects 10, 11, …, each listed by the form and the page.
inline Doc form(const std::vector<std::string>& fields, const std::string& objects = "",
                const std::string& form_extra = "") {
    std::string refs;
    std::string bodies;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string num = std::to_string(10 + i);
        refs += num + " 0 R ";
        bodies += num + " 0 obj " + fields[i] + " endobj\n";
    }
    return form_with(refs, bodies + objects, refs, form_extra);
}

inline std::vector<std::string> value_of(const Doc& doc, std::string_view name) {
    const auto fields = quorvant_forms::read::fields_with_adopted(doc).fields;
    const auto* f = form_fixture::named(fields, name);
    return f ? f->value : std::vector<std::string>{"<no field>"};
}

inline std::optional<quorvant_cos::Object> entry(const Doc& doc, std::uint32_t num, std::string_view key) {
    const auto object = doc.get(num);
    const quorvant_cos::Dict* d = object->as_dict();
    if (d == nullptr && object->as_stream()) d = &object->as_stream()->dict;
    if (d == nullptr) return std::nullopt;
    const auto* v = d->get(key);
    if (v == nullptr) return std::nullopt;
    return *doc.resolve(*v);
}

inline std::string name_entry(const Doc& doc, std::uint32_t num, std::string_view key) {
    const auto v = entry(doc, num, key);
    if (!v) return "<none>";
    const auto n = v->as_name();
    return n ? std::string(*n) : "<not a name>";
}

inline std::vector<std::int64_t> integers(const std::optional<quorvant_cos::Object>& v) {
    std::vector<std::int64_t> out;
    if (!v || !v->as_array()) return out;
    for (const auto& e : *v->as_array()) out.push_back(e.as_int().value_or(-1));
    return out;
}

// The decoded normal appearance of a widget whose /AP /N is one stream.
inline std::string appearance_text(const Doc& doc, std::uint32_t widget) {
    const auto ap = entry(doc, widget, "AP");
    if (!ap || !ap->as_dict()) return "<no AP>";
    const auto* n = ap->as_dict()->get("N");
    if (n == nullptr) return "<no N>";
    const auto stream = doc.resolve(*n);
    if (!stream->as_stream()) return "<N not a stream>";
    const auto bytes = stream->as_stream()->decoded_strict();
    if (!bytes) return "<undecodable>";
    return std::string(bytes->begin(), bytes->end());
}

// One script run as the runner saw it; `other_value` is the first value of the field named
// "other" in the snapshot handed in.
struct Call {
    std::uint8_t event = 0;
    std::string script;
    std::string field;
    std::string value;
    std::string other_value;
};

class Recorder final : public quorvant_forms::scripting::Scripts {
public:
    std::vector<Call> calls;
    std::function<quorvant_forms::scripting::ScriptResult(const Call&)> answer;

    quorvant_forms::scripting::ScriptResult run(std::uint8_t event, std::string_view script,
                                                const quorvant_forms::Field& field, std::string_view value,
                                                std::span<const quorvant_forms::Field> fields) override {
        Call call{event, std::string(script), field.name, std::string(value), "<none>"};
        for (const auto& f : fields)
            if (f.name == "other") call.other_value = f.value.empty() ? "" : f.value.front();
        calls.push_back(call);
        if (answer) return answer(call);
        return {std::string(value), true, {}, std::nullopt};
    }
};

} // namespace values_fixture
