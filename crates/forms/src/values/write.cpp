// Writing one field's value by its kind, the states of check boxes and radio groups, and all
// fields of one name.

#include "quorvant_forms/values.hpp"

#include "quorvant_cos/document/document.hpp"
#include "quorvant_forms/af/format.hpp"
#include "quorvant_forms/appearance_streams.hpp"
#include "quorvant_forms/author/tree.hpp"
#include "quorvant_forms/read.hpp"

#include "af/text.hpp"
#include "values/common.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>
#include <variant>

namespace quorvant_forms::values {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::PdfString;
using detail::dict_of;
using detail::update;

namespace {

FormError message(std::string text) { return FormError::message_of(std::move(text)); }

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? ", " : "") + parts[i];
    return out;
}

std::size_t scalar_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count) af::text::next(text, pos);
    return count;
}

FormError wrong_kind(const Field& field, const FieldValue& value) {
    return message(quoted_name(field.name) + " is a " + std::string(debug_name(field.kind)) +
                   " field and can't take " + debug_text(value));
}

// True when a dictionary above the field holds /V: the reader would hand that value down
// again if the field's own were removed.
bool ancestor_holds_value(const Doc& doc, ObjRef field) {
    const auto chain = field_chain(doc, field);
    for (std::size_t i = 1; i < chain.size(); ++i) {
        const auto object = doc.get(chain[i].num);
        const Dict* d = dict_of(*object);
        if (d != nullptr && d->get("V") != nullptr) return true;
    }
    return false;
}

std::optional<std::string> first_on_state(const Field& field) {
    for (const auto& w : field.widgets)
        if (w.on_state) return w.on_state;
    return std::nullopt;
}

Result<void> write_text(Doc& doc, const Field& field, const FieldValue& value,
                        scripting::Scripts& scripts) {
    const auto* text_value = std::get_if<FieldValue::Text>(&value);
    if (text_value == nullptr) return std::unexpected(wrong_kind(field, value));
    std::string text = text_value->text;
    if (field.max_len && scalar_count(text) > *field.max_len)
        return std::unexpected(message(quoted_name(field.name) + " takes at most " +
                                       std::to_string(*field.max_len) + " characters"));
    auto typed = af::format::keystroke(field.actions.format, field.name, text);
    if (!typed) return std::unexpected(FormError::refused(std::move(typed).error()));
    text = std::move(*typed);
    if (auto refusal = af::format::validate(field.actions.validate, text))
        return std::unexpected(message(std::move(*refusal)));
    auto accepted = scripting::accept(doc, field, text, scripts);
    if (!accepted) return std::unexpected(std::move(accepted).error());
    text = std::move(*accepted);
    const bool inherited = text.empty() && ancestor_holds_value(doc, field.reference);
    auto stored = update(doc, field.reference, [&](Dict& d) {
        if (!text.empty()) d.set("V", Object(PdfString::text(text)));
        else if (inherited) d.set("V", Object::string(""));
        else d.remove("V");
        d.remove("RV");
    });
    if (!stored) return stored;
    return redraw(doc, field, {text}, scripts);
}

Result<void> write_check_box(Doc& doc, const Field& field, const FieldValue& value) {
    const std::string on_state = first_on_state(field).value_or("Yes");
    const auto refused = [&] {
        return message(quoted_name(field.name) + " is a check box: use true or false");
    };
    bool on = false;
    // The state turned on: a word naming one widget's own state (check boxes that share a name
    // but export Yes1, Yes2, …) turns on that one, any other "on" word the first.
    std::string turned_on = on_state;
    std::optional<std::string> word;
    if (const auto* c = std::get_if<FieldValue::Check>(&value)) {
        on = c->on;
    } else if (const auto* r = std::get_if<FieldValue::Radio>(&value)) {
        word = r->export_value;
    } else if (const auto* t = std::get_if<FieldValue::Text>(&value)) {
        word = t->text;
    } else {
        return std::unexpected(refused());
    }
    if (word) {
        const std::string_view t = af::text::trim(*word);
        if (auto named = field.state_for(t)) {
            on = true;
            turned_on = std::move(*named);
        } else if (t == on_state) {
            on = true;
        } else {
            const std::string lower = af::text::lower(t);
            static constexpr std::string_view kOn[] = {"1", "x", "on", "yes", "true", "checked"};
            static constexpr std::string_view kOff[] = {"", "0", "no", "off", "false", "unchecked"};
            if (std::find(std::begin(kOn), std::end(kOn), lower) != std::end(kOn)) on = true;
            else if (std::find(std::begin(kOff), std::end(kOff), lower) == std::end(kOff))
                return std::unexpected(refused());
        }
    }
    return set_states(doc, field, on ? std::optional<std::string>(turned_on) : std::nullopt);
}

