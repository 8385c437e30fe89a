// Node objects, sinks and resolver functions: the JavaScript face of the script host's node
// table. A node object holds nothing but its entry index; every read answers from the table as
// it is at that moment.

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "members.hpp"
#include "script.hpp"
#include "xfa/js_host.hpp"
#include "xfa/objects.hpp"
#include "xfa/table.hpp"

namespace quorvant_js::xfa {

namespace {

// set_focus reads this property by the same literal name, so the two must stay equal.
constexpr const char* kNodeKey = "__xfaNode";
// A leading 0xFF byte makes a key a hidden symbol in Duktape, which ordinary script code cannot
// name. The handlers are kept under such keys in the global stash.
constexpr const char* kHandlerKey = "\xFF" "xfaNodeHandler";
constexpr const char* kSinkHandlerKey = "\xFF" "xfaSinkHandler";
constexpr const char* kCaptionHandlerKey = "\xFF" "xfaCaptionHandler";
constexpr const char* kPlacementKey = "\xFF" "xfaPlacement";

// Pushes the proxy handler with `get`, `set` and (when given) `has`, shared by all proxies of
// its kind in one context: it holds only functions.
void push_handler(duk_context* ctx, const char* key, duk_c_function get, duk_c_function set,
                  duk_c_function has) {
    duk_push_global_stash(ctx);
    // A missing key returns 0 but still pushes undefined, which is popped before the handler is
    // built.
    if (duk_get_prop_string(ctx, -1, key) == 0) {
        duk_pop(ctx);
        duk_push_object(ctx);
        // The argument counts follow the proxy traps: target, key and receiver for get, with the
        // value added for set, and target and key for has.
        duk_push_c_function(ctx, get, 3);
        duk_put_prop_string(ctx, -2, "get");
        duk_push_c_function(ctx, set, 4);
        duk_put_prop_string(ctx, -2, "set");
        if (has != nullptr) {
            duk_push_c_function(ctx, has, 2);
            duk_put_prop_string(ctx, -2, "has");
        }
        // One reference goes into the stash for the next proxy and the other stays on the stack as
        // the result.
        duk_dup_top(ctx);
        duk_put_prop_string(ctx, -3, key);
    }
    duk_remove(ctx, -2);
}

bool blank_char(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A decimal number: optional sign, digits with an optional fraction, an optional exponent.
std::optional<double> decimal(std::string_view t) {
    std::size_t i = 0;
    const std::size_t n = t.size();
    bool minus = false;
    // The sign is taken off here because from_chars refuses a plus; it parses from the body
    // onwards and the minus is applied at the end.
    if (i < n && (t[i] == '+' || t[i] == '-')) minus = t[i++] == '-';
    const std::size_t body = i;
    std::size_t digits = 0;
    while (i < n && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    if (i < n && t[i] == '.') {
        ++i;
        while (i < n && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < n && (t[j] == '+' || t[j] == '-')) ++j;
        std::size_t exp = 0;
        while (j < n && t[j] >= '0' && t[j] <= '9') ++j, ++exp;
        if (exp == 0) return std::nullopt;
        i = j;
    }
    if (i != n) return std::nullopt;
    double v = 0;
    auto [p, ec] = std::from_chars(t.data() + body, t.data() + n, v);
    // "1e999" has the right form but is out of range, so it gives no number and value_js falls
    // back to the text.
    if (ec != std::errc() || p != t.data() + n || !std::isfinite(v)) return std::nullopt;
    return minus ? -v : v;
}

const char* class_name(std::uint8_t kind) {
    switch (kind) {
    case 0: return "form";
    case 2: return "field";
    case 3: return "exclGroup";
    case 4: return "draw";
    case 5: return "area";
    // Kind 1 and any unlisted kind read as a subform.
    default: return "subform";
    }
}

// node_get tests these names before it looks for children, so a child called "items" or "border"
// is not reached by a plain property read.
bool sink_key(std::string_view k) {
    static constexpr std::string_view kKeys[] = {
        "h", "w", "x", "y", "ui", "font", "para", "bind", "keep", "minH", "maxH", "minW",
        "maxW", "desc", "items", "model", "event", "border", "margin", "assist", "format",
        "layout", "locale", "extras", "caption", "colSpan", "validate", "relevant", "dataNode",
        "fillColor", "fontColor", "editValue", "calculate", "traversal", "borderColor",
        "defaultValue", "selectedIndex", "oneOfChild"};
    for (auto s : kKeys) {
        if (s == k) return true;
    }
    return false;
}

// Method names that a script may call without effect: node_get answers them with a function that
// does nothing. They too come before children of the same name.
bool noop_key(std::string_view k) {
    static constexpr std::string_view kKeys[] = {
        "clone", "execCalculate", "execValidate", "execInitialize", "execEvent", "getElement",
        "setElement", "getAttribute", "setAttribute", "loadXML", "saveXML",
        "isPropertySpecified"};
    for (auto s : kKeys) {
        if (s == k) return true;
    }
    return false;
}

duk_ret_t empty_text(duk_context* ctx) {
    duk_push_string(ctx, "");
    return 1;
}

}  // namespace

std::size_t index_of(double d) {
    return static_cast<std::size_t>(::quorvant_js::host::to_index(d));
}

// Leaves the value stored by push_closure on the stack. It works only inside a function made
// there, because it asks the running function for its property.
void push_captured(duk_context* ctx) {
    duk_push_current_function(ctx);
    (void)duk_get_prop_string(ctx, -1, kCaptured);
    duk_remove(ctx, -2);
}

void push_closure(duk_context* ctx, duk_c_function fn, duk_idx_t length, duk_idx_t captured) {
    // A negative index counts from the top and would point elsewhere after the next push, so it is
    // made absolute first.
    captured = duk_normalize_index(ctx, captured);
    // Missing arguments arrive as undefined, extra ones are dropped, and `length` is the count.
    duk_push_c_function(ctx, fn, length);
    duk_dup(ctx, captured);
    duk_put_prop_string(ctx, -2, kCaptured);
}

namespace nodes {

// Passes a search's count on as a charge for the run; a search that visited nothing costs nothing.
void charge_visits(duk_context* ctx, std::uint64_t visited) {
    if (visited > 0) ::quorvant_js::host::charge(ctx, visited);
}

void node_object(duk_context* ctx, std::size_t index) {
    duk_push_object(ctx);  // the target
    duk_push_string(ctx, kNodeKey);
    duk_push_number(ctx, static_cast<double>(index));
    // The flags name writable, enumerable and configurable without switching them on, so the index
    // in the target is hidden from loops and cannot be changed.
    duk_def_prop(ctx, -3,
                 DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_HAVE_WRITABLE | DUK_DEFPROP_HAVE_ENUMERABLE |
                     DUK_DEFPROP_HAVE_CONFIGURABLE);
    push_handler(ctx, kHandlerKey, node_get, node_set, node_has);
    (void)duk_push_proxy(ctx, 0);
}

// Works on a proxy target, as in the traps, and on the proxy itself, as when node_to_string passes
// its this value. An object without the key gives NaN and raises the error.
std::size_t node_index(duk_context* ctx, duk_idx_t idx) {
    idx = duk_normalize_index(ctx, idx);
    if (!duk_is_object(ctx, idx)) ::quorvant_js::host::error(ctx, "not an XFA node");
    (void)duk_get_prop_string(ctx, idx, kNodeKey);
    const double d = duk_to_number(ctx, -1);
    duk_pop(ctx);
    if (!std::isfinite(d) || d < 0) ::quorvant_js::host::error(ctx, "not an XFA node");
    return index_of(d);
}

void sink(duk_context* ctx) {
    duk_push_object(ctx);
    // node_has stands in as the set trap: it returns true, so a write counts as done and is
    // forgotten. There is no has trap, so the in operator looks at the empty target.
    push_handler(ctx, kSinkHandlerKey, sink_get, node_has, nullptr);
    (void)duk_push_proxy(ctx, 0);
}

namespace {

// A field's caption property: its placement reads as the template gave it; what else a script
// reads or writes of it goes nowhere, as with the other properties.
duk_ret_t caption_get(duk_context* ctx) {
    // Symbols are sorted out before the key is turned into text, since a symbol has no plain
    // conversion to a string.
    if (!duk_is_symbol(ctx, 1) && ::quorvant_js::host::text(ctx, 1) == "placement") {
        (void)duk_get_prop_string(ctx, 0, kPlacementKey);
        return 1;
    }
    return sink_get(ctx);
}

void caption_object(duk_context* ctx, const std::string& placement) {
    duk_push_object(ctx);
    ::quorvant_js::host::push_text(ctx, placement);
    // The placement is stored in the proxy's target, where caption_get finds it as its first
    // argument. It is a copy made now and does not follow the table.
    duk_put_prop_string(ctx, -2, kPlacementKey);
    push_handler(ctx, kCaptionHandlerKey, caption_get, node_has, nullptr);
    (void)duk_push_proxy(ctx, 0);
}

// A property of the node at `index` as a script names it: `caption` of a field with one, else
// an object that takes anything.
void property_object(duk_context* ctx, const std::vector<host::HNode>& table, std::size_t index,
                     std::string_view key) {
    // Without a placement the caption is an ordinary sink, like the other properties.
    if (key == "caption" && index < table.size() && !table[index].caption_placement.empty())
        caption_object(ctx, table[index].caption_placement);
    else
        sink(ctx);
}

}  // namespace

// Pushes a resolveNode or resolveNodes function. The start entry and the choice of one or many are
// captured, so the function keeps working when it is stored and called without its node.
void resolver(duk_context* ctx, std::size_t start, bool many) {
    duk_idx_t cap = duk_push_object(ctx);
    duk_push_number(ctx, static_cast<double>(start));
    duk_put_prop_string(ctx, cap, "from");
    duk_push_boolean(ctx, many ? 1 : 0);
    duk_put_prop_string(ctx, cap, "many");
    push_closure(ctx, resolve, 1, cap);
    duk_remove(ctx, cap);
}

// Gives the script null for a missing node or an empty value, a number where a numeric node's text
// is a plain decimal, and the text itself otherwise.
void value_js(duk_context* ctx, const host::HNode* node) {
    if (node == nullptr || node->value.empty()) {
        duk_push_null(ctx);
        return;
    }
    if (node->numeric) {
        std::string_view t = node->value;
        while (!t.empty() && blank_char(t.front())) t.remove_prefix(1);
        while (!t.empty() && blank_char(t.back())) t.remove_suffix(1);
        // Leading zeros may matter to the script, so "007" stays text, while "0" and "0.5" become
        // numbers.
        const bool zero_ok = t.size() <= 1 || t.front() != '0' || t.starts_with("0.");
        if (!t.empty() && t.front() != '+' && zero_ok) {
            if (auto v = decimal(t)) {
                duk_push_number(ctx, *v);
                return;
            }
        }
    }
    ::quorvant_js::host::push_text(ctx, node->value);
}

// The get trap. Fixed names are tried first, then the do-nothing methods, the sink properties, a
// manager for "_name", and last a live child of that name. Returning 0 means undefined.
duk_ret_t node_get(duk_context* ctx) {
    const std::size_t index = node_index(ctx, 0);
    // Converting an object to a primitive looks up a symbol first; undefined there makes the
    // engine go on to valueOf and toString.
    if (duk_is_symbol(ctx, 1)) return 0;
    const std::string key = ::quorvant_js::host::text(ctx, 1);
    auto& cell = host::host(ctx);
    // The table and entry references below point into the host, so this borrow lasts for the whole
    // trap. The functions called from here may take further shared borrows, but an exclusive one
    // would throw.
    const auto h = cell.shared();
    const auto& table = h->nodes;
    if (index >= table.size()) return 0;
    const host::HNode& n = table[index];
    using ::quorvant_js::host::push_text;
    if (key == "name") {
        push_text(ctx, n.name);
    } else if (key == "somExpression") {
        push_text(ctx, n.som);
    } else if (key == "presence") {
        push_text(ctx, n.presence);
    } else if (key == "access") {
        push_text(ctx, n.access);
    } else if (key == "value" || key == "rawValue") {
        value_js(ctx, &n);
    } else if (key == "formattedValue") {
        // A node without formatted text shows its raw value.
        push_text(ctx, n.formatted ? *n.formatted : n.value);
    } else if (key == "isNull") {
        duk_push_boolean(ctx, n.value.empty() ? 1 : 0);
    } else if (key == "index" || key == "instanceIndex") {
        duk_push_number(ctx, n.index);
    } else if (key == kNodeKey) {
        // The target holds this property as fixed, and the proxy rules demand that the trap
        // reports the same value for it.
        duk_push_number(ctx, static_cast<double>(index));
    } else if (key == "className") {
        duk_push_string(ctx, class_name(n.kind));
    } else if (key == "mandatory") {
        duk_push_string(ctx, "disabled");
    } else if (key == "parent") {
        // Entry 0 is the top for scripts and answers null.
        if (n.parent && index != 0) node_object(ctx, *n.parent);
        else duk_push_null(ctx);
    } else if (key == "all") {
        // An entry without a parent has no siblings to search, so the list holds just itself.
        if (!n.parent) {
            instances::list_object(ctx, {index});
        } else {
            std::uint64_t visited = 0;
            // Finds the live children of the parent with this entry's name, in child order.
            auto list = nodes::instances(table, *n.parent, n.name, &visited);
            charge_visits(ctx, visited);
            instances::list_object(ctx, list);
        }
    } else if (key == "nodes") {
        std::vector<std::size_t> list;
        // Removed children are left out of the list, yet the charge below covers the full child
        // list, as each was looked at.
        for (std::size_t c : n.children) {
            if (live(table, c)) list.push_back(c);
        }
        charge_visits(ctx, n.children.size());
        instances::list_object(ctx, list);
    } else if (key == "instanceManager") {
        if (!n.parent) return 0;
        instances::instance_manager(ctx, *n.parent, n.name);
    } else if (key == "length") {
        // Answers undefined before the child lookup, so a node is not taken for an array.
        return 0;
    } else if (key == "resolveNode" || key == "resolveNodes") {
        resolver(ctx, index, key == "resolveNodes");
    } else if (key == "remerge") {
        duk_push_c_function(ctx, globals::relayout, 0);
    } else if (key == "recalculate") {
        duk_push_c_function(ctx, globals::recalculate, 1);
    } else if (key == "toString" || key == "toJSON" || key == "valueOf") {
        duk_push_c_function(ctx, node_to_string, 0);
    } else if (noop_key(key)) {
        duk_push_c_function(ctx, ::quorvant_js::document::noop, 0);
    } else if (sink_key(key)) {
        property_object(ctx, table, index, key);
    } else {
        std::uint64_t visited = 0;
        // With a live child "item", reading "_item" gives the manager of all its instances under
        // this node. If no such child exists, the full key is tried below, so a child whose own
        // name begins with an underscore is still found.
        if (key.size() > 1 && key.front() == '_') {
            const std::string_view set = std::string_view(key).substr(1);
            auto child = child_named(table, index, set, &visited);
            if (child) {
                charge_visits(ctx, visited);
                instances::instance_manager(ctx, index, set);
                return 1;
            }
        }
        auto child = child_named(table, index, key, &visited);
        // The count covers both lookups when the underscore one found nothing.
        charge_visits(ctx, visited);
        if (!child) return 0;
        node_object(ctx, *child);
    }
    return 1;
}

// The set trap. Values go to set_value, presence and access to set_state, and writes to other
// names are dropped. Success is reported in every case.
duk_ret_t node_set(duk_context* ctx) {
    const std::size_t index = node_index(ctx, 0);
    if (duk_is_symbol(ctx, 1)) {
        // A false result from a set trap raises a type error in strict code, so even an ignored
        // write returns true.
        duk_push_true(ctx);
        return 1;
    }
    const std::string key = ::quorvant_js::host::text(ctx, 1);
    // Both texts are made before the exclusive borrow. Turning an object into text may run script
    // code such as another node's toString, which needs a shared borrow and would be refused.
    const std::string value = ::quorvant_js::host::text(ctx, 2);
    {
        auto& cell = host::host(ctx);
        const auto h = cell.exclusive();
        if (index < h->nodes.size()) {
            if (key == "value" || key == "rawValue" || key == "formattedValue") {
                (void)h->set_value(index, value);
            } else if (key == "presence") {
                // Only these four words are accepted; another word leaves the presence as it was
                // and raises no error.
                if (value == "visible" || value == "hidden" || value == "invisible" ||
                    value == "inactive") {
                    h->set_state(index, model::effect::SetPresence{h->nodes[index].som, value});
                }
            } else if (key == "access") {
                // As with presence, a word outside this list changes nothing.
                if (value == "open" || value == "readOnly" || value == "protected" ||
                    value == "nonInteractive") {
                    h->set_state(index, model::effect::SetAccess{h->nodes[index].som, value});
                }
            }
        }
    }
    duk_push_true(ctx);
    return 1;
}

// Every name counts as present, so the in operator is true even where a read gives undefined.
// Sinks and captions use this function as their set trap.
duk_ret_t node_has(duk_context* ctx) {
    duk_push_true(ctx);
    return 1;
}

// Each unknown property of a sink is a new sink, so a chain such as node.border.edge.color can be
// read or assigned to any depth without an error.
duk_ret_t sink_get(duk_context* ctx) {
    if (duk_is_symbol(ctx, 1)) return 0;
    const std::string key = ::quorvant_js::host::text(ctx, 1);
    if (key == "value") {
        duk_push_string(ctx, "");
    } else if (key == "toString" || key == "valueOf") {
        // In a text or a sum the sink counts as an empty string.
        duk_push_c_function(ctx, empty_text, 0);
    } else {
        sink(ctx);
    }
    return 1;
}

// Serves toString, valueOf and toJSON alike and returns text even for numeric nodes: with the
// value "5", node + 1 gives "51".
duk_ret_t node_to_string(duk_context* ctx) {
    duk_push_this(ctx);
    const std::size_t index = node_index(ctx, -1);
    auto& cell = host::host(ctx);
    const auto h = cell.shared();
    if (index >= h->nodes.size()) {
        duk_push_string(ctx, "");
    } else {
        ::quorvant_js::host::push_text(ctx, h->nodes[index].value);
    }
    return 1;
}

// Runs for every resolver function: it takes the start and the mode from the captured object and
// the SOM text from the first argument.
duk_ret_t resolve(duk_context* ctx) {
    push_captured(ctx);
    (void)duk_get_prop_string(ctx, -1, "from");
    const std::size_t from = index_of(duk_to_number(ctx, -1));
    duk_pop(ctx);
    (void)duk_get_prop_string(ctx, -1, "many");
    const bool many = duk_to_boolean(ctx, -1) != 0;
    // Drops the flag and the captured object together, so the stack is back to the argument alone.
    duk_pop_2(ctx);
    const std::string text = ::quorvant_js::host::text(ctx, 0);
    std::vector<std::size_t> found;
    std::uint64_t visited = 0;
    // "#caption", "#font" and the like name a property of the node the search starts from.
    std::string_view wanted = text;
    while (!wanted.empty() && (wanted.front() == ' ' || wanted.front() == '\t')) wanted.remove_prefix(1);
    while (!wanted.empty() && (wanted.back() == ' ' || wanted.back() == '\t')) wanted.remove_suffix(1);
    // Only the single form knows this notation: "#font" qualifies because "font" is a sink key,
    // while a lone "#" does not.
    const bool property = !many && wanted.size() > 1 && wanted.front() == '#' && sink_key(wanted.substr(1));
    {
        auto& cell = host::host(ctx);
        const auto h = cell.shared();
        found = resolve_som(h->nodes, from, text, &visited);
        // A real match for the text wins over the property. This path returns early, so it must
        // charge the visits itself.
        if (property && found.empty()) {
            charge_visits(ctx, visited);
            property_object(ctx, h->nodes, from, wanted.substr(1));
            return 1;
        }
    }
    charge_visits(ctx, visited);
    // The many form always gives a list, possibly of length 0; the single form gives the first
    // match or null.
    if (many) {
        instances::list_object(ctx, found);
    } else if (found.empty()) {
        duk_push_null(ctx);
    } else {
        node_object(ctx, found.front());
    }
    return 1;
}

}  // namespace nodes

}  // namespace quorvant_js::xfa
