// The XFA JavaScript run: the context, the object model scripts expect, the node-name globals
// and the evaluation of the script through direct eval.

#include "quorvant_js/xfa/run.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>

#include "glue.hpp"
#include "members.hpp"
#include "quorvant_js/format.hpp"
#include "quorvant_js/run.hpp"
#include "quorvant_js/xfa/globals.hpp"
#include "run_frame.hpp"
#include "script.hpp"
#include "text.hpp"
#include "xfa/js_host.hpp"
#include "xfa/objects.hpp"
#include "xfa/table.hpp"

namespace quorvant_js::xfa::run {

namespace {

// Lets the body of `warm_up` run once per process; threads that arrive while it is running wait
// for it to finish.
std::once_flag g_warm;

// The chain loop in `install` tests `k <= kMaxScopeAncestors`, so it takes the current node plus
// at most 64 ancestors, 65 nodes in all. The limit also ends a walk over parent links that form a
// loop.
constexpr std::size_t kMaxScopeAncestors = 64;

// `install` puts these names into its `taken` set first, so neither a script object nor a form
// node with such a name can replace the global. The array size must match the list: too small does
// not compile, too large adds empty names.
constexpr std::array<std::string_view, 51> kReservedNames = {
    "xfa",        "event",      "app",        "console",     "util",
    "this",       "__xfa_this", "__xfa_src",  "eval",        "arguments",
    "globalThis", "window",     "undefined",  "NaN",         "Infinity",
    "Object",     "Function",   "Array",      "Number",      "String",
    "Boolean",    "Symbol",     "Date",       "RegExp",      "Error",
    "TypeError",  "RangeError", "SyntaxError", "Math",       "JSON",
    "Map",        "Set",        "WeakMap",    "WeakSet",     "Promise",
    "Proxy",      "Reflect",    "parseInt",   "parseFloat",  "isNaN",
    "isFinite",   "encodeURIComponent", "decodeURIComponent", "encodeURI", "decodeURI",
    "escape",     "unescape",   "BigInt",     "ArrayBuffer", "DataView",
    "Intl"};

// The direct `eval` inside a function gives the script the current node as `this`, keeps its `var`
// declarations local to that function instead of on the global object, and returns the value of
// its last statement.
constexpr const char* kEvalText = "(function () { return eval(__xfa_src); }).call(__xfa_this)";

void fn(duk_context* ctx, duk_idx_t obj, const char* name, duk_c_function f, duk_idx_t length) {
    def::function(ctx, obj, name, f, length);
}

// `obj` must be an absolute stack index: the value is pushed before the property is defined, so a
// negative index would by then name another slot. The same holds for `constant_text`.
void fixed_text(duk_context* ctx, duk_idx_t obj, const char* name, std::string_view v) {
    ::quorvant_js::host::push_text(ctx, v);
    def::fixed(ctx, obj, name);
}

void constant_text(duk_context* ctx, duk_idx_t obj, const char* name, const char* v) {
    duk_push_string(ctx, v);
    def::constant(ctx, obj, name);
}

// What `install` receives through its untyped pointer. Both members are borrowed and are read only
// while that call runs; a null `objects` means no script objects are defined.
struct Inputs {
    const model::XfaEvent* event;
    const std::vector<model::ScriptObject>* objects;
};

// Defines `name` on the global object `g` as the script object of `text`, made on first use:
// its text runs in a function of its own, and the object reads and writes that function's
// top-level names. Only plain names are looked up, so a member name is never run as code.
constexpr const char* kScriptObjectText = R"((function (g, name, text) {
  var plain = /^[A-Za-z_$][A-Za-z0-9_$]*$/;
  var made, making = false;
  function make() {
    var scope = (function () {
      eval(arguments[0]);
      return [function () { return eval(arguments[0]); },
              function () { eval(arguments[0] + ' = arguments[1]'); }];
    })(text);
    return new Proxy({}, {
      get: function (t, k) {
        if (typeof k !== 'string' || !plain.test(k)) return undefined;
        try { return scope[0](k); } catch (e) { return undefined; }
      },
      set: function (t, k, v) {
        if (typeof k === 'string' && plain.test(k)) scope[1](k, v);
        return true;
      },
      has: function (t, k) {
        if (typeof k !== 'string' || !plain.test(k)) return false;
        try { scope[0](k); return true; } catch (e) { return false; }
      }
    });
  }
  Object.defineProperty(g, name, {
    configurable: false, enumerable: false,
    get: function () {
      if (made === undefined && !making) {
        making = true;
        try { made = make(); } finally { making = false; }
      }
      return made;
    }
  });
}))";