Result<void> write_radio(Doc& doc, const Field& field, const FieldValue& value) {
    const std::string name = quoted_name(field.name);
    std::optional<std::string> wanted;
    bool off = false;
    if (const auto* c = std::get_if<FieldValue::Check>(&value)) {
        if (c->on) return std::unexpected(message(name + " is a radio group: choose one of its options"));
        off = true;
    } else if (std::holds_alternative<FieldValue::Choice>(value)) {
        return std::unexpected(message(name + " is a radio group: choose one of its options"));
    } else if (const auto* r = std::get_if<FieldValue::Radio>(&value)) {
        if (r->export_value) wanted = r->export_value;
        else off = true;
    } else if (const auto* t = std::get_if<FieldValue::Text>(&value)) {
        if (t->text.empty()) off = true;
        else wanted = t->text;
    }
    if (off) {
        if ((field.flags & kNoToggleToOff) != 0 && !field.value.empty())
            return std::unexpected(message(name + " must keep one option selected"));
        return set_states(doc, field, std::nullopt);
    }
    const std::string state = field.state_for(*wanted).value_or(*wanted);
    for (const auto& w : field.widgets)
        if (w.on_state == state) return set_states(doc, field, state);
    std::vector<std::string> options;
    const bool parallel = field.options.size() == field.widgets.size();
    for (std::size_t i = 0; i < field.widgets.size(); ++i) {
        const auto& w = field.widgets[i];
        if (!w.on_state) continue;
        options.push_back(parallel ? field.options[i].first : *w.on_state);
    }
    return std::unexpected(message(name + " has no option " + quoted_name(state) + " (options: " +
                                   joined(options) + ")"));
}

