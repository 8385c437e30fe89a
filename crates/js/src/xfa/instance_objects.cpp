// Instance managers and list objects. Both are plain objects whose functions are native
// closures over captured data: a manager's {parent, name}, a list's array of entry indices.

#include <cmath>
#include <string>

#include "members.hpp"
#include "script.hpp"
#include "xfa/js_host.hpp"
#include "xfa/objects.hpp"
#include "xfa/table.hpp"

namespace quorvant_js::xfa::instances {

namespace {

// What a manager's functions act on: the table index of the parent and the name its instances
// share. No instance index is kept, so each call finds the instances as they are then.
struct Target {
    std::size_t parent;
    std::string name;
};

// Reads the pair back from the running closure. The stack ends as it began, because the last pop
// drops both the name and the captured object.
Target target_of(duk_context* ctx) {
    push_captured(ctx);
    (void)duk_get_prop_string(ctx, -1, "parent");
    const std::size_t parent = index_of(duk_to_number(ctx, -1));
    duk_pop(ctx);
    (void)duk_get_prop_string(ctx, -1, "name");
    std::string name = ::quorvant_js::host::text(ctx, -1);
    duk_pop_2(ctx);
    return {parent, std::move(name)};
}

// A count or position: none for NaN, infinities and negative numbers.
std::optional<std::size_t> count_arg(duk_context* ctx) {
    // A missing argument arrives as undefined and turns into NaN, so it counts as no number, while
    // the text "3" is read as 3.
    const double d = duk_to_number(ctx, 0);
    if (std::isnan(d) || std::isinf(d) || d < 0) return std::nullopt;
    return index_of(d);
}

}  // namespace

// Builds the manager for the children of one parent that share a name. The limits are copied from
// the first live instance at this moment and stay fixed in the object, while count is computed
// anew on each read.
void instance_manager(duk_context* ctx, std::size_t parent, std::string_view name) {
    std::optional<std::uint32_t> min;
    std::optional<std::uint32_t> max;
    bool any = false;
    {
        auto& cell = host::host(ctx);
        const auto h = cell.shared();
        std::uint64_t visited = 0;
        auto live = nodes::instances(h->nodes, parent, name, &visited);
        nodes::charge_visits(ctx, visited);
        if (!live.empty()) {
            any = true;
            min = h->nodes[live.front()].min_occur;
            max = h->nodes[live.front()].max_occur;
        }
    }
    // The captured object stays below the manager on the stack while the closures are made, so
    // that all of them share it; it is removed last and the manager is left on top.
    duk_idx_t cap = duk_push_object(ctx);
    duk_push_number(ctx, static_cast<double>(parent));
    duk_put_prop_string(ctx, cap, "parent");
    ::quorvant_js::host::push_text(ctx, name);
    duk_put_prop_string(ctx, cap, "name");

    duk_idx_t obj = duk_push_object(ctx);
    duk_push_number(ctx, any ? static_cast<double>(*min) : 0.0);
    def::constant(ctx, obj, "min");
    // Without an upper limit, or without any live instance, max reads as -1; min reads as 0 when
    // there is no instance.
    duk_push_number(ctx, any && max ? static_cast<double>(*max) : -1.0);
    def::constant(ctx, obj, "max");
    auto put = [&](const char* key, duk_c_function fn, duk_idx_t length) {
        push_closure(ctx, fn, length, cap);
        duk_put_prop_string(ctx, obj, key);
    };
    put("addInstance", add_instance, 1);
    put("insertInstance", add_instance, 1);
    put("removeInstance", remove_instance, 1);
    put("setInstances", set_instances, 1);
    put("moveInstance", move_instance, 2);
    duk_push_string(ctx, "instanceManager");
    def::constant(ctx, obj, "className");
    // The key, the getter and the setter must be pushed in this order for duk_def_prop. Assigning
    // 3 to count then runs the same function as setInstances(3).
    duk_push_string(ctx, "count");
    push_closure(ctx, count_get, 0, cap);
    push_closure(ctx, set_instances, 1, cap);
    duk_def_prop(ctx, obj,
                 DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_HAVE_SETTER |
                     DUK_DEFPROP_CLEAR_ENUMERABLE | DUK_DEFPROP_SET_CONFIGURABLE);
    duk_remove(ctx, cap);
}

// The list is a snapshot: its length and indices do not follow later additions or removals. The
// node objects that item returns do read the current table.
void list_object(duk_context* ctx, const std::vector<std::size_t>& indices) {
    duk_idx_t arr = duk_push_array(ctx);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        duk_push_number(ctx, static_cast<double>(indices[i]));
        duk_put_prop_index(ctx, arr, static_cast<duk_uarridx_t>(i));
    }
    // Copying the list is charged as one visit per entry, on top of the search that found them.
    nodes::charge_visits(ctx, indices.size());
    duk_idx_t obj = duk_push_object(ctx);
    duk_push_number(ctx, static_cast<double>(indices.size()));
    def::fixed(ctx, obj, "length");
    push_closure(ctx, item, 1, arr);
    duk_put_prop_string(ctx, obj, "item");
    duk_remove(ctx, arr);
}