// Defines the form's script objects whose names are free, and takes their names.
void define_script_objects(duk_context* ctx, const std::vector<model::ScriptObject>& objects,
                           std::unordered_set<std::string>& taken) {
    // Evaluates to the factory function, which stays on the stack for the whole loop and is popped
    // at the end.
    duk_eval_string(ctx, kScriptObjectText);
    for (const auto& o : objects) {
        // The first object of a given name wins: later duplicates are skipped, as are names that
        // are reserved or are no identifiers.
        if (!globals::is_identifier(o.name) || taken.contains(o.name)) continue;
        // `duk_call` consumes the function together with its three arguments, so each round works
        // on a copy.
        duk_dup(ctx, -1);
        duk_push_global_object(ctx);
        ::quorvant_js::host::push_text(ctx, o.name);
        ::quorvant_js::host::push_text(ctx, o.source);
        // This only installs the getter on the global object. The object's own text runs when the
        // name is first read, so an error in that text surfaces at that read and not here.
        duk_call(ctx, 3);
        duk_pop(ctx);
        taken.insert(o.name);
    }
    duk_pop(ctx);
}

// Leaves the finished object on the stack. The page numbers and the title are copied in at this
// moment, so a later change in the host does not show through them.
void push_xfa_host(duk_context* ctx, const xfa::host::XHost& h) {
    duk_idx_t o = duk_push_object(ctx);
    fn(ctx, o, "messageBox", globals::message_box, 4);
    fn(ctx, o, "resetData", globals::reset_data, 1);
    fn(ctx, o, "print", globals::print, 8);
    fn(ctx, o, "beep", globals::beep, 1);
    fn(ctx, o, "gotoURL", globals::goto_url, 2);
    fn(ctx, o, "setFocus", globals::set_focus, 1);
    fn(ctx, o, "response", globals::response, 4);
    fn(ctx, o, "openList", document::noop, 1);
    fn(ctx, o, "exportData", document::noop, 2);
    fn(ctx, o, "importData", document::noop, 1);
    fn(ctx, o, "pageDown", document::noop, 0);
    fn(ctx, o, "pageUp", document::noop, 0);
    fn(ctx, o, "getFocus", document::noop, 0);
    duk_push_number(ctx, h.page);
    def::fixed(ctx, o, "currentPage");
    duk_push_number(ctx, h.page_count);
    def::fixed(ctx, o, "numPages");
    constant_text(ctx, o, "name", "Acrobat");
    constant_text(ctx, o, "appType", "Exchange-Pro");
    constant_text(ctx, o, "version", "11");
    constant_text(ctx, o, "variation", "Full");
    constant_text(ctx, o, "language", "en");
    // The system this program runs on, as document scripts see it too.
    constant_text(ctx, o, "platform", "UNIX");
    duk_push_true(ctx);
    def::fixed(ctx, o, "calculationsEnabled");
    duk_push_true(ctx);
    def::fixed(ctx, o, "validationsEnabled");
    fixed_text(ctx, o, "title", h.title);
}

void push_layout(duk_context* ctx) {
    duk_idx_t o = duk_push_object(ctx);
    fn(ctx, o, "page", globals::layout_page, 1);
    fn(ctx, o, "absPage", globals::layout_page0, 1);
    fn(ctx, o, "pageCount", globals::layout_page_count, 0);
    fn(ctx, o, "absPageCount", globals::layout_page_count, 0);
    fn(ctx, o, "relayout", globals::relayout, 0);
    fn(ctx, o, "relayoutPageArea", globals::relayout, 0);
    for (const char* k : {"h", "w", "x", "y"}) fn(ctx, o, k, globals::zero, 2);
    fn(ctx, o, "pageSpan", globals::zero, 1);
    duk_push_true(ctx);
    def::constant(ctx, o, "ready");
}

