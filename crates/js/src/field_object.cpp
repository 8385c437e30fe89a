// Field objects: what "getField" and the event's target hand a script. An object keeps no state
// of its own; each of its natives captured the field's full name and looks the field up by it in
// the run's working field list at every call, so two objects for one name always agree and a
// member taken off its object still acts on its field.

#include "members.hpp"
#include "script.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace quorvant_js::document {

namespace {

// A hidden symbol (what DUK_HIDDEN_SYMBOL spells), as an array rather than a pointer: the
// interpreter caches literal keys by address.
constexpr char kNameKey[] = "\xFF"
                            "quorvant_field";

enum Kind : std::uint8_t {
    kText = 0,
    kCheckBox = 1,
    kRadio = 2,
    kCombo = 3,
    kListBox = 4,
    kButton = 5,
    kSignature = 6,
};

bool is_button_group(const model::FieldState& f) {
    return f.kind == kCheckBox || f.kind == kRadio;
}

// The full name the running native captured. The datum is a hidden symbol property, which no
// script can reach, so it is always the string put there.
std::string captured_name(duk_context* ctx) {
    duk_push_current_function(ctx);
    (void)duk_get_prop_literal(ctx, -1, kNameKey);
    std::string name = host::text(ctx, -1);
    duk_pop_2(ctx);
    return name;
}

// A private copy of the field's current record; the host is held only while it is copied.
model::FieldState read(duk_context* ctx, const std::string& name) {
    std::size_t i = host::field_index(ctx, name);
    model::FieldState f;
    {
        auto h = host::host(ctx);
        f = h->field_list()[i];
    }
    host::charge(ctx, host::copy_cost(f));
    return f;
}

// Changes the field's record in the working list and marks it changed. Every argument must be
// converted before: `change` runs with the host held and must not run script code.
template <class Change> void write(duk_context* ctx, const std::string& name, Change&& change) {
    std::size_t i = host::field_index(ctx, name);
    bool gone = false;
    {
        auto h = host::host(ctx);
        if (i >= h->field_list().size())
            gone = true;
        else
            change(h->write(i));
    }
    if (gone) host::error(ctx, "the field is no longer available");
}

void push_strings(duk_context* ctx, const std::vector<std::string>& list) {
    duk_idx_t arr = duk_push_array(ctx);
    for (std::size_t i = 0; i < list.size(); ++i) {
        host::push_text(ctx, list[i]);
        duk_put_prop_index(ctx, arr, static_cast<duk_uarridx_t>(i));
    }
}

void push_number(duk_context* ctx, std::uint64_t n) {
    duk_push_number(ctx, static_cast<double>(n));
}

void push_value(duk_context* ctx, const model::FieldState& f) {
    if (is_button_group(f)) {
        host::push_text(ctx, f.value.empty() ? std::string_view("Off") : f.value.front());
        return;
    }
    if (f.kind == kListBox && f.value.size() >= 2) {
        push_strings(ctx, f.value);
        return;
    }
    std::string_view t = f.value.empty() ? std::string_view() : f.value.front();
    if (auto n = host::numeric_text(t))
        duk_push_number(ctx, *n);
    else
        host::push_text(ctx, t);
}

std::string value_as_string(const model::FieldState& f) {
    if (is_button_group(f)) return f.value.empty() ? "Off" : f.value.front();
    std::string out;
    for (std::size_t i = 0; i < f.value.size(); ++i) {
        if (i > 0) out += ',';
        out += f.value[i];
    }
    return out;
}

const char* type_name(std::uint8_t kind) {
    switch (kind) {
    case kText:
        return "text";
    case kCheckBox:
        return "checkbox";
    case kRadio:
        return "radiobutton";
    case kCombo:
        return "combobox";
    case kListBox:
        return "listbox";
    case kButton:
        return "button";
    case kSignature:
        return "signature";
    default:
        return "text";
    }
}

// The option positions whose export value is one of the values, in option order.
std::vector<std::size_t> current_indices(const model::FieldState& f) {
    std::vector<std::string_view> values(f.value.begin(), f.value.end());
    std::sort(values.begin(), values.end());
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < f.options.size(); ++i) {
        if (std::binary_search(values.begin(), values.end(),
                               std::string_view(f.options[i].first))) {
            out.push_back(i);
        }
    }
    return out;
}

