// The document's members on the global object and the field objects that "getField" returns.

#include <cmath>
#include <string>

#include "members.hpp"
#include "script.hpp"

namespace quorvant_js {

namespace def {

namespace {

void define(duk_context* ctx, duk_idx_t obj, const char* name, duk_uint_t flags) {
    obj = duk_normalize_index(ctx, obj);
    duk_push_string(ctx, name);
    duk_swap_top(ctx, -2);  // [ ... key value ]
    duk_def_prop(ctx, obj, DUK_DEFPROP_HAVE_VALUE | flags);
}

}  // namespace

void function(duk_context* ctx, duk_idx_t obj, const char* name, duk_c_function fn, duk_idx_t length) {
    obj = duk_normalize_index(ctx, obj);
    duk_push_c_function(ctx, fn, length);
    define(ctx, obj, name, DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_CLEAR_ENUMERABLE | DUK_DEFPROP_SET_CONFIGURABLE);
}

void fixed(duk_context* ctx, duk_idx_t obj, const char* name) {
    define(ctx, obj, name, DUK_DEFPROP_CLEAR_WRITABLE | DUK_DEFPROP_CLEAR_ENUMERABLE | DUK_DEFPROP_SET_CONFIGURABLE);
}

void constant(duk_context* ctx, duk_idx_t obj, const char* name) {
    define(ctx, obj, name, DUK_DEFPROP_CLEAR_WRITABLE | DUK_DEFPROP_CLEAR_ENUMERABLE | DUK_DEFPROP_CLEAR_CONFIGURABLE);
}

void open(duk_context* ctx, duk_idx_t obj, const char* name) {
    define(ctx, obj, name, DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_SET_ENUMERABLE | DUK_DEFPROP_SET_CONFIGURABLE);
}

}  // namespace def

namespace document {

namespace {

// NaN and numbers below 0 give 0, numbers of 2^64 and above the largest value, others their
// integer part.
std::uint64_t to_index(double d) {
    if (std::isnan(d) || d < 0) return 0;
    if (d >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<std::uint64_t>(d);
}

duk_ret_t get_field(duk_context* ctx) {
    std::string name = host::text(ctx, 0);
    std::string found;
    bool any = false;
    {
        auto h = host::host(ctx);
        const auto& list = h->field_list();
        for (const auto& f : list) {
            if (f.name == name) {
                found = f.name;
                any = true;
                break;
            }
        }
        if (!any) {
            // A field below the name in the dotted hierarchy: "a" finds "a.b".
            std::string prefix = name + ".";
            for (const auto& f : list) {
                if (f.name.starts_with(prefix)) {
                    found = f.name;
                    any = true;
                    break;
                }
            }
        }
    }
    if (!any) {
        duk_push_null(ctx);
        return 1;
    }
    push_field_object(ctx, found);
    return 1;
}

duk_ret_t get_nth_field_name(duk_context* ctx) {
    std::uint64_t i = to_index(duk_to_number(ctx, 0));
    std::string name;
    bool any = false;
    {
        auto h = host::host(ctx);
        const auto& list = h->field_list();
        if (i < list.size()) {
            name = list[static_cast<std::size_t>(i)].name;
            any = true;
        }
    }
    if (any) host::push_text(ctx, name);
    else duk_push_null(ctx);
    return 1;
}

duk_ret_t reset_form(duk_context* ctx) {
    auto names = host::strings(ctx, 0);
    host::host(ctx)->request(model::ResetForm{std::move(names)});
    return 0;
}

duk_ret_t print(duk_context* ctx) {
    host::host(ctx)->request(model::Print{});
    return 0;
}

duk_ret_t submit_form(duk_context* ctx) {
    std::string url;
    if (duk_is_object(ctx, 0) && !duk_is_array(ctx, 0)) {
        (void)duk_get_prop_string(ctx, 0, "cURL");
        url = host::text(ctx, -1);
        duk_pop(ctx);
    } else {
        url = host::text(ctx, 0);
    }
    host::host(ctx)->request(model::SubmitForm{std::move(url)});
    return 0;
}

duk_ret_t num_fields(duk_context* ctx) {
    std::size_t n = host::host(ctx)->field_list().size();
    duk_push_number(ctx, static_cast<double>(n));
    return 1;
}

duk_ret_t page_num_get(duk_context* ctx) {
    std::uint64_t page = host::host(ctx)->doc.page;
    duk_push_number(ctx, static_cast<double>(page));
    return 1;
}

duk_ret_t page_num_set(duk_context* ctx) {
    std::uint64_t i = to_index(duk_to_number(ctx, 0));
    auto h = host::host(ctx);
    std::uint64_t last = h->doc.page_count == 0 ? 0 : h->doc.page_count - 1;
    std::uint64_t page = i < last ? i : last;
    h->doc.page = page;
    h->request(model::GoToPage{page});
    return 0;
}

// A field object's members until their behaviour is built: each throws.
duk_ret_t field_member(duk_context* ctx) {
    host::error(ctx, "field objects aren't available yet");
}

constexpr const char* kNameKey = DUK_HIDDEN_SYMBOL("quorvant_field");

// Pushes a native function capturing the field's full name as its one datum.
void push_capturing(duk_context* ctx, std::string_view full_name, duk_idx_t length) {
    duk_push_c_function(ctx, field_member, length);
    host::push_text(ctx, full_name);
    duk_put_prop_string(ctx, -2, kNameKey);
}

}  // namespace

duk_ret_t noop(duk_context*) { return 0; }

void push_field_object(duk_context* ctx, std::string_view full_name) {
    struct Accessor {
        const char* name;
        bool writable;
    };
    static constexpr Accessor kAccessors[] = {
        {"value", true},          {"valueAsString", false}, {"defaultValue", false},
        {"type", false},          {"name", false},          {"readonly", true},
        {"required", true},       {"display", true},        {"hidden", true},
        {"numItems", false},      {"charLimit", false},     {"exportValues", false},
        {"currentValueIndices", false}, {"textColor", true}, {"fillColor", true},
    };
    struct Method {
        const char* name;
        duk_idx_t length;
    };
    static constexpr Method kMethods[] = {
        {"getItemAt", 2}, {"isBoxChecked", 1}, {"checkThisBox", 2}, {"setFocus", 0}};

    duk_idx_t obj = duk_push_object(ctx);
    for (const auto& a : kAccessors) {
        duk_push_string(ctx, a.name);
        push_capturing(ctx, full_name, 0);
        duk_uint_t flags = DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_SET_ENUMERABLE | DUK_DEFPROP_SET_CONFIGURABLE;
        if (a.writable) {
            push_capturing(ctx, full_name, 1);
            flags |= DUK_DEFPROP_HAVE_SETTER;
        }
        duk_def_prop(ctx, obj, flags);
    }
    for (const auto& m : kMethods) {
        push_capturing(ctx, full_name, m.length);
        def::open(ctx, obj, m.name);
    }
}

void install(duk_context* ctx, duk_idx_t global) {
    global = duk_normalize_index(ctx, global);
    def::function(ctx, global, "getField", get_field, 1);
    def::function(ctx, global, "getNthFieldName", get_nth_field_name, 1);
    def::function(ctx, global, "resetForm", reset_form, 1);
    def::function(ctx, global, "print", print, 1);
    def::function(ctx, global, "submitForm", submit_form, 1);
    def::function(ctx, global, "mailDoc", noop, 1);
    def::function(ctx, global, "calculateNow", noop, 0);
    def::function(ctx, global, "syncAnnotScan", noop, 0);
    def::function(ctx, global, "dirty", noop, 0);

    duk_push_string(ctx, "numFields");
    duk_push_c_function(ctx, num_fields, 0);
    duk_def_prop(ctx, global, DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_CLEAR_ENUMERABLE | DUK_DEFPROP_SET_CONFIGURABLE);
    duk_push_string(ctx, "pageNum");
    duk_push_c_function(ctx, page_num_get, 0);
    duk_push_c_function(ctx, page_num_set, 1);
    duk_def_prop(ctx, global, DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_HAVE_SETTER | DUK_DEFPROP_CLEAR_ENUMERABLE | DUK_DEFPROP_SET_CONFIGURABLE);

    model::DocInfo doc;
    {
        auto h = host::host(ctx);
        doc = h->doc;
    }
    duk_push_number(ctx, static_cast<double>(doc.page_count));
    def::fixed(ctx, global, "numPages");
    host::push_text(ctx, doc.file_name);
    def::fixed(ctx, global, "documentFileName");
    duk_idx_t info = duk_push_object(ctx);
    for (const auto& [key, value] : doc.info) {
        host::push_text(ctx, key);
        host::push_text(ctx, value);
        duk_def_prop(ctx, info, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_SET_ENUMERABLE | DUK_DEFPROP_SET_CONFIGURABLE);
    }
    def::fixed(ctx, global, "info");
}

}  // namespace document
}  // namespace quorvant_js