// [ this ] -> [ this event ]
void push_event(duk_context* ctx, const model::XfaEvent& e, duk_idx_t target) {
    duk_idx_t o = duk_push_object(ctx);
    auto text = [&](const char* k, std::string_view v) {
        ::quorvant_js::host::push_text(ctx, v);
        def::open(ctx, o, k);
    };
    text("name", e.activity);
    text("newText", e.new_text);
    text("prevText", e.prev_text);
    // `fullText` and `newText` both carry the event's new text, while `change` is set to the empty
    // text.
    text("fullText", e.new_text);
    text("change", "");
    // The copy refers to the same object, so `event.target` and the script's `this` are identical
    // when compared.
    duk_dup(ctx, target);
    def::open(ctx, o, "target");
    for (const char* k : {"selStart", "selEnd"}) {
        duk_push_int(ctx, 0);
        def::open(ctx, o, k);
    }
    for (const char* k : {"cancelAction", "reenter", "shift", "modifier", "keyDown"}) {
        duk_push_false(ctx);
        def::open(ctx, o, k);
    }
    duk_push_int(ctx, 0);
    def::open(ctx, o, "commitKey");
    for (const char* k : {"emit", "reset"}) {
        duk_push_c_function(ctx, document::noop, 0);
        def::open(ctx, o, k);
    }
}

void push_app(duk_context* ctx) {
    duk_idx_t o = duk_push_object(ctx);
    fn(ctx, o, "alert", globals::message_box, 4);
    fn(ctx, o, "beep", globals::beep, 1);
    fn(ctx, o, "response", globals::response, 1);
    fn(ctx, o, "launchURL", globals::goto_url, 2);
    fn(ctx, o, "execMenuItem", globals::exec_menu_item, 1);
    fn(ctx, o, "setTimeOut", document::noop, 2);
    fn(ctx, o, "setInterval", document::noop, 2);
    fn(ctx, o, "clearTimeOut", document::noop, 1);
    fn(ctx, o, "clearInterval", document::noop, 1);
    constant_text(ctx, o, "viewerType", "Exchange-Pro");
    constant_text(ctx, o, "viewerVariation", "Full");
    duk_push_int(ctx, 24);
    def::constant(ctx, o, "viewerVersion");
    constant_text(ctx, o, "platform", "UNIX");
    constant_text(ctx, o, "language", "ENU");
}

void push_console(duk_context* ctx) {
    duk_idx_t o = duk_push_object(ctx);
    fn(ctx, o, "println", globals::console_println, 1);
    fn(ctx, o, "show", document::noop, 0);
    fn(ctx, o, "hide", document::noop, 0);
    fn(ctx, o, "clear", document::noop, 0);
}