// What a written value list keeps: a check box or radio button its first entry that is neither
// empty nor "Off", a list box every entry, other kinds their first entry.
std::vector<std::string> kept_value(std::uint8_t kind, std::vector<std::string> list) {
    if (kind == kCheckBox || kind == kRadio) {
        for (auto& v : list) {
            if (!v.empty() && v != "Off") return {std::move(v)};
        }
        return {};
    }
    if (kind == kListBox) return list;
    if (list.empty()) return {};
    return {std::move(list.front())};
}

// ToNumber truncated toward zero into the signed 32-bit range (NaN 0), then clamped to 0..3.
std::int32_t display_of(double d) {
    if (std::isnan(d) || d <= 0) return 0;
    if (d >= 3) return 3;
    return static_cast<std::int32_t>(d);
}

enum class Prop {
    Value,
    ValueAsString,
    DefaultValue,
    Type,
    Name,
    Readonly,
    Required,
    Display,
    Hidden,
    NumItems,
    CharLimit,
    ExportValues,
    CurrentValueIndices,
    TextColor,
    FillColor,
};

template <Prop P> duk_ret_t get(duk_context* ctx) {
    const model::FieldState f = read(ctx, captured_name(ctx));
    if constexpr (P == Prop::Value) {
        push_value(ctx, f);
    } else if constexpr (P == Prop::ValueAsString) {
        host::push_text(ctx, value_as_string(f));
    } else if constexpr (P == Prop::DefaultValue) {
        host::push_text(ctx,
                        f.default_value.empty() ? std::string_view() : f.default_value.front());
    } else if constexpr (P == Prop::Type) {
        duk_push_string(ctx, type_name(f.kind));
    } else if constexpr (P == Prop::Name) {
        host::push_text(ctx, f.name);
    } else if constexpr (P == Prop::Readonly) {
        duk_push_boolean(ctx, f.read_only);
    } else if constexpr (P == Prop::Required) {
        duk_push_boolean(ctx, f.required);
    } else if constexpr (P == Prop::Display) {
        duk_push_int(ctx, f.display);
    } else if constexpr (P == Prop::Hidden) {
        duk_push_boolean(ctx, f.display == 1);
    } else if constexpr (P == Prop::NumItems) {
        push_number(ctx, f.options.size());
    } else if constexpr (P == Prop::CharLimit) {
        push_number(ctx, f.max_len.value_or(0));
    } else if constexpr (P == Prop::ExportValues) {
        duk_idx_t arr = duk_push_array(ctx);
        for (std::size_t i = 0; i < f.options.size(); ++i) {
            host::push_text(ctx, f.options[i].first);
            duk_put_prop_index(ctx, arr, static_cast<duk_uarridx_t>(i));
        }
    } else if constexpr (P == Prop::CurrentValueIndices) {
        auto indices = current_indices(f);
        if (indices.size() == 1) {
            push_number(ctx, indices.front());
        } else {
            duk_idx_t arr = duk_push_array(ctx);
            for (std::size_t i = 0; i < indices.size(); ++i) {
                push_number(ctx, indices[i]);
                duk_put_prop_index(ctx, arr, static_cast<duk_uarridx_t>(i));
            }
        }
    } else if constexpr (P == Prop::TextColor) {
        host::push_colour(ctx, f.text_color);
    } else {
        static_assert(P == Prop::FillColor);
        host::push_colour(ctx, f.fill_color);
    }
    return 1;
}

