#pragma once
// The FormCalc interpreter: runs one parsed script of an XFA form against the run's script host.
// Every operation is charged to a step budget, and loops, nesting, lists and texts are bounded,
// so that no script can run away with the worker: a run that passes a bound stops with one of a
// fixed set of error texts (`is_limit`). One interpreter serves one run on one thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_js/formcalc/ast.hpp"
#include "quorvant_js/formcalc/value.hpp"
#include "quorvant_js/xfa/host.hpp"
#include "quorvant_js/xfa/model.hpp"
#include "quorvant_js/xfa/run.hpp"

namespace quorvant_js::formcalc {

using value::Val;
// A run's failure: the text that ends it.
template <class T>
using Result = quorvant_core::Result<T, std::string>;

inline constexpr std::uint64_t kMaxSteps = 5'000'000;
inline constexpr std::size_t kMaxListItems = 100'000;
inline constexpr std::size_t kMaxTextBytes = 1'048'576;

// The limit texts: built-ins that turn other failures into plain results pass these on.
inline constexpr std::string_view kListTooLong = "a list is too long";
inline constexpr std::string_view kStringTooLong = "a string is too long";
inline constexpr std::string_view kRanTooLong = "the script ran too long";
inline constexpr std::string_view kNestedTooDeeply = "the script is nested too deeply";
inline constexpr std::string_view kFunctionsTooDeep = "functions are nested too deeply";
inline constexpr std::string_view kLoopedTooOften = "the script looped too many times";

// Whether `error` is one of the six limit texts.
bool is_limit(std::string_view error);

// How a statement list ended; `value` is what a `return` gave.
struct Flow {
    enum class Kind : std::uint8_t { Normal, Break, Continue, Return, Exit };
    Kind kind = Kind::Normal;
    Val value;
};

// A statement list's end and its last value: that of the latest statement in the list that
// produced one, Null before any did.
struct Ran {
    Flow flow;
    Val last;
};

class Interp {
public:
    // `loop_limit` bounds the passes of all loops together; `recursion_limit` is clamped into
    // 8…128 and bounds nesting and user-function calls; the run fails once `time_limit` from now
    // has passed (no deadline when that instant cannot be represented).
    Interp(xfa::host::XHost& host, xfa::model::XfaEvent event, std::uint64_t loop_limit,
           std::uint64_t recursion_limit, std::chrono::nanoseconds time_limit);

    // Runs a statement list (the script, a loop body, a branch, a function body).
    Result<Ran> block(const ast::Block& stmts);
    Result<Val> eval(const ast::Expr& e);
    // A call of a user function, a built-in or a method.
    Result<Val> call(const ast::Expr& callee, std::span<const ast::Expr> args);
    // The arithmetic and comparison operators, on dereferenced operands; the logical ones give 0
    // here (they short-circuit in `eval`).
    Result<Val> binary(ast::BinOp op, Val left, Val right);

    // Arguments of built-ins and methods. A missing argument is Null (0, empty text) and is not
    // evaluated; a present one is evaluated, charged and dereferenced.
    Result<Val> arg(std::span<const ast::Expr> args, std::size_t i);
    Result<double> arg_num(std::span<const ast::Expr> args, std::size_t i);
    Result<std::string> arg_str(std::span<const ast::Expr> args, std::size_t i);
    // The arguments from `first` on as one flat list: Nulls dropped, lists opened one level.
    // With `keep` node references stay references and nothing is charged.
    Result<std::vector<Val>> arg_values_keeping(std::span<const ast::Expr> args,
                                                std::size_t first, bool keep);

    // Adds `steps` (saturating); fails past 5,000,000 steps, or past the deadline, which is read
    // only when the count crosses a multiple of 256.
    [[gnu::always_inline]] Result<void> charge(std::uint64_t steps) {
        const std::uint64_t old = steps_;
        steps_ = steps > UINT64_MAX - old ? UINT64_MAX : old + steps;
        if (steps_ > kMaxSteps || (deadline_ && ((old ^ steps_) >> 8) != 0 && past_deadline()))
            [[unlikely]] return ran_too_long();
        return {};
    }
    // A value's size in steps: its texts' bytes, its live nodes' value bytes and 16 per list
    // slot, everywhere inside it, divided by 256.
    std::uint64_t cost(const Val& v) const;
    // Charges a lookup's walk: one step per 256 nodes visited, the remainder carried over.
    Result<void> charge_visits(std::uint64_t visited) {
        visits_ += visited;
        const std::uint64_t steps = visits_ / 256;
        visits_ %= 256;
        return charge(steps);
    }