// Steps 5 to 7 of a run: the objects, the globals and the node-name globals.
duk_ret_t install(duk_context* ctx, void* udata) {
    // Runs inside `duk_safe_call`, so an error thrown by any step below ends the installation and
    // reaches the caller as the error value on the stack.
    const auto& in = *static_cast<const Inputs*>(udata);
    auto& cell = xfa::host::host(ctx);
    std::size_t current = 0;
    {
        // The host is held only while the index is copied; the node objects below are made after
        // this hold has ended.
        const auto h = cell.shared();
        current = h->current;
    }
    duk_push_global_object(ctx);
    // Positions are kept as absolute indices, since the stack grows with every object pushed and
    // each of these is used again further down.
    const duk_idx_t global = duk_get_top_index(ctx);
    // Entry 0 serves as `xfa.form`, and the same object is reachable as `xfa.datasets.data`.
    nodes::node_object(ctx, 0);
    const duk_idx_t form = duk_get_top_index(ctx);
    nodes::node_object(ctx, current);
    const duk_idx_t self = duk_get_top_index(ctx);

    {
        const auto h = cell.shared();
        push_xfa_host(ctx, h.get());
    }
    const duk_idx_t xhost = duk_get_top_index(ctx);
    push_layout(ctx);
    const duk_idx_t layout = duk_get_top_index(ctx);
    push_event(ctx, *in.event, self);
    const duk_idx_t event = duk_get_top_index(ctx);
    duk_idx_t datasets = duk_push_object(ctx);
    duk_dup(ctx, form);
    def::fixed(ctx, datasets, "data");
    nodes::sink(ctx);
    const duk_idx_t tmpl = duk_get_top_index(ctx);
    // Lookups through `xfa.resolveNode` start at the current node, not at the form's root.
    nodes::resolver(ctx, current, false);
    const duk_idx_t one = duk_get_top_index(ctx);
    globals::xfa_resolve(ctx);
    const duk_idx_t many = duk_get_top_index(ctx);

    duk_idx_t x = duk_push_object(ctx);
    // Defining a property consumes the value on top, so a copy is given away and the original
    // stays at its recorded index for later use, as `event` is used again for the global of that
    // name.
    auto member = [&](const char* k, duk_idx_t v) {
        duk_dup(ctx, v);
        def::fixed(ctx, x, k);
    };
    member("form", form);
    member("host", xhost);
    member("layout", layout);
    member("event", event);
    member("datasets", datasets);
    nodes::node_object(ctx, 0);
    def::fixed(ctx, x, "record");
    member("template", tmpl);
    member("resolveNode", one);
    member("resolveNodes", many);
    duk_push_c_function(ctx, globals::recalculate, 1);
    def::fixed(ctx, x, "recalculate");
    duk_push_c_function(ctx, globals::relayout, 0);
    def::fixed(ctx, x, "remerge");

    // By now every member has been consumed, so `x` itself is on top and becomes the global `xfa`.
    def::fixed(ctx, global, "xfa");
    duk_dup(ctx, event);
    def::fixed(ctx, global, "event");
    duk_dup(ctx, self);
    def::fixed(ctx, global, "__xfa_this");
    push_app(ctx);
    def::fixed(ctx, global, "app");
    push_console(ctx);
    def::fixed(ctx, global, "console");
    format::push_util(ctx);
    def::fixed(ctx, global, "util");

    // Node-name globals: the current node and its ancestors, nearest first.
    std::unordered_set<std::string> taken;
    // The order of filling `taken` sets the precedence for a name: reserved names first, then
    // script objects, then nodes from the current one outwards.
    for (auto r : kReservedNames) taken.emplace(r);
    if (in.objects != nullptr) define_script_objects(ctx, *in.objects, taken);
    std::vector<std::size_t> chain;
    {
        const auto h = cell.shared();
        std::optional<std::size_t> at = current;
        // Stops at a node without a parent, at an index outside the table, or at the ancestor
        // limit, whichever comes first.
        for (std::size_t k = 0; at && *at < h->nodes.size() && k <= kMaxScopeAncestors; ++k) {
            chain.push_back(*at);
            at = h->nodes[*at].parent;
        }
    }
    for (std::size_t node : chain) {
        // The entries are copied out under a short hold, so no hold on the host is open while the
        // loop below creates objects and defines globals.
        std::vector<globals::ScopeEntry> entries;
        {
            const auto h = cell.shared();
            entries = globals::install(h->nodes, node);
        }
        // The charge counts every entry of the node, including those the loop then skips.
        nodes::charge_visits(ctx, entries.size());
        for (const auto& e : entries) {
            // The nearest node keeps a name. If the current node and its parent each have a child
            // `Total`, the current node's child is the global, and the parent's must be reached by
            // a lookup. Among siblings of one name, the first entry wins.
            if (!globals::is_identifier(e.name) || taken.contains(e.name)) continue;
            nodes::node_object(ctx, e.child);
            def::fixed(ctx, global, e.name.c_str());
            if (e.manager) {
                // The manager is made for `node`, the parent, and the shared name rather than for
                // the single child. A repeatable child `Row` thus yields the two globals `Row` and
                // `_Row`.
                instances::instance_manager(ctx, node, e.name);
                def::fixed(ctx, global, ("_" + e.name).c_str());
            }
            taken.insert(e.name);
        }
    }
    // Everything still needed is held by the global object, so the stack can be emptied.
    // `duk_safe_call` shares the stack frame of its caller, so this relies on the caller having
    // had nothing on the stack.
    duk_set_top(ctx, 0);
    // With no result returned, `duk_safe_call` supplies `undefined` for the one it was asked for;
    // both callers pop it.
    return 0;
}

