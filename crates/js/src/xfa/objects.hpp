#pragma once
// The JavaScript side of an XFA run: node objects, sinks, resolver functions, list objects,
// instance managers and the host globals. Each pushes onto the run's context and reaches the
// run's script host through `host::host`.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "duktape.h"

#include "quorvant_js/xfa/host.hpp"

namespace quorvant_js::xfa {

namespace nodes {

// Pushes a new node object for table entry `index`.
void node_object(duk_context* ctx, std::size_t index);
// The entry index of a node object; TypeError "not an XFA node" for anything else.
std::size_t node_index(duk_context* ctx, duk_idx_t idx);
// Pushes a new sink object.
void sink(duk_context* ctx);
// Pushes a new resolveNode (`many` clear) or resolveNodes function starting at `start`.
void resolver(duk_context* ctx, std::size_t start, bool many);
// Pushes the script value of an entry's value.
void value_js(duk_context* ctx, const host::HNode* node);

duk_ret_t node_get(duk_context* ctx);
duk_ret_t node_set(duk_context* ctx);
duk_ret_t node_has(duk_context* ctx);
duk_ret_t sink_get(duk_context* ctx);
duk_ret_t node_to_string(duk_context* ctx);
duk_ret_t resolve(duk_context* ctx);

// Charges the script for nodes a lookup visited.
void charge_visits(duk_context* ctx, std::uint64_t visited);

}  // namespace nodes

namespace instances {

// Pushes the instance manager of the children named `name` under `parent`.
void instance_manager(duk_context* ctx, std::size_t parent, std::string_view name);
// Pushes a list object over a snapshot of `indices`.
void list_object(duk_context* ctx, const std::vector<std::size_t>& indices);

duk_ret_t count_get(duk_context* ctx);
duk_ret_t add_instance(duk_context* ctx);
duk_ret_t set_instances(duk_context* ctx);
duk_ret_t remove_instance(duk_context* ctx);
duk_ret_t move_instance(duk_context* ctx);
duk_ret_t item(duk_context* ctx);

}  // namespace instances

namespace globals {

duk_ret_t message_box(duk_context* ctx);
duk_ret_t reset_data(duk_context* ctx);
duk_ret_t print(duk_context* ctx);
duk_ret_t beep(duk_context* ctx);
duk_ret_t goto_url(duk_context* ctx);
duk_ret_t set_focus(duk_context* ctx);
duk_ret_t exec_menu_item(duk_context* ctx);
duk_ret_t console_println(duk_context* ctx);
duk_ret_t recalculate(duk_context* ctx);
duk_ret_t relayout(duk_context* ctx);
duk_ret_t layout_page(duk_context* ctx);
duk_ret_t layout_page0(duk_context* ctx);
duk_ret_t layout_page_count(duk_context* ctx);
duk_ret_t zero(duk_context* ctx);
duk_ret_t response(duk_context* ctx);

// Pushes the resolveNodes function of the host's current node.
void xfa_resolve(duk_context* ctx);

// One child of a node as the installation sees it.
struct ScopeEntry {
    std::size_t child;
    std::string name;
    bool manager;  // repeatable and not removed: "_" + name gets its instance manager
};
std::vector<ScopeEntry> install(const std::vector<host::HNode>& nodes, std::size_t node);

}  // namespace globals

// Hidden property keys of the closures' captured data.
inline constexpr const char* kCaptured = "\xFF" "xfaCaptured";

// Pushes the captured object of the running native closure.
void push_captured(duk_context* ctx);
// Pushes a native closure of `length` over the object at `captured`.
void push_closure(duk_context* ctx, duk_c_function fn, duk_idx_t length, duk_idx_t captured);

// The index conversion of a script number.
std::size_t index_of(double d);

}  // namespace quorvant_js::xfa