// Each setter converts its argument first: a conversion that throws leaves every record and
// the set of changed fields as they were.
template <Prop P> duk_ret_t set(duk_context* ctx) {
    const std::string name = captured_name(ctx);
    if constexpr (P == Prop::Value) {
        auto list = host::strings(ctx, 0);
        std::size_t bytes = 0;
        for (const auto& v : list) bytes += v.size();
        host::check_value_length(ctx, bytes);
        write(ctx, name,
              [&](model::FieldState& f) { f.value = kept_value(f.kind, std::move(list)); });
    } else if constexpr (P == Prop::Readonly) {
        bool on = duk_to_boolean(ctx, 0) != 0;
        write(ctx, name, [&](model::FieldState& f) { f.read_only = on; });
    } else if constexpr (P == Prop::Required) {
        bool on = duk_to_boolean(ctx, 0) != 0;
        write(ctx, name, [&](model::FieldState& f) { f.required = on; });
    } else if constexpr (P == Prop::Display) {
        std::int32_t display = display_of(duk_to_number(ctx, 0));
        write(ctx, name, [&](model::FieldState& f) { f.display = display; });
    } else if constexpr (P == Prop::Hidden) {
        bool on = duk_to_boolean(ctx, 0) != 0;
        write(ctx, name, [&](model::FieldState& f) { f.display = on ? 1 : 0; });
    } else if constexpr (P == Prop::TextColor) {
        auto list = host::strings(ctx, 0);
        write(ctx, name, [&](model::FieldState& f) { f.text_color = std::move(list); });
    } else {
        static_assert(P == Prop::FillColor);
        auto list = host::strings(ctx, 0);
        write(ctx, name, [&](model::FieldState& f) { f.fill_color = std::move(list); });
    }
    return 0;
}

// The methods are variadic natives: whether a second argument was passed at all decides their
// flag, which a fixed argument count would hide.
double number_argument(duk_context* ctx, duk_idx_t nargs) {
    // ToNumber(undefined) for an absent argument.
    if (nargs < 1) return std::numeric_limits<double>::quiet_NaN();
    return duk_to_number(ctx, 0);
}

bool flag_argument(duk_context* ctx, duk_idx_t nargs) {
    if (nargs < 2) return true;
    return duk_to_boolean(ctx, 1) != 0;
}

duk_ret_t get_item_at(duk_context* ctx) {
    duk_idx_t nargs = duk_get_top(ctx);
    const std::string name = captured_name(ctx);
    const model::FieldState f = read(ctx, name);
    double n = number_argument(ctx, nargs);
    bool want_export = flag_argument(ctx, nargs);
    std::uint64_t count = f.options.size();
    std::uint64_t index = n < 0 ? (count == 0 ? 0 : count - 1) : host::to_index(n);
    if (index >= count) host::error(ctx, fmt::format("{} has no item {}", name, index));
    const auto& option = f.options[static_cast<std::size_t>(index)];
    host::push_text(ctx, want_export ? option.first : option.second);
    return 1;
}

duk_ret_t is_box_checked(duk_context* ctx) {
    duk_idx_t nargs = duk_get_top(ctx);
    const model::FieldState f = read(ctx, captured_name(ctx));
    std::uint64_t index = host::to_index(number_argument(ctx, nargs));
    bool checked = index < f.options.size() && !f.value.empty() &&
                   f.value.front() == f.options[static_cast<std::size_t>(index)].first;
    duk_push_boolean(ctx, checked);
    return 1;
}

duk_ret_t check_this_box(duk_context* ctx) {
    duk_idx_t nargs = duk_get_top(ctx);
    const std::string name = captured_name(ctx);
    const model::FieldState f = read(ctx, name);
    std::uint64_t index = host::to_index(number_argument(ctx, nargs));
    bool on = flag_argument(ctx, nargs);
    if (index >= f.options.size())
        host::error(ctx, fmt::format("{} has no widget {}", name, index));
    std::string state = f.options[static_cast<std::size_t>(index)].first;
    // Marked changed even when the value stays as it was.
    write(ctx, name, [&](model::FieldState& live) {
        if (on)
            live.value = {state};
        else if (!live.value.empty() && live.value.front() == state)
            live.value.clear();
    });
    return 0;
}

duk_ret_t set_focus(duk_context* ctx) {
    // The field's existence is not looked up; a request past the host's limits is dropped there.
    std::string name = captured_name(ctx);
    host::host(ctx)->request(model::SetFocus{std::move(name)});
    return 0;
}