struct Source {
    std::string_view text;
};

duk_ret_t evaluate(duk_context* ctx, void* udata) {
    const auto& src = *static_cast<const Source*>(udata);
    duk_push_global_object(ctx);
    ::quorvant_js::host::push_text(ctx, src.text);
    // The text travels as a string value and is never pasted into the wrapper, so quotes or line
    // breaks in a script need no escaping. It has to be in place before the wrapper runs.
    def::fixed(ctx, -2, "__xfa_src");
    duk_pop(ctx);
    // A syntax error or an uncaught exception in the script leaves this function as a throw, and
    // `run_here` turns it into the outcome's error text.
    duk_eval_string(ctx, kEvalText);
    return 1;
}

struct Completion {
    model::XfaOutcome* out;
};

duk_ret_t read_completion(duk_context* ctx, void* udata) {
    auto& out = *static_cast<Completion*>(udata)->out;
    // The completion value is the only thing on the stack here, hence index 0. `undefined` leaves
    // the result as it was, whereas null sets it to the empty text.
    if (duk_is_undefined(ctx, 0)) return 0;
    if (duk_is_null(ctx, 0)) {
        out.result = std::string();
    } else if (duk_is_boolean(ctx, 0)) {
        // Only a real boolean sets the verdict as well. A script ending in `false` gives the text
        // "false" and a false verdict; one ending in `0` gives only text.
        const bool b = duk_get_boolean(ctx, 0) != 0;
        out.result = b ? "true" : "false";
        out.verdict = b;
    } else {
        out.result = std::string();
        // Converting an object can run the script's own `toString`, which may throw; that is why
        // the reading has a protected call of its own.
        out.result = ::quorvant_js::host::text(ctx, 0);
    }
    return 0;
}

}  // namespace

void Stop::request() {
    // The flag and the heap pointer change under one lock. A request made before a heap is shown
    // is remembered in `stopped`, and a heap that is shown cannot be withdrawn while `stop_soon`
    // is being called on it.
    const std::scoped_lock hold(lock);
    stopped = true;
    if (heap != nullptr) static_cast<duk::Heap*>(heap)->stop_soon();
}

namespace {

// Shows the run's heap to a `Stop` for as long as this lives.
class Shown {
public:
    // A null `stop` makes both the constructor and the destructor do nothing.
    Shown(const std::shared_ptr<Stop>& stop, duk::Heap& heap) : stop_(stop) {
        if (!stop_) return;
        const std::scoped_lock hold(stop_->lock);
        stop_->heap = &heap;
        // Covers a request that came before the heap existed; without this test the run would
        // start as if nobody had asked it to stop.
        if (stop_->stopped) heap.stop_soon();
    }
    ~Shown() {
        if (!stop_) return;
        const std::scoped_lock hold(stop_->lock);
        // Must happen before the heap is destroyed. In `run_here` the object is declared after the
        // heap, so it goes first, and a later request finds null.
        stop_->heap = nullptr;
    }
    Shown(const Shown&) = delete;
    Shown& operator=(const Shown&) = delete;

private:
    // A reference, not a share in ownership: the caller's pointer has to outlive this object.
    const std::shared_ptr<Stop>& stop_;
};

}  // namespace

