// The document's members on the global object.

#include <string>

#include "members.hpp"
#include "script.hpp"

namespace quorvant_js {

namespace def {

namespace {

void define(duk_context* ctx, duk_idx_t obj, const char* name, duk_uint_t flags) {
    // Resolved while the value is already on the stack, so a negative `obj` must count that value.
    // Without this step the key pushed next would shift it by one more slot.
    obj = duk_normalize_index(ctx, obj);
    duk_push_string(ctx, name);
    duk_swap_top(ctx, -2);  // [ ... key value ]
    // Takes key and value off the stack. The callers' CLEAR flags matter when the property already
    // exists: an attribute that is merely left out would keep its old setting.
    duk_def_prop(ctx, obj, DUK_DEFPROP_HAVE_VALUE | flags);
}

}  // namespace

void function(duk_context* ctx, duk_idx_t obj, const char* name, duk_c_function fn, duk_idx_t length) {
    // Made absolute before the function is pushed, since `define` would otherwise resolve a
    // negative index one slot too high.
    obj = duk_normalize_index(ctx, obj);
    duk_push_c_function(ctx, fn, length);
    define(ctx, obj, name, DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_CLEAR_ENUMERABLE | DUK_DEFPROP_SET_CONFIGURABLE);
}

// A plain assignment cannot change the value, but the property stays configurable, so a script can
// still delete or redefine it; `constant` rules that out too.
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

// Looks for an exact name over the whole list before trying the prefix, so a field "a" wins even
// when "a.b" is listed earlier. With no match in either pass the script gets null.
duk_ret_t get_field(duk_context* ctx) {
    std::string name = host::text(ctx, 0);
    std::string found;
    bool any = false;
    // Charged as `host::field_index` charges its comparisons.
    std::uint64_t steps = 0;
    {
        auto h = host::host(ctx);
        const auto& list = h->field_list();
        for (const auto& f : list) {
            // A field of another length costs 1 step, as its size alone settles the comparison.
            // One of equal length adds a step per 16 bytes: a 40-byte name costs 1 + 40 / 16 = 3.
            steps += 1 + (f.name.size() == name.size() ? name.size() / 16 : 0);
            if (f.name == name) {
                found = f.name;
                any = true;
                break;
            }
        }
        if (!any) {
            // A field below the name in the dotted hierarchy: "a" finds "a.b".
            std::string prefix = name + ".";
            // The dot in the prefix keeps "a" from matching "ab". The first match in list order
            // wins, and the object pushed is for that field's full name, not for the name asked.
            for (const auto& f : list) {
                steps += 1 + (f.name.size() >= prefix.size() ? prefix.size() / 16 : 0);
                if (f.name.starts_with(prefix)) {
                    found = f.name;
                    any = true;
                    break;
                }
            }
        }
    }
    // Comes after the block so that `h` is gone by then, and before the result is chosen, so that
    // a failed search through both passes is paid for as well.
    host::charge(ctx, steps);
    if (!any) {
        duk_push_null(ctx);
        return 1;
    }
    push_field_object(ctx, found);
    return 1;
}

duk_ret_t get_nth_field_name(duk_context* ctx) {
    // Converted before the host is reached, because converting an object can run its `valueOf`,
    // which is script code.
    std::uint64_t i = host::to_index(duk_to_number(ctx, 0));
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
    // Accepts both call forms: an object whose `cURL` holds the address, or the address itself. An
    // array counts as the second form.
    if (duk_is_object(ctx, 0) && !duk_is_array(ctx, 0)) {
        (void)duk_get_prop_string(ctx, 0, "cURL");
        url = host::text(ctx, -1);
        // Unconditional, because the property lookup pushes a value even when `cURL` is missing.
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
    std::uint64_t i = host::to_index(duk_to_number(ctx, 0));
    auto h = host::host(ctx);
    // The count is unsigned, so an empty document needs its own case: 0 - 1 would wrap to a huge
    // last page. With 5 pages `last` is 4, and setting page 9 goes to 4.
    std::uint64_t last = h->doc.page_count == 0 ? 0 : h->doc.page_count - 1;
    std::uint64_t page = i < last ? i : last;
    // Updated at once, so that a later read of `pageNum` in the script sees the new page.
    h->doc.page = page;
    h->request(model::GoToPage{page});
    return 0;
}

}  // namespace

// Returns undefined, which lets scripts call the members bound to it without a TypeError.
duk_ret_t noop(duk_context*) { return 0; }

// The host must already be reachable from `ctx`, since the page count, file name and info are read
// here and fixed as they stand. `numFields` and `pageNum` are accessors instead and ask the host
// at each read.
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
    // Expects key, getter and setter on the stack in exactly this order.
    duk_def_prop(ctx, global, DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_HAVE_SETTER | DUK_DEFPROP_CLEAR_ENUMERABLE | DUK_DEFPROP_SET_CONFIGURABLE);

    model::DocInfo doc;
    {
        auto h = host::host(ctx);
        // Copied so that the properties below are built without holding `h`.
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
    // Only the binding is fixed; the entries inside `info` stay writable for scripts.
    def::fixed(ctx, global, "info");
}

}  // namespace document
}  // namespace quorvant_js