// Pushes a native function capturing the field's full name (the string at `name`) as its one
// datum, under the key at `key`.
void push_capturing(duk_context* ctx, duk_c_function fn, duk_idx_t nargs, duk_idx_t key,
                    duk_idx_t name) {
    duk_push_c_function(ctx, fn, nargs);
    duk_dup(ctx, key);
    duk_dup(ctx, name);
    // Defined, not assigned: no lookup along the function's prototypes.
    duk_def_prop(ctx, -3, DUK_DEFPROP_HAVE_VALUE);
}

}  // namespace

void push_field_object(duk_context* ctx, std::string_view full_name) {
    // The names are static: pushed as literals, the interpreter finds them in its literal cache.
    struct Accessor {
        std::string_view name;
        duk_c_function get;
        duk_c_function set; // none: read only
    };
    static constexpr Accessor kAccessors[] = {
        {"value", get<Prop::Value>, set<Prop::Value>},
        {"valueAsString", get<Prop::ValueAsString>, nullptr},
        {"defaultValue", get<Prop::DefaultValue>, nullptr},
        {"type", get<Prop::Type>, nullptr},
        {"name", get<Prop::Name>, nullptr},
        {"readonly", get<Prop::Readonly>, set<Prop::Readonly>},
        {"required", get<Prop::Required>, set<Prop::Required>},
        {"display", get<Prop::Display>, set<Prop::Display>},
        {"hidden", get<Prop::Hidden>, set<Prop::Hidden>},
        {"numItems", get<Prop::NumItems>, nullptr},
        {"charLimit", get<Prop::CharLimit>, nullptr},
        {"exportValues", get<Prop::ExportValues>, nullptr},
        {"currentValueIndices", get<Prop::CurrentValueIndices>, nullptr},
        {"textColor", get<Prop::TextColor>, set<Prop::TextColor>},
        {"fillColor", get<Prop::FillColor>, set<Prop::FillColor>},
    };
    struct Method {
        std::string_view name;
        duk_c_function fn;
        duk_int_t length;
    };
    static constexpr Method kMethods[] = {
        {"getItemAt", get_item_at, 2},
        {"isBoxChecked", is_box_checked, 1},
        {"checkThisBox", check_this_box, 2},
        {"setFocus", set_focus, 0},
    };

    // The key and the name are made once and shared by the object's 26 functions.
    duk_push_literal(ctx, kNameKey);
    duk_idx_t key = duk_get_top_index(ctx);
    host::push_text(ctx, full_name);
    duk_idx_t name = duk_get_top_index(ctx);
    duk_idx_t obj = duk_push_object(ctx);
    for (const auto& a : kAccessors) {
        duk_push_literal_raw(ctx, a.name.data(), a.name.size());
        push_capturing(ctx, a.get, 0, key, name);
        duk_uint_t flags =
            DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_SET_ENUMERABLE | DUK_DEFPROP_SET_CONFIGURABLE;
        if (a.set != nullptr) {
            push_capturing(ctx, a.set, 1, key, name);
            flags |= DUK_DEFPROP_HAVE_SETTER;
        }
        duk_def_prop(ctx, obj, flags);
    }
    for (const auto& m : kMethods) {
        push_capturing(ctx, m.fn, DUK_VARARGS, key, name);
        // A variadic native's length reads 0; the declared one replaces it, with the attributes
        // of a function's length (not writable, not enumerable, configurable).
        duk_push_literal(ctx, "length");
        duk_push_int(ctx, m.length);
        duk_def_prop(ctx, -3,
                     DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_CLEAR_WRITABLE |
                         DUK_DEFPROP_CLEAR_ENUMERABLE | DUK_DEFPROP_SET_CONFIGURABLE |
                         DUK_DEFPROP_FORCE);
        duk_push_literal_raw(ctx, m.name.data(), m.name.size());
        duk_swap_top(ctx, -2);
        duk_def_prop(ctx, obj,
                     DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE |
                         DUK_DEFPROP_CLEAR_ENUMERABLE | DUK_DEFPROP_SET_CONFIGURABLE);
    }
    duk_remove(ctx, name);
    duk_remove(ctx, key);
}

}  // namespace quorvant_js::document