duk_ret_t count_get(duk_context* ctx) {
    const Target t = target_of(ctx);
    std::uint64_t visited = 0;
    std::size_t n = 0;
    {
        auto& cell = host::host(ctx);
        const auto h = cell.shared();
        n = nodes::instances(h->nodes, t.parent, t.name, &visited).size();
    }
    // The search only counts its visits; they are charged once the borrow has ended.
    nodes::charge_visits(ctx, visited);
    duk_push_number(ctx, static_cast<double>(n));
    return 1;
}

duk_ret_t add_instance(duk_context* ctx) {
    const Target t = target_of(ctx);
    std::optional<std::size_t> added;
    {
        auto& cell = host::host(ctx);
        const auto h = cell.exclusive();
        // The host decides whether an instance can be added. The borrow ends with this block,
        // before the node object is made.
        added = h->add_instance(t.parent, t.name);
    }
    // A refused addition gives null, so a script can test the result.
    if (added) nodes::node_object(ctx, *added);
    else duk_push_null(ctx);
    return 1;
}

duk_ret_t set_instances(duk_context* ctx) {
    const auto count = count_arg(ctx);
    // A bad count changes nothing and raises no error; 0 is a valid count and is passed on to the
    // host.
    if (!count) return 0;
    const Target t = target_of(ctx);
    auto& cell = host::host(ctx);
    const auto h = cell.exclusive();
    h->set_instances(t.parent, t.name, *count);
    return 0;
}

duk_ret_t remove_instance(duk_context* ctx) {
    const auto position = count_arg(ctx);
    // Position 0 is valid; NaN, infinities and negative numbers leave the instances untouched.
    if (!position) return 0;
    const Target t = target_of(ctx);
    auto& cell = host::host(ctx);
    const auto h = cell.exclusive();
    h->remove_instance(t.parent, t.name, *position);
    return 0;
}

duk_ret_t move_instance(duk_context*) { return 0; }

// Gives the node at a position of the list, or null outside it: with two entries, item(1) is the
// second, and item(2) and item(-1) are null.
duk_ret_t item(duk_context* ctx) {
    const double d = duk_to_number(ctx, 0);
    if (std::isnan(d) || std::isinf(d) || d < 0) {
        duk_push_null(ctx);
        return 1;
    }
    push_captured(ctx);
    if (!duk_is_array(ctx, -1)) ::quorvant_js::host::error(ctx, "object is not an Array");
    const std::size_t at = index_of(d);
    // The range is tested before the cast below, whose 32-bit type would fold a very large
    // position onto a small one.
    if (at >= duk_get_length(ctx, -1)) {
        duk_push_null(ctx);
        return 1;
    }
    (void)duk_get_prop_index(ctx, -1, static_cast<duk_uarridx_t>(at));
    const std::size_t entry = index_of(duk_to_number(ctx, -1));
    nodes::node_object(ctx, entry);
    return 1;
}

}  // namespace quorvant_js::xfa::instances