    // Variables: the scopes from the innermost outwards, names exactly as written.
    std::optional<Val> lookup(std::string_view name) const;
    void declare(std::string_view name, Val v);
    bool set_var(std::string_view name, Val v);

    // Form-node access and conversions.
    Val node_value(std::size_t node) const;
    Val deref(const Val& v) const;
    double to_num(const Val& v) const;
    std::string to_str(const Val& v) const;
    bool truthy(const Val& v) const;
    bool is_null(const Val& v) const;
    Result<Val> ident(std::string_view name);
    Result<Val> member(const Val& base, std::string_view name);
    Result<Val> index(const ast::Expr& base, const ast::Idx& idx);
    Result<Val> descendants(const Val& base, std::string_view name);
    Result<std::vector<std::size_t>> all_of(const ast::Expr& e);
    std::vector<std::size_t> nodes_list(const Val& v) const;
    Result<void> assign_to(const Val& target, std::string_view property, const Val& value);
    // A method of a node or host object; `name` is lower-cased.
    Result<Val> method(const Val& object, std::string_view name, std::string_view written,
                       std::span<const ast::Expr> args);
    // A call of a name that is no user function, as written.
    Result<Val> builtin_inner(std::string_view name, std::span<const ast::Expr> args);

    // The form's script objects. A FormCalc one: `name.f(...)` calls the function `f` its text
    // declares, and that function calls its neighbours by their plain names; read once, at
    // first use. A JavaScript one: `name.f(...)` calls its function and `name.v` reads its
    // variable, in one JavaScript context of the run made at first use; arguments and results
    // cross as numbers, texts and nulls.
    void set_script_objects(std::vector<xfa::model::ScriptObject> objects);

    xfa::host::XHost& script_host() { return host_; }
    const xfa::host::XHost& script_host() const { return host_; }
    const xfa::model::XfaEvent& event() const { return event_; }
    std::uint64_t steps() const { return steps_; }
    std::uint64_t loops_left() const { return loops_left_; }
    std::uint64_t max_depth() const { return max_depth_; }
    bool exit_requested() const { return exit_requested_; }

private:
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    using Scope = std::unordered_map<std::string, Val, NameHash, std::equal_to<>>;
    // A statement's end and, when it produced one, its value.
    struct Done {
        Flow flow;
        std::optional<Val> value;
    };

    Result<Done> statement(const ast::Stmt& s);
    Result<Done> loop_body(const ast::Block& body, bool& stop);
    Result<Val> eval_inner(const ast::Expr& e);
    Result<Val> eval_binary(const ast::Expr::Binary& top);
    Result<Val> call_user(const Func& f, std::span<const ast::Expr> args);
    using Funcs = std::unordered_map<std::string, std::shared_ptr<const Func>, NameHash, std::equal_to<>>;
    // A script object: its text, and once read, its functions by lower-cased name.
    struct ObjectFuncs {
        xfa::model::ScriptObject object;
        std::optional<Funcs> funcs;
        std::string error;  // why its text could not be read
    };
    // Calls `fn` of the script object `object`.
    Result<Val> call_object(ObjectFuncs& object, std::string_view fn, std::span<const ast::Expr> args);
    // The JavaScript script object a member's base names, when it names one and no variable.
    bool names_js_object(const ast::Expr& base) const;
    Result<Val> call_js_object(std::string_view object, std::string_view fn,
                               std::span<const ast::Expr> args);
    Result<Val> read_js_object(std::string_view object, std::string_view member);
    Result<Val> from_js(xfa::run::ObjectBridge::Value v);
    Result<void> take_loop_pass();
    Result<void> enter();
    void leave() { --depth_; }
    bool past_deadline() const;
    static Result<void> ran_too_long();
    bool live(std::size_t node) const;

    std::vector<Scope> scopes_;
    Funcs funcs_;
    std::vector<ObjectFuncs> objects_;
    std::unique_ptr<xfa::run::ObjectBridge> js_objects_;
    xfa::model::XfaEvent event_;
    xfa::host::XHost& host_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    std::uint64_t steps_ = 0;
    std::uint64_t visits_ = 0;
    std::uint64_t loops_left_ = 0;
    std::uint64_t depth_ = 0;
    std::uint64_t max_depth_ = 8;
    bool exit_requested_ = false;
    // The binary operations of the chains being evaluated, innermost last.
    std::vector<const ast::Expr::Binary*> chain_;
};

}  // namespace quorvant_js::formcalc