// Opens a throwaway heap and runs a tiny script through the same kind of eval wrapper that real
// runs use. The outcome is ignored, and a heap that fails to open is not tried again, since the
// once flag counts the call as done either way.
void warm_up() {
    std::call_once(g_warm, [] {
        duk::Heap heap({1'000'000, 256, kInstructionBudget}, &frame::CheckedCodeFromStrings::check,
                       nullptr);
        std::string why;
        duk_context* ctx = heap.open(why);
        if (ctx == nullptr) return;
        (void)duk_peval_string(ctx, "(function () { return eval('0'); }).call({})");
        duk_pop(ctx);
    });
}

model::XfaOutcome run_here(std::string_view source, const model::XfaEvent& event,
                           const model::HostInfo& info, model::XfaNode root,
                           std::uint64_t loop_limit, std::uint64_t recursion_limit,
                           const std::function<void()>& started,
                           const std::shared_ptr<Stop>& stop,
                           const std::vector<model::ScriptObject>& objects) {
    warm_up();
    model::XfaOutcome out;
    // Declared before the heap so that they outlive it.
    std::optional<xfa::host::XHost> xhost;
    std::optional<xfa::host::Cell> cell;
    // Where `size_t` is 32 bits wide, a larger limit is capped rather than wrapped: 4294967297
    // would otherwise become 1.
    const std::size_t recursion =
        recursion_limit > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(recursion_limit);
    // Every XFA context gets the document scripts' instruction budget too: the loop and
    // recursion limits alone let fan-out recursion or a doubling string run without end.
    duk::Heap heap({loop_limit, recursion, kInstructionBudget},
                   &frame::CheckedCodeFromStrings::check, nullptr);
    std::string why;
    duk_context* ctx = heap.open(why);
    if (ctx == nullptr) {
        out.error = "the script engine could not start: " + why;
        return out;
    }
    // Shown before the setup, so a stop request can also reach the run while `install` is working.
    const Shown shown(stop, heap);
    xhost.emplace(std::move(root), event.som, info);
    cell.emplace(*xhost);
    {
        // `install` finds its host through the context, so the registration must exist before it
        // runs. The enclosing block ends the registration before the heap and the cell go away.
        const xfa::host::Registration registered(heap, *cell);
        Inputs in{&event, &objects};
        bool ready = true;
        // A failed installation ends the run with its error text: `started` is not called and the
        // script is not evaluated.
        if (duk_safe_call(ctx, install, &in, 0, 1) != DUK_EXEC_SUCCESS) {
            out.error = duk::display_text(ctx, -1);
            ready = false;
        }
        duk_pop(ctx);
        if (ready) {
            // Called once the objects and globals stand, directly before the script itself; an
            // empty function is allowed.
            if (started) started();
            Source src{source};
            if (duk_safe_call(ctx, evaluate, &src, 0, 1) != DUK_EXEC_SUCCESS) {
                const duk::Heap::Allowance allowance(heap);
                out.error = duk::display_text(ctx, -1);
            } else {
                const duk::Heap::Allowance allowance(heap);
                Completion c{&out};
                // Takes the completion value as its one argument and leaves one value in its
                // place, so the pop below fits the success path and both failure paths.
                if (duk_safe_call(ctx, read_completion, &c, 1, 1) != DUK_EXEC_SUCCESS) {
                    // A value whose conversion throws reads as the empty text.
                    out.result = std::string();
                    out.verdict.reset();
                }
            }
            duk_pop(ctx);
        }
    }
    // Collected whether or not the script failed, so what it did before an error is still reported
    // beside that error.
    out.notes = xhost->notes();
    out.effects = std::move(xhost->effects);
    out.console_lines = std::move(xhost->console_lines);
    model::clip_result(out);
    return out;
}