// How many rows of a list widget show, from its box and row layout.
std::uint64_t visible_rows(const Widget& widget) {
    const auto& rows = *widget.list_rows;
    const bool turned = widget.rotation == 90 || widget.rotation == 270;
    const double extent = turned ? widget.rect[2] - widget.rect[0] : widget.rect[3] - widget.rect[1];
    if (!std::isfinite(extent) || !(rows.row_height > 0)) return 1;
    const double quotient = std::floor((extent - rows.inset) / rows.row_height);
    if (!(quotient >= 1)) return 1;
    return static_cast<std::uint64_t>(std::min(quotient, 10'000.0));
}

Result<void> write_choice(Doc& doc, const Field& field, const FieldValue& value,
                          scripting::Scripts& scripts) {
    if (std::holds_alternative<FieldValue::Check>(value) ||
        std::holds_alternative<FieldValue::Radio>(value))
        return std::unexpected(wrong_kind(field, value));
    std::vector<std::string> items;
    if (const auto* t = std::get_if<FieldValue::Text>(&value)) {
        if (!t->text.empty()) items.push_back(t->text);
    } else {
        items = std::get<FieldValue::Choice>(value).items;
    }
    const bool multi = field.kind == FieldKind::List && (field.flags & kMultiSelect) != 0;
    if (items.size() > 1 && !multi)
        return std::unexpected(message(quoted_name(field.name) + " takes a single value"));

    std::vector<std::string> values;
    for (const auto& item : items) {
        if (field.options.empty()) {
            values.push_back(item);
            continue;
        }
        const auto it = std::find_if(field.options.begin(), field.options.end(), [&](const auto& o) {
            return o.first == item || o.second == item;
        });
        if (it != field.options.end()) {
            values.push_back(it->first);
        } else if (field.kind == FieldKind::Combo && (field.flags & kEdit) != 0) {
            values.push_back(item);
        } else {
            return std::unexpected(message(quoted_name(field.name) + " has no option " +
                                           quoted_name(item) + " (options: " +
                                           joined(read::display_texts(field.options)) + ")"));
        }
    }
    std::vector<std::uint64_t> selected;
    for (const auto& v : values) {
        const auto it = std::find_if(field.options.begin(), field.options.end(),
                                     [&](const auto& o) { return o.first == v; });
        if (it != field.options.end())
            selected.push_back(static_cast<std::uint64_t>(it - field.options.begin()));
    }
    std::sort(selected.begin(), selected.end());

    std::optional<std::uint64_t> new_top;
    if (field.kind == FieldKind::List && !field.widgets.empty() && field.widgets[0].list_rows) {
        const auto& first = field.widgets[0];
        const std::uint64_t top = first.list_rows->top_index;
        const auto shown = appearance::ListRows::top_showing(top, selected, visible_rows(first),
                                                             field.options.size());
        if (shown.first != top) new_top = shown.first;
    }
    const bool inherited = values.empty() && ancestor_holds_value(doc, field.reference);
    auto stored = update(doc, field.reference, [&](Dict& d) {
        if (values.size() == 1) {
            d.set("V", Object(PdfString::text(values[0])));
        } else if (values.size() > 1) {
            Array array;
            for (const auto& v : values) array.push_back(Object(PdfString::text(v)));
            d.set("V", Object(std::move(array)));
        } else if (inherited) {
            d.set("V", Object::string(""));
        } else {
            d.remove("V");
        }
        if (selected.empty()) {
            d.remove("I");
        } else {
            Array positions;
            for (const auto p : selected)
                positions.push_back(Object::integer(static_cast<std::int64_t>(
                    std::min<std::uint64_t>(p, std::numeric_limits<std::int64_t>::max()))));
            d.set("I", Object(std::move(positions)));
        }
        if (new_top) d.set("TI", Object::integer(static_cast<std::int64_t>(*new_top)));
    });
    if (!stored) return stored;
    if (new_top) {
        for (const auto& w : field.widgets) {
            if (w.reference == field.reference) continue;
            const auto object = doc.get(w.reference.num);
            const Dict* d = dict_of(*object);
            if (d == nullptr || d->get("TI") == nullptr) continue;
            if (auto r = update(doc, w.reference, [&](Dict& wd) {
                    wd.set("TI", Object::integer(static_cast<std::int64_t>(*new_top)));
                });
                !r)
                return r;
        }
    }
    return redraw(doc, field, values, scripts);
}

// True when the signature field, or a dictionary above it, holds a value.
bool signed_field(const Doc& doc, ObjRef field) {
    std::unordered_set<ObjRef> seen;
    ObjRef at = field;
    for (std::size_t n = 0; n < 65; ++n) {
        if (!seen.insert(at).second) return false;
        const auto object = doc.get(at.num);
        const Dict* d = dict_of(*object);
        if (d == nullptr) return false;
        if (d->get("V") != nullptr) return true;
        const auto parent = d->reference("Parent");
        if (!parent) return false;
        at = *parent;
    }
    return false;
}

// Fonts written inside the form's /DR become objects of their own, so that the appearances
// drawn now can point at them.
Result<void> fonts_as_objects(Doc& doc) {
    const Object* root = doc.trailer().get("Root");
    const auto catalog_ref = root != nullptr ? root->as_ref() : std::nullopt;
    if (!catalog_ref) return {};
    const auto catalog_object = doc.get(catalog_ref->num);
    const Dict* catalog = dict_of(*catalog_object);
    if (catalog == nullptr) return {};
    const Object* entry = catalog->get("AcroForm");
    if (entry == nullptr) return {};
    const auto form_ref = entry->as_ref();
    Dict form;
    if (form_ref) {
        const auto form_object = doc.get(form_ref->num);
        const Dict* d = dict_of(*form_object);
        if (d == nullptr) return {};
        form = *d;
    } else if (const Dict* d = entry->as_dict()) {
        form = *d;
    } else {
        return {};
    }
    auto [resources, fonts] = author::tree::form_fonts(doc, form);
    if (!author::tree::inline_fonts_as_objects(doc, fonts)) return {};
    author::tree::store_form_fonts(doc, form, std::move(resources), std::move(fonts));
    if (form_ref)
        return update(doc, *form_ref, [&](Dict& d) { d = std::move(form); });
    return update(doc, *catalog_ref, [&](Dict& d) { d.set("AcroForm", Object(std::move(form))); });
}

} // namespace

std::string debug_text(const FieldValue& value) {
    if (const auto* t = std::get_if<FieldValue::Text>(&value)) return "Text(" + quoted_name(t->text) + ")";
    if (const auto* c = std::get_if<FieldValue::Check>(&value))
        return std::string("Check(") + (c->on ? "true" : "false") + ")";
    if (const auto* r = std::get_if<FieldValue::Radio>(&value))
        return r->export_value ? "Radio(Some(" + quoted_name(*r->export_value) + "))" : "Radio(None)";
    const auto& items = std::get<FieldValue::Choice>(value).items;
    std::vector<std::string> quoted;
    for (const auto& i : items) quoted.push_back(quoted_name(i));
    return "Choice([" + joined(quoted) + "])";
}

NamedFields NamedFields::read(const Doc& doc) {
    NamedFields out;
    out.fields = read::fields_with_adopted(doc).fields;
    for (std::size_t i = 0; i < out.fields.size(); ++i) out.by_name[out.fields[i].name].push_back(i);
    return out;
}

std::span<const std::size_t> NamedFields::positions(std::string_view name) const {
    const auto it = by_name.find(std::string(name));
    if (it == by_name.end()) return {};
    return it->second;
}

std::vector<ObjRef> field_chain(const Doc& doc, ObjRef start) {
    std::vector<ObjRef> chain{start};
    while (chain.size() < kMaxChain) {
        const auto object = doc.get(chain.back().num);
        const Dict* d = dict_of(*object);
        if (d == nullptr) break;
        const auto parent = d->reference("Parent");
        if (!parent || std::find(chain.begin(), chain.end(), *parent) != chain.end()) break;
        chain.push_back(*parent);
    }
    return chain;
}

Result<void> set_states(Doc& doc, const Field& field, const std::optional<std::string>& state) {
    const std::string v = state ? name_bytes(*state) : std::string("Off");
    if (auto r = update(doc, field.reference, [&](Dict& d) { d.set("V", Object::name(v)); }); !r)
        return r;
    for (const auto& w : field.widgets) {
        std::optional<std::string> on_state = w.on_state;
        const auto object = doc.get(w.reference.num);
        const Dict* d = dict_of(*object);
        if (d == nullptr)
            return std::unexpected(
                FormError::from_cos(quorvant_cos::CosError::not_dictionary(w.reference)));
        if (d->get("AP") == nullptr) {
            const std::string on_name = w.on_state.value_or(state.value_or("Yes"));
            // The widget draws this on state from now on, so it shows as on when set to it.
            on_state = on_name;
            Dict ap = appearance::check_box_states(doc, w, field.kind, on_name, field.da);
            if (auto r = update(doc, w.reference, [&](Dict& wd) { wd.set("AP", Object(std::move(ap))); }); !r)
                return r;
        }
        const bool on = on_state && state && *state == *on_state;
        const std::string as = on ? name_bytes(*state) : std::string("Off");
        // A state drawn with a font the widget lacks would print without its tick.
        auto mended =
            on ? appearance::mended_on_state(doc, w, field.kind, as, field.da) : std::nullopt;
        if (auto r = update(doc, w.reference, [&](Dict& wd) {
                if (mended) wd.set("AP", Object(std::move(*mended)));
                wd.set("AS", Object::name(as));
            });
            !r)
            return r;
    }
    return {};
}

Result<void> write_value(Doc& doc, const Field& field, const FieldValue& value,
                         scripting::Scripts& scripts) {
    switch (field.kind) {
    case FieldKind::Text: return write_text(doc, field, value, scripts);
    case FieldKind::CheckBox: return write_check_box(doc, field, value);
    case FieldKind::Radio: return write_radio(doc, field, value);
    case FieldKind::PushButton:
        return std::unexpected(message(quoted_name(field.name) + " is a button; it has no value"));
    case FieldKind::Signature:
        return std::unexpected(message(quoted_name(field.name) +
                                       " is a signature field; sign it with Fill & Sign or a digital ID"));
    case FieldKind::Combo:
    case FieldKind::List: return write_choice(doc, field, value, scripts);
    }
    return std::unexpected(wrong_kind(field, value));
}

Result<void> fill(Doc& doc, std::span<const Field> fields, std::span<const std::size_t> positions,
                  std::string_view name, const FieldValue& value, scripting::Scripts& scripts) {
    if (positions.empty() || positions.front() >= fields.size())
        return std::unexpected(FormError::no_such_field(std::string(name)));
    const Field& primary = fields[positions.front()];
    if ((primary.flags & kReadOnly) != 0) return std::unexpected(FormError::read_only(std::string(name)));
    if (auto r = write_value(doc, primary, value, scripts); !r) return r;

    const bool any_signed = std::any_of(fields.begin(), fields.end(), [&](const Field& f) {
        return f.kind == FieldKind::Signature && signed_field(doc, f.reference);
    });
    if (!any_signed)
        if (auto r = fonts_as_objects(doc); !r) return r;

    std::vector<const Field*> twins;
    for (const auto p : positions)
        if (p < fields.size() && fields[p].reference != primary.reference && fields[p].kind == primary.kind)
            twins.push_back(&fields[p]);
    if (twins.empty()) return {};

    std::vector<std::string> written;
    for (const auto& f : read::fields_with_adopted(doc).fields)
        if (f.reference == primary.reference) {
            written = f.value;
            break;
        }
    const auto primary_object = doc.get(primary.reference.num);
    const Dict* primary_dict = dict_of(*primary_object);
    const Object* v = primary_dict != nullptr ? primary_dict->get("V") : nullptr;
    const Object* i = primary_dict != nullptr ? primary_dict->get("I") : nullptr;
    const std::optional<Object> primary_v = v != nullptr ? std::optional<Object>(*v) : std::nullopt;
    const std::optional<Object> primary_i = i != nullptr ? std::optional<Object>(*i) : std::nullopt;

    for (const Field* twin : twins) {
        Result<void> r;
        switch (twin->kind) {
        case FieldKind::CheckBox:
            r = set_states(doc, *twin,
                           written.empty() ? std::nullopt
                                           : std::optional<std::string>(first_on_state(*twin).value_or("Yes")));
            break;
        case FieldKind::Radio: {
            std::optional<std::string> state;
            if (!written.empty())
                for (const auto& w : twin->widgets)
                    if (w.on_state == written.front()) state = written.front();
            r = set_states(doc, *twin, state);
            break;
        }
        case FieldKind::Text:
        case FieldKind::Combo:
        case FieldKind::List:
            r = update(doc, twin->reference, [&](Dict& d) {
                if (primary_v) d.set("V", *primary_v);
                else d.remove("V");
                if (primary_i) d.set("I", *primary_i);
                else d.remove("I");
                d.remove("RV");
            });
            if (r) r = redraw(doc, *twin, written, scripts);
            break;
        case FieldKind::PushButton:
        case FieldKind::Signature: break;
        }
        if (!r) return r;
    }
    return {};
}

} // namespace quorvant_forms::values
