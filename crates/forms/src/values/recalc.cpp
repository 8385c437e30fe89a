// Recalculation in calculation order, and the operations that end with it: a value by name,
// a batch of values, and a reset.

#include "quorvant_forms/values.hpp"

#include "quorvant_cos/document/document.hpp"
#include "quorvant_forms/af/calc.hpp"
#include "quorvant_forms/calc_order.hpp"
#include "quorvant_forms/kept_read.hpp"
#include "quorvant_forms/read.hpp"

#include "values/common.hpp"

#include <algorithm>
#include <string>
#include <unordered_set>

namespace quorvant_forms::values {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::PdfString;
using detail::update;

namespace {

// The values a calculation reads under a name: every field so named or below it in the name
// tree, in snapshot order, each with its first value. A field without a value gives the empty
// text, which counts as 0: a quantity left empty makes its row's product 0, as the form's own
// stored totals and other viewers have it, not the product of the other factors.
af::calc::Lookup lookup_over(const std::vector<Field>& snapshot) {
    return [&snapshot](std::string_view name) {
        std::vector<std::string> out;
        for (const auto& f : snapshot) {
            const bool named = f.name == name ||
                               (f.name.size() > name.size() && f.name.starts_with(name) && f.name[name.size()] == '.');
            if (named) out.push_back(f.value.empty() ? std::string() : f.value.front());
        }
        return out;
    };
}

Field* with_reference(std::vector<Field>& fields, ObjRef ref) {
    const auto it = std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.reference == ref; });
    return it == fields.end() ? nullptr : &*it;
}

} // namespace

Result<std::uint64_t> recalculate_with(Doc& doc, scripting::Scripts& scripts) {
    std::vector<Field> snapshot = read::fields_with_adopted(doc).fields;
    if (std::none_of(snapshot.begin(), snapshot.end(), calc_order::calculates)) return 0;
    std::vector<ObjRef> order;
    for (const auto& [position, listed] : calc_order::run_order(doc, snapshot).entries)
        if (position < snapshot.size()) order.push_back(snapshot[position].reference);

    std::uint64_t count = 0;
    for (const auto ref : order) {
        const Field* found = with_reference(snapshot, ref);
        if (found == nullptr) continue;
        const Field field = *found;
        const std::string current = field.value.empty() ? std::string() : field.value.front();
        std::string result;
        if (!field.actions.calculate_script) {
            auto calculated = af::calc::calculate(field.actions.calculate, lookup_over(snapshot));
            if (!calculated) continue;
            result = std::move(*calculated);
        } else {
            auto run = scripts.run(scripting::kCalculate, *field.actions.calculate_script, field, current, snapshot);
            if (auto r = scripting::apply_changes(doc, run.changes, field.name); !r) return std::unexpected(r.error());
            if (!run.changes.empty()) snapshot = read::fields_with_adopted(doc).fields;
            if (!run.accepted) continue;
            result = std::move(run.value);
        }
        if (result == current) continue;
        if (field.kind != FieldKind::Text && field.kind != FieldKind::Combo) continue;
        if (auto r = update(doc, ref, [&](Dict& d) { d.set("V", Object(PdfString::text(result))); }); !r)
            return std::unexpected(r.error());
        // The snapshot holds every value written so far, this one included: a format script
        // reads the form from it instead of from a fresh read of every field.
        if (Field* held = with_reference(snapshot, ref)) held->value = {result};
        if (auto r = detail::redraw_over(doc, field, {result}, scripts, snapshot); !r)
            return std::unexpected(r.error());
        ++count;
    }
    return count;
}

std::vector<std::string> calculations_changed(std::span<const Field> before, std::span<const Field> after) {
    return af::calc::changed_calculations(before, after);
}

Result<void> set_value_with(Doc& doc, std::string_view name, const FieldValue& value,
                            scripting::Scripts& scripts) {
    // The kept read: a value typed into one field of a large form reads that field alone.
    const auto read = read::fields_kept(doc);
    const auto& fields = read->fields;
    if (fields.empty()) return std::unexpected(FormError::no_fields());
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name == name) positions.push_back(i);
    if (auto r = fill(doc, fields, positions, name, value, scripts); !r) return r;
    // A fill sets values and appearances, never a calculation: a form none of whose fields
    // calculates is spared the second reading of every field the recalculation would make.
    if (std::none_of(fields.begin(), fields.end(), calc_order::calculates)) return {};
    auto count = recalculate_with(doc, scripts);
    if (!count) return std::unexpected(std::move(count).error());
    return {};
}

Result<std::vector<Result<void>>>
set_values(Doc& doc, const std::vector<std::pair<std::string, FieldValue>>& values) {
    scripting::NoScripts none;
    NamedFields snapshot = NamedFields::read(doc);
    std::unordered_set<ObjRef> written;
    std::vector<Result<void>> results;
    bool any = false;
    for (const auto& [name, value] : values) {
        if (snapshot.fields.empty()) {
            while (results.size() < values.size()) results.push_back(std::unexpected(FormError::no_fields()));
            break;
        }
        std::vector<std::size_t> positions(snapshot.positions(name).begin(), snapshot.positions(name).end());
        const bool seen = std::any_of(positions.begin(), positions.end(), [&](std::size_t p) {
            return written.contains(snapshot.fields[p].reference);
        });
        if (seen) {
            snapshot = NamedFields::read(doc);
            written.clear();
            positions.assign(snapshot.positions(name).begin(), snapshot.positions(name).end());
        }
        auto r = fill(doc, snapshot.fields, positions, name, value, none);
        for (const auto p : positions)
            if (p < snapshot.fields.size()) written.insert(snapshot.fields[p].reference);
        any = any || r.has_value();
        results.push_back(std::move(r));
    }
    if (any)
        if (auto count = recalculate_with(doc, none); !count) return std::unexpected(std::move(count).error());
    return results;
}

Result<std::uint64_t> reset(Doc& doc, const std::optional<std::vector<std::string>>& names) {
    const auto fields = read::fields_with_adopted(doc).fields;
    if (fields.empty()) return std::unexpected(FormError::no_fields());
    std::unordered_set<std::string> wanted;
    if (names) {
        for (const auto& n : *names) {
            const bool borne = std::any_of(fields.begin(), fields.end(), [&](const Field& f) { return f.name == n; });
            if (!borne) return std::unexpected(FormError::no_such_field(n));
            wanted.insert(n);
        }
    }
    scripting::NoScripts none;
    std::uint64_t count = 0;
    for (const auto& field : fields) {
        if (names && !wanted.contains(field.name)) continue;
        if (field.value == field.default_value) continue;
        const auto& d = field.default_value;
        FieldValue value;
        switch (field.kind) {
        case FieldKind::Text: value = FieldValue::Text{d.empty() ? std::string() : d.front()}; break;
        case FieldKind::CheckBox: value = FieldValue::Check{!d.empty()}; break;
        case FieldKind::Radio:
            value = FieldValue::Radio{d.empty() ? std::nullopt : std::optional<std::string>(d.front())};
            break;
        case FieldKind::Combo:
        case FieldKind::List: value = FieldValue::Choice{d}; break;
        case FieldKind::PushButton:
        case FieldKind::Signature: continue;
        }
        Field free_to_clear = field;
        free_to_clear.flags &= ~kNoToggleToOff;
        if (auto r = write_value(doc, free_to_clear, value, none); !r) return std::unexpected(r.error());
        ++count;
    }
    auto recalculated = recalculate_with(doc, none);
    if (!recalculated) return std::unexpected(std::move(recalculated).error());
    return count;
}

} // namespace quorvant_forms::values