namespace {

// A member name a script object answers: a plain identifier.
bool plain_name(std::string_view n) { return globals::is_identifier(n); }

// One trip into the bridge's context, with the request going in and the answer coming out through
// the same record. The two flags let `cross` end normally, so `run_crossing` can tell a missing
// name from an error thrown by the script.
struct Crossing {
    std::string_view object;
    std::string_view member;
    // An empty list is different from null: it is a call without arguments.
    const std::vector<ObjectBridge::Value>* args;  // null: a read
    ObjectBridge::Value result;
    bool no_object = false;    // the name holds no object
    bool no_function = false;  // the member called is no function
};

void push_value(duk_context* ctx, const ObjectBridge::Value& v) {
    using K = ObjectBridge::Value::Kind;
    // Whatever is neither a number nor text goes over as null.
    if (v.kind == K::Number) duk_push_number(ctx, v.number);
    else if (v.kind == K::Text) ::quorvant_js::host::push_text(ctx, v.text);
    else duk_push_null(ctx);
}

// The value at the top as FormCalc holds it: undefined and null, NaN and the infinities are
// null; a boolean is 1 or 0; anything else but a number is its text.
ObjectBridge::Value pull_value(duk_context* ctx) {
    using V = ObjectBridge::Value;
    // A function also counts as null. The value is read in place and stays on the stack for the
    // caller to clear.
    if (duk_is_null_or_undefined(ctx, -1) || duk_is_function(ctx, -1)) return {};
    if (duk_is_boolean(ctx, -1)) return V::of(duk_get_boolean(ctx, -1) != 0 ? 1.0 : 0.0);
    if (duk_is_number(ctx, -1)) {
        const double d = duk_get_number(ctx, -1);
        if (!std::isfinite(d)) return {};
        return V::of(d);
    }
    // Replaces the value by its text, so an array `[1, 2]` arrives as "1,2". For an object this
    // can run script code and throw, so it belongs inside a protected call.
    duk_to_string(ctx, -1);
    return V::of(::quorvant_js::host::text(ctx, -1));
}

duk_ret_t cross(duk_context* ctx, void* udata) {
    auto& c = *static_cast<Crossing*>(udata);
    duk_push_global_object(ctx);
    ::quorvant_js::host::push_text(ctx, c.object);
    // Reading the global triggers the getter made by `define_script_objects`, so the first
    // crossing to an object also runs that object's text.
    duk_get_prop(ctx, -2);
    if (!duk_is_object(ctx, -1)) {
        c.no_object = true;
        return 0;
    }
    // Kept as an absolute index because the object is needed once more, as `this`, after the
    // member has been pushed above it.
    const duk_idx_t object = duk_get_top_index(ctx);
    ::quorvant_js::host::push_text(ctx, c.member);
    // For a script object this goes through the proxy, which answers `undefined` for a name its
    // text does not define. A read then gives null, and a call sets `no_function`.
    duk_get_prop(ctx, object);
    if (c.args == nullptr) {
        c.result = pull_value(ctx);
        return 0;
    }
    if (!duk_is_function(ctx, -1)) {
        c.no_function = true;
        return 0;
    }
    // `duk_call_method` expects the function, then `this`, then the arguments in order, and
    // replaces them all with the result.
    duk_dup(ctx, object);
    for (const auto& a : *c.args) push_value(ctx, a);
    duk_call_method(ctx, static_cast<duk_idx_t>(c.args->size()));
    c.result = pull_value(ctx);
    return 0;
}

}  // namespace

// The context a bridge keeps between crossings. The registration refers to the heap and the cell
// by address, so a `State` is held through a pointer and is not moved itself.
struct ObjectBridge::State {
    explicit State(host::XHost& h, std::uint64_t loop_limit, std::size_t recursion)
        : cell(h), heap({loop_limit, recursion, kInstructionBudget},
                        &frame::CheckedCodeFromStrings::check, nullptr) {}
    // The cell outlives the heap, the registration ends before it.
    host::Cell cell;
    duk::Heap heap;
    std::optional<host::Registration> registered;
    // Set from `heap.open` in `state()`, and of use only as long as the heap lives.
    duk_context* ctx = nullptr;
};

ObjectBridge::ObjectBridge(host::XHost& host, model::XfaEvent event,
                           std::vector<model::ScriptObject> objects, std::uint64_t loop_limit,
                           std::uint64_t recursion_limit)
    : host_(host), event_(std::move(event)), objects_(std::move(objects)),
      loop_limit_(loop_limit), recursion_limit_(recursion_limit) {}

// Defined here, after `State` is complete, because destroying the owned state needs the full type.
ObjectBridge::~ObjectBridge() = default;

// Answers from the declared list by exact, case-sensitive comparison and does not start the
// engine.
bool ObjectBridge::has(std::string_view name) const {
    return std::any_of(objects_.begin(), objects_.end(),
                       [&](const model::ScriptObject& o) { return o.name == name; });
}

ObjectBridge::Result<ObjectBridge::State*> ObjectBridge::state() {
    // The engine starts at the first crossing and is then reused, so variables inside a script
    // object keep their values: a function that raises a counter returns 1, then 2, on successive
    // calls.
    if (state_) return state_.get();
    // A failed start is remembered, and later crossings get the same error without another
    // attempt.
    if (!failed_.empty()) return std::unexpected(failed_);
    warm_up();
    const std::size_t recursion =
        recursion_limit_ > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(recursion_limit_);
    auto made = std::make_unique<State>(host_, loop_limit_, recursion);
    std::string why;
    made->ctx = made->heap.open(why);
    if (made->ctx == nullptr) {
        failed_ = "the script engine could not start: " + why;
        return std::unexpected(failed_);
    }
    made->registered.emplace(made->heap, made->cell);
    Inputs in{&event_, &objects_};
    if (duk_safe_call(made->ctx, install, &in, 0, 1) != DUK_EXEC_SUCCESS) {
        const duk::Heap::Allowance allowance(made->heap);
        failed_ = duk::display_text(made->ctx, -1);
        duk_pop(made->ctx);
        // Ends the registration before `made` is destroyed on return; `state_` stays empty.
        made->registered.reset();
        return std::unexpected(failed_);
    }
    duk_pop(made->ctx);
    // Stored only after a complete installation, so a state found at the top of this method is
    // ready for use. Moving the pointer leaves the `State` at its address.
    state_ = std::move(made);
    return state_.get();
}

namespace {

ObjectBridge::Result<ObjectBridge::Value> run_crossing(duk::Heap& heap, duk_context* ctx,
                                                       Crossing& c) {
    const bool ok = duk_safe_call(ctx, cross, &c, 0, 1) == DUK_EXEC_SUCCESS;
    std::string error;
    if (!ok) {
        const duk::Heap::Allowance allowance(heap);
        // The error value has to become text before the stack is cleared below.
        error = duk::display_text(ctx, -1);
    }
    // Leaves an empty stack for the next crossing, since the context is shared by all of them.
    duk_set_top(ctx, 0);
    if (!ok) return std::unexpected(std::move(error));
    if (c.no_object) return std::unexpected("script object " + std::string(c.object) + " is not defined");
    if (c.no_function)
        return std::unexpected("script object " + std::string(c.object) + " has no function " +
                               std::string(c.member));
    // Moves the answer out, so a `Crossing` serves for one trip only.
    return std::move(c.result);
}

}  // namespace

ObjectBridge::Result<ObjectBridge::Value> ObjectBridge::call(std::string_view object,
                                                            std::string_view function,
                                                            const std::vector<Value>& args) {
    // The names are checked before `state()`, so a call to an undeclared object fails without
    // starting the engine.
    if (!has(object) || !plain_name(object) || !plain_name(function))
        return std::unexpected("script object " + std::string(object) + " has no function " +
                               std::string(function));
    State* st = QV_TRY(state());
    Crossing c{object, function, &args, {}};
    return run_crossing(st->heap, st->ctx, c);
}

ObjectBridge::Result<ObjectBridge::Value> ObjectBridge::read(std::string_view object,
                                                            std::string_view member) {
    // Unlike `call`, a read of an undeclared object or of a name that is no identifier gives a
    // null value rather than an error. Errors can still come from the engine's start or from the
    // script.
    if (!has(object) || !plain_name(object) || !plain_name(member))
        return Value{};
    State* st = QV_TRY(state());
    // The null argument list is what marks this crossing as a read.
    Crossing c{object, member, nullptr, {}};
    return run_crossing(st->heap, st->ctx, c);
}

}  // namespace quorvant_js::xfa::run
