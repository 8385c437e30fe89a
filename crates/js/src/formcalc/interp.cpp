/*
 * Runs a parsed FormCalc tree by walking it: block runs statements in order, statement dispatches
 * on the statement kind, and eval and eval_inner turn expressions into Val values. Results carry
 * either a value or an error text, and a Flow travels beside them so that break, continue, return
 * and exit can climb out of nested blocks. Variables live in a stack of scopes and functions in
 * one table, both shared by the whole run. Work is paid for through charge, nesting through enter
 * and leave, and loop passes through one common budget, so a script that asks too much ends with
 * an error. Calls go to script functions, built-ins, script objects, the JavaScript bridge or
 * methods of host objects.
 */
#include "quorvant_js/formcalc/interp.hpp"
#include "quorvant_js/formcalc/parser.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace quorvant_js::formcalc {

using ast::BinOp;
using ast::Expr;
using ast::Stmt;
using value::Null;

namespace interp_detail {
namespace {

std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
    // Testing against the remaining room avoids the wrap of unsigned addition: with a at
    // UINT64_MAX - 1 and b at 5 the room is 1, so the result is UINT64_MAX and not 3.
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        // Bytes outside A to Z stay as they are, so names with non-ASCII letters match only when
        // those bytes are identical, whatever the locale.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

template <class T>
Result<T> fail(std::string_view text) {
    return std::unexpected(std::string(text));
}

// Unordered is the outcome for NaN and for a null set against a non-null value; it makes every
// comparison false except "not equal".
enum class Order : std::uint8_t { Less, Equal, Greater, Unordered };

Order order_num(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return Order::Unordered;
    if (a < b) return Order::Less;
    if (a > b) return Order::Greater;
    return Order::Equal;
}

Order order_text(std::string_view a, std::string_view b) {
    // The comparison goes byte by byte with no locale, and a text that is a prefix of the other
    // comes first.
    const int c = a.compare(b);
    return c < 0 ? Order::Less : c > 0 ? Order::Greater : Order::Equal;
}

}  // namespace
}  // namespace interp_detail

using interp_detail::fail;
using interp_detail::sat_add;

// Limits are recognised by their exact text, so an error that has had anything added to it no
// longer counts as one.
bool is_limit(std::string_view error) {
    return error == kListTooLong || error == kStringTooLong || error == kRanTooLong ||
           error == kNestedTooDeeply || error == kFunctionsTooDeep || error == kLoopedTooOften;
}

// The recursion limit is forced into 8 to 128: a request for 0 gives 8 and one for 1000 gives 128.
// It bounds both the nesting of blocks and expressions and the number of function scopes.
Interp::Interp(xfa::host::XHost& host, xfa::model::XfaEvent event, std::uint64_t loop_limit,
               std::uint64_t recursion_limit, std::chrono::nanoseconds time_limit)
    : event_(std::move(event)), host_(host), loops_left_(loop_limit),
      max_depth_(std::clamp<std::uint64_t>(recursion_limit, 8, 128)) {
    // The bottom scope holds the script's own variables and must stay in place, since declare
    // writes to scopes_.back() without checking for an empty stack.
    scopes_.emplace_back();
    using Clock = std::chrono::steady_clock;
    const auto now = Clock::now();
    if (time_limit.count() >= 0) {
        const auto room = Clock::time_point::max() - now;
        // The limit is compared with the time left on the clock's range before it is added,
        // because a huge limit would overflow the time point. When it does not fit, the deadline
        // stays unset.
        if (std::chrono::duration_cast<std::chrono::nanoseconds>(room) >= time_limit)
            deadline_ = now + std::chrono::duration_cast<Clock::duration>(time_limit);
    } else {
        // A negative limit means the time is already up, so the deadline is the present moment.
        deadline_ = now;
    }
}

// Reads the deadline without testing that there is one, so a caller has to know it is set.
bool Interp::past_deadline() const { return std::chrono::steady_clock::now() > *deadline_; }

Result<void> Interp::ran_too_long() { return fail<void>(kRanTooLong); }

Result<void> Interp::enter() {
    // A failed enter leaves depth_ untouched, so it must not be followed by leave. After a
    // successful one, every way out has to call leave exactly once, or the depth drifts for the
    // rest of the run.
    if (depth_ + 1 > max_depth_) return fail<void>(kNestedTooDeeply);
    ++depth_;
    return {};
}

// The budget belongs to the interpreter and not to one loop. An outer loop of 10 passes around an
// inner loop of 10 uses 10 + 100 = 110 passes.
Result<void> Interp::take_loop_pass() {
    if (loops_left_ == 0) return fail<void>(kLoopedTooOften);
    --loops_left_;
    return {};
}

// Gives the price of handling a value in steps, one for each full 256 bytes. A text of 255 bytes
// is free and one of 512 costs 2; a list counts 16 bytes an item plus what the items hold, so 32
// empty texts also cost 2.
std::uint64_t Interp::cost(const Val& v) const {
    auto own = [this](const Val& x) -> std::uint64_t {
        switch (x.kind()) {
        case Val::Kind::Str: return x.text().size();
        // The live test comes before the index into the host's nodes; a handle that is no longer
        // live costs nothing.
        case Val::Kind::Node: return live(x.node()) ? host_.nodes[x.node()].value.size() : 0;
        case Val::Kind::List: return 16 * static_cast<std::uint64_t>(x.items().size());
        default: return 0;
        }
    };
    std::uint64_t total = own(v);
    if (!v.is(Val::Kind::List)) return total / 256;
    // Nested lists are walked with a work list; once the total passes what the run can still
    // pay, the charge fails whatever the rest adds.
    const std::uint64_t cap = sat_add(kMaxSteps, 1) * 256;
    std::vector<const value::List*> work{&v.items()};
    while (!work.empty() && total <= cap) {
        const value::List* list = work.back();
        work.pop_back();
        for (const Val& item : list->items()) {
            total = sat_add(total, own(item));
            if (item.is(Val::Kind::List)) work.push_back(&item.items());
        }
    }
    return total / 256;
}

// Searches from the innermost scope outwards through all of them, so a function body also sees the
// variables of whoever called it. An empty result means the name is not declared, which differs
// from a variable holding null.
std::optional<Val> Interp::lookup(std::string_view name) const {
    for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
        auto found = it->find(name);
        if (found != it->end()) return found->second;
    }
    return std::nullopt;
}

// Only the top scope is touched: declaring a name again there replaces its value, while the same
// name in a lower scope is hidden and keeps its own.
void Interp::declare(std::string_view name, Val v) {
    auto& scope = scopes_.back();
    auto found = scope.find(name);
    if (found != scope.end()) {
        found->second = std::move(v);
    } else {
        scope.emplace(std::string(name), std::move(v));
    }
}

// Changes the nearest existing variable and never creates one. The false result lets an assignment
// go on to treat the name as something in the form.
bool Interp::set_var(std::string_view name, Val v) {
    for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
        auto found = it->find(name);
        if (found != it->end()) {
            found->second = std::move(v);
            return true;
        }
    }
    return false;
}

// Statements.

Result<Ran> Interp::block(const ast::Block& stmts) {
    // A block counts as nesting but opens no scope, so a variable declared inside an if or a loop
    // lives on after it, until the function that holds it returns.
    QV_TRY(enter());
    Ran out;
    for (const Stmt& s : stmts) {
        // The result is kept and tested by hand, not passed up with QV_TRY, because leave has to
        // run before an error goes out.
        auto done = statement(s);
        if (!done) {
            leave();
            return std::unexpected(std::move(done).error());
        }
        if (done->flow.kind != Flow::Kind::Normal) {
            out.flow = std::move(done->flow);
            leave();
            return out;
        }
        // Statements without a value, such as a finished loop or a function declaration, leave the
        // previous value standing as the block's result.
        if (done->value) out.last = std::move(*done->value);
        // A function called within an expression can only hand back a value, so its exit arrives
        // through this flag and is turned into an Exit flow once the statement has finished.
        if (exit_requested_) {
            out.flow.kind = Flow::Kind::Exit;
            leave();
            return out;
        }
    }
    leave();
    return out;
}

// Runs a loop body and tells whether the loop stops: a `break` ends it normally, a `return` or
// `exit` ends it and is passed up.
Result<Interp::Done> Interp::loop_body(const ast::Block& body, bool& stop) {
    Ran r = QV_TRY(block(body));
    switch (r.flow.kind) {
    case Flow::Kind::Break: stop = true; return Done{};
    case Flow::Kind::Return:
    case Flow::Kind::Exit: stop = true; return Done{std::move(r.flow), std::nullopt};
    // Continue and a normal end are treated alike: the block has already skipped the rest of the
    // body, and the loop goes on to its next pass.
    default: stop = false; return Done{};
    }
}

Result<Interp::Done> Interp::statement(const Stmt& s) {
    QV_TRY(charge(1));
    // The case numbers are positions in the statement variant, so they must follow its declaration
    // order. With a wrong number std::get would throw std::bad_variant_access.
    switch (s.v.index()) {
    case 0: {  // Var
        const auto& st = std::get<Stmt::Var>(s.v);
        Val v;
        if (st.init) {
            Val raw = QV_TRY(eval(*st.init));
            // The cost is paid on the raw value before deref, so a run out of budget stops before
            // that work is done.
            QV_TRY(charge(cost(raw)));
            v = deref(raw);
        }
        declare(st.name, v);
        return Done{{}, std::move(v)};
    }
    case 1: {  // Assign
        const auto& st = std::get<Stmt::Assign>(s.v);
        // The right side is evaluated before the target is looked at, so its side effects come
        // first.
        Val raw = QV_TRY(eval(st.value));
        QV_TRY(charge(cost(raw)));
        Val v = deref(raw);
        if (const auto* id = std::get_if<Expr::Ident>(&st.target.v)) {
            // A declared variable wins. Otherwise the name is resolved through ident and the value
            // goes to the rawValue of what was found, so a plain assignment to an undeclared name
            // does not create a variable.
            if (!set_var(id->name, v)) {
                Val target = QV_TRY(ident(id->name));
                QV_TRY(assign_to(target, "rawValue", v));
            }
        } else if (std::holds_alternative<Expr::Index>(st.target.v) ||
                   std::holds_alternative<Expr::Descendants>(st.target.v)) {
            Val target = QV_TRY(eval(st.target));
            QV_TRY(assign_to(target, "rawValue", v));
        } else if (const auto* m = std::get_if<Expr::Member>(&st.target.v)) {
            Val base = QV_TRY(eval(*m->base));
            QV_TRY(assign_to(base, m->name, v));
        } else {
            return fail<Done>("cannot assign to that");
        }
        return Done{{}, std::move(v)};
    }
    case 2: {  // Eval
        Val raw = QV_TRY(eval(std::get<Stmt::Eval>(s.v).expr));
        QV_TRY(charge(cost(raw)));
        return Done{{}, deref(raw)};
    }
    case 3: {  // If
        const auto& st = std::get<Stmt::If>(s.v);
        const ast::Block* chosen = nullptr;
        for (const auto& branch : st.branches) {
            // Conditions are evaluated in turn only until one is true; the later ones are not run,
            // nor are their side effects.
            Val c = QV_TRY(eval(branch.cond));
            if (truthy(c)) {
                chosen = &branch.body;
                break;
            }
        }
        if (chosen == nullptr && st.else_body) chosen = &*st.else_body;
        if (chosen == nullptr) return Done{};
        Ran r = QV_TRY(block(*chosen));
        return Done{std::move(r.flow), std::move(r.last)};
    }
    case 4: {  // While
        const auto& st = std::get<Stmt::While>(s.v);
        for (;;) {
            Val c = QV_TRY(eval(st.cond));
            if (!truthy(c)) return Done{};
            // The pass is taken after the condition holds, so a loop whose condition is false at
            // once uses none of the budget.
            QV_TRY(take_loop_pass());
            bool stop = false;
            Done d = QV_TRY(loop_body(st.body, stop));
            if (stop) return d;
        }
    }
    case 5: {  // For
        const auto& st = std::get<Stmt::For>(s.v);
        const double start = to_num(QV_TRY(eval(st.start)));
        const double end = to_num(QV_TRY(eval(st.end)));
        double step = 1;
        if (st.step) step = to_num(QV_TRY(eval(*st.step)));
        // An infinite step is let through and gives a single pass, as the next value lies beyond
        // any finite end. NaN bounds are caught by the isfinite tests.
        if (step == 0 || std::isnan(step) || !std::isfinite(start) || !std::isfinite(end))
            return fail<Done>("bad for loop bounds");
        // The direction comes from the keyword alone and the sign of the step is dropped: counting
        // down by 2 or by -2 both give -2.
        step = std::fabs(step);
        if (!st.up) step = -step;
        // Declared before the range is tested, so the variable exists with the start value even
        // when the loop makes no pass.
        declare(st.name, start);
        if (st.up ? start > end : start < end) return Done{};
        double current = start;
        do {
            QV_TRY(take_loop_pass());
            // The count is kept in current and written to the variable on each pass, so an
            // assignment to the variable in the body does not change the number of passes. From 1
            // up to 10 by 4 the body sees 1, 5 and 9, and 13 ends the loop.
            set_var(st.name, current);
            bool stop = false;
            Done d = QV_TRY(loop_body(st.body, stop));
            if (stop) return d;
            // With large values a small step can be lost in rounding, as 1e16 + 1 is still 1e16 in
            // a double; the loop budget is then what ends the loop.
            current += step;
        } while (st.up ? current <= end : current >= end);
        return Done{};
    }
    case 6: {  // Foreach
        const auto& st = std::get<Stmt::Foreach>(s.v);
        // All items are gathered before the first pass, so the list is fixed by then. They are
        // kept without deref, which lets the body work on nodes themselves and not just on their
        // values.
        std::vector<Val> items = QV_TRY(arg_values_keeping(st.list, 0, true));
        declare(st.name, Null{});
        for (Val& item : items) {
            QV_TRY(take_loop_pass());
            set_var(st.name, std::move(item));
            bool stop = false;
            Done d = QV_TRY(loop_body(st.body, stop));
            if (stop) return d;
        }
        return Done{};
    }
    case 7: {  // Func
        const auto& st = std::get<Stmt::Func>(s.v);
        // Takes effect when the statement runs. A second declaration whose name differs only in
        // ASCII case replaces the first.
        funcs_[interp_detail::ascii_lower(st.name)] = st.func;
        return Done{};
    }
    case 8: {  // Return
        const auto& st = std::get<Stmt::Return>(s.v);
        Flow f{Flow::Kind::Return, Null{}};
        if (st.expr) {
            Val raw = QV_TRY(eval(*st.expr));
            QV_TRY(charge(cost(raw)));
            f.value = deref(raw);
        }
        return Done{std::move(f), std::nullopt};
    }
    case 9: return Done{{Flow::Kind::Break, Null{}}, std::nullopt};
    case 10: return Done{{Flow::Kind::Continue, Null{}}, std::nullopt};
    case 11: return Done{{Flow::Kind::Exit, Null{}}, std::nullopt};
    case 12: {  // Throw
        Val raw = QV_TRY(eval(std::get<Stmt::Throw>(s.v).expr));
        QV_TRY(charge(cost(raw)));
        // A thrown value travels as an ordinary error text, shortened by clip, and unwinds through
        // the same paths as the interpreter's own errors.
        return std::unexpected(xfa::model::clip(to_str(raw)));
    }
    default: break;
    }
    return fail<Done>("cannot run that statement");
}

// Expressions.

Result<Val> Interp::eval(const Expr& e) {
    QV_TRY(charge(1));
    QV_TRY(enter());
    // The result is held so that leave runs on failure as well as on success.
    auto r = eval_inner(e);
    leave();
    return r;
}

Result<Val> Interp::eval_inner(const Expr& e) {
    switch (e.v.index()) {
    case 0: return Val(std::get<Expr::Num>(e.v).value);
    case 1: {
        const auto& text = std::get<Expr::Str>(e.v).text;
        QV_TRY(charge(text.size() / 256));
        return Val(text);
    }
    case 2: return Val(Null{});
    case 3: {
        Val v = QV_TRY(ident(std::get<Expr::Ident>(e.v).name));
        QV_TRY(charge(cost(v)));
        return v;
    }
    case 4: {
        const auto& m = std::get<Expr::Member>(e.v);
        // The base is tested before it is evaluated, because a JavaScript object's name is known
        // to the bridge and eval would look it up as an ordinary name.
        if (names_js_object(*m.base))
            return read_js_object(std::get<Expr::Ident>(m.base->v).name, m.name);
        Val base = QV_TRY(eval(*m.base));
        return member(base, m.name);
    }
    case 5: {
        const auto& ix = std::get<Expr::Index>(e.v);
        return index(*ix.base, ix.idx);
    }
    case 6: {
        const auto& d = std::get<Expr::Descendants>(e.v);
        Val base = QV_TRY(eval(*d.base));
        return descendants(base, d.name);
    }
    case 7: {
        const auto& c = std::get<Expr::Call>(e.v);
        return call(*c.callee, c.args);
    }
    case 8: {
        Val v = QV_TRY(eval(*std::get<Expr::Neg>(e.v).operand));
        // Negating null gives null and not a number.
        if (is_null(v)) return Val(Null{});
        return Val(-to_num(v));
    }
    case 9: {
        Val v = QV_TRY(eval(*std::get<Expr::Not>(e.v).operand));
        return Val(truthy(v) ? 0.0 : 1.0);
    }
    case 10: return eval_binary(std::get<Expr::Binary>(e.v));
    default: break;
    }
    return fail<Val>("cannot evaluate that expression");
}

// For 1 - 2 - 3 - 4 the chain is filled from the outermost operator inwards and then run from its
// end: 1 - 2 = -1, then -4, then -8. A long sum thus takes one level of nesting, not one for each
// operator.
Result<Val> Interp::eval_binary(const Expr::Binary& top) {
    // The chain of operations down the left side, evaluated innermost first without recursion.
    const std::size_t base = chain_.size();
    struct Restore {
        std::vector<const Expr::Binary*>& chain;
        std::size_t size;
        ~Restore() { chain.resize(size); }
    } restore{chain_, base};
    const Expr::Binary* link = &top;
    chain_.push_back(link);
    while (const auto* inner = std::get_if<Expr::Binary>(&link->left->v)) {
        chain_.push_back(inner);
        link = inner;
    }
    Val acc = QV_TRY(eval(*link->left));
    for (std::size_t k = chain_.size(); k-- > base;) {
        const Expr::Binary& op = *chain_[k];
        // The inner operators do not pass through eval, so each is charged here.
        QV_TRY(charge(1));
        if (op.op == BinOp::Or) {
            // When the left side decides the result, the right side is not evaluated. The outcome
            // is 1 or 0, not the operand itself.
            if (truthy(acc)) {
                acc = 1.0;
            } else {
                Val right = QV_TRY(eval(*op.right));
                acc = truthy(right) ? 1.0 : 0.0;
            }
        } else if (op.op == BinOp::And) {
            if (!truthy(acc)) {
                acc = 0.0;
            } else {
                Val right = QV_TRY(eval(*op.right));
                acc = truthy(right) ? 1.0 : 0.0;
            }
        } else {
            Val right;
            double b = 0;
            bool number = false;
            const auto* literal = std::get_if<Expr::Num>(&op.right->v);
            if (literal != nullptr) {
                // A number literal evaluated in place, charged and nested as `eval` would.
                QV_TRY(charge(1));
                // Only the check is made, since a literal needs no level of its own for longer
                // than this line; depth_ stays as it was and there is nothing to leave.
                if (depth_ + 1 > max_depth_) return fail<Val>(kNestedTooDeeply);
                b = literal->value;
                number = true;
            } else {
                right = QV_TRY(eval(*op.right));
                if (right.is(Val::Kind::Num)) {
                    b = right.num();
                    number = true;
                }
            }
            if (number && acc.is(Val::Kind::Num)) {
                // Two numbers cost nothing more and need no conversion.
                const double a = acc.num();
                double r = 0;
                // These results must agree with those of binary for two numbers. With NaN, for
                // example, Ne gives 1 and the other comparisons give 0 on both paths.
                switch (op.op) {
                case BinOp::Add: r = a + b; break;
                case BinOp::Sub: r = a - b; break;
                case BinOp::Mul: r = a * b; break;
                case BinOp::Div:
                    if (b == 0) return fail<Val>("division by zero");
                    r = a / b;
                    break;
                case BinOp::Eq: r = a == b ? 1.0 : 0.0; break;
                case BinOp::Ne: r = a == b ? 0.0 : 1.0; break;
                case BinOp::Lt: r = a < b ? 1.0 : 0.0; break;
                case BinOp::Le: r = a <= b ? 1.0 : 0.0; break;
                case BinOp::Gt: r = a > b ? 1.0 : 0.0; break;
                case BinOp::Ge: r = a >= b ? 1.0 : 0.0; break;
                default: break;
                }
                acc.set_num(r);
                continue;
            }
            // The left side is not a number here, so the literal is wrapped as a Val for the
            // general path.
            if (literal != nullptr) right = b;
            QV_TRY(charge(sat_add(cost(acc), cost(right))));
            acc = QV_TRY(binary(op.op, std::move(acc), std::move(right)));
        }
    }
    return acc;
}

Result<Val> Interp::binary(BinOp op, Val left, Val right) {
    using interp_detail::Order;
    if (left.is(Val::Kind::Node) || left.is(Val::Kind::List)) left = deref(left);
    if (right.is(Val::Kind::Node) || right.is(Val::Kind::List)) right = deref(right);
    const Val& l = left;
    const Val& r = right;
    switch (op) {
    case BinOp::Add:
    case BinOp::Sub:
    case BinOp::Mul:
    case BinOp::Div: {
        // After `deref` a value counts as null when it is Null or an empty list.
        if (is_null(l) && is_null(r)) return Val(Null{});
        const double a = to_num(l);
        const double b = to_num(r);
        switch (op) {
        case BinOp::Add: return Val(a + b);
        case BinOp::Sub: return Val(a - b);
        case BinOp::Mul: return Val(a * b);
        default:
            if (b == 0) return fail<Val>("division by zero");
            return Val(a / b);
        }
    }
    // The logical operators are evaluated where they short-circuit, never here.
    case BinOp::Or:
    case BinOp::And: return Val(0.0);
    default: break;
    }

    // Two nulls are equal, so <= and >= hold for them too; a null against anything else satisfies
    // only "not equal".
    Order o = Order::Unordered;
    const bool ln = l.is(Val::Kind::Null);
    const bool rn = r.is(Val::Kind::Null);
    if (ln && rn) {
        o = Order::Equal;
    } else if (ln || rn) {
        o = Order::Unordered;
    } else if (l.is(Val::Kind::Num) && r.is(Val::Kind::Str)) {
        const auto t = r.text().view();
        o = value::is_numeric_text(t)
                ? interp_detail::order_num(l.num(), value::parse_num(t).value_or(0))
                : interp_detail::order_text(value::num_text(l.num()), t);
    } else if (l.is(Val::Kind::Str) && r.is(Val::Kind::Num)) {
        const auto t = l.text().view();
        o = value::is_numeric_text(t)
                ? interp_detail::order_num(value::parse_num(t).value_or(0), r.num())
                : interp_detail::order_text(t, value::num_text(r.num()));
    } else if (l.is(Val::Kind::Str) && r.is(Val::Kind::Str)) {
        const auto a = l.text().view();
        const auto b = r.text().view();
        // Two texts compare as numbers only if both are numeric: "10" is greater than "9" as a
        // number, but against "9a" the text order decides and "10" is less.
        o = value::is_numeric_text(a) && value::is_numeric_text(b)
                ? interp_detail::order_num(value::parse_num(a).value_or(0),
                                           value::parse_num(b).value_or(0))
                : interp_detail::order_text(a, b);
    } else {
        o = interp_detail::order_num(to_num(l), to_num(r));
    }
    bool result = false;
    switch (op) {
    case BinOp::Lt: result = o == Order::Less; break;
    case BinOp::Gt: result = o == Order::Greater; break;
    case BinOp::Le: result = o == Order::Less || o == Order::Equal; break;
    case BinOp::Ge: result = o == Order::Equal || o == Order::Greater; break;
    case BinOp::Eq: result = o == Order::Equal; break;
    case BinOp::Ne: result = o != Order::Equal; break;
    default: break;
    }
    return Val(result ? 1.0 : 0.0);
}

// Calls.

Result<Val> Interp::call_user(const Func& f, std::span<const Expr> args) {
    std::vector<Val> values;
    values.reserve(args.size());
    // Arguments are evaluated before the new scope is pushed, so they see the caller's variables
    // and not the parameters. Surplus arguments are evaluated and then dropped.
    for (const Expr& a : args) {
        Val raw = QV_TRY(eval(a));
        QV_TRY(charge(cost(raw)));
        values.push_back(deref(raw));
    }
    if (scopes_.size() > max_depth_) return fail<Val>(kFunctionsTooDeep);
    Scope scope;
    for (std::size_t i = 0; i < f.params.size(); ++i) {
        scope[f.params[i]] = i < values.size() ? std::move(values[i]) : Val(Null{});
    }
    scopes_.push_back(std::move(scope));
    auto r = block(f.body);
    // Popped before the result is examined, so a failing body does not leave its scope behind.
    scopes_.pop_back();
    if (!r) return std::unexpected(std::move(r).error());
    switch (r->flow.kind) {
    case Flow::Kind::Return: return std::move(r->flow.value);
    // The call still yields a value to its expression; the flag tells the enclosing blocks to
    // stop.
    case Flow::Kind::Exit: exit_requested_ = true; return std::move(r->last);
    default: return std::move(r->last);
    }
}

// Replaces the earlier objects altogether. JavaScript ones go to a single bridge, built only when
// there are some; the others are kept as source text and parsed on their first call.
void Interp::set_script_objects(std::vector<xfa::model::ScriptObject> objects) {
    objects_.clear();
    js_objects_.reset();
    std::vector<xfa::model::ScriptObject> javascript;
    for (auto& o : objects) {
        if (o.javascript) javascript.push_back(std::move(o));
        else objects_.push_back(ObjectFuncs{std::move(o), std::nullopt, {}});
    }
    if (!javascript.empty())
        js_objects_ = std::make_unique<xfa::run::ObjectBridge>(
            host_, event_, std::move(javascript), loops_left_, max_depth_);
}

bool Interp::names_js_object(const Expr& base) const {
    const auto* id = std::get_if<Expr::Ident>(&base.v);
    // A variable of the same name hides the object, even when that variable holds null.
    return id && js_objects_ && js_objects_->has(id->name) && !lookup(id->name);
}

Result<Val> Interp::from_js(xfa::run::ObjectBridge::Value v) {
    using K = xfa::run::ObjectBridge::Value::Kind;
    if (v.kind == K::Number) return Val(v.number);
    if (v.kind == K::Text) {
        // The size is tested before the text becomes a Val, so the bridge cannot bring in a text
        // longer than the script could hold. Kinds other than number and text arrive as null.
        if (v.text.size() > kMaxTextBytes) return fail<Val>(kStringTooLong);
        QV_TRY(charge(v.text.size() / 256));
        return Val::str(std::move(v.text));
    }
    return Val(Null{});
}

Result<Val> Interp::call_js_object(std::string_view object, std::string_view fn,
                                   std::span<const Expr> args) {
    std::vector<xfa::run::ObjectBridge::Value> values;
    values.reserve(args.size());
    for (const Expr& a : args) {
        Val v = QV_TRY(eval(a));
        QV_TRY(charge(cost(v)));
        v = deref(v);
        // Only numbers, nulls and texts cross the bridge; whatever else remains after deref is
        // sent as its text.
        if (v.is(Val::Kind::Num)) values.push_back(xfa::run::ObjectBridge::Value::of(to_num(v)));
        else if (is_null(v)) values.emplace_back();
        else values.push_back(xfa::run::ObjectBridge::Value::of(to_str(v)));
    }
    QV_TRY(charge(1));
    auto r = js_objects_->call(object, fn, values);
    if (!r) return fail<Val>(std::move(r).error());
    return from_js(std::move(*r));
}

Result<Val> Interp::read_js_object(std::string_view object, std::string_view member) {
    QV_TRY(charge(1));
    auto r = js_objects_->read(object, member);
    if (!r) return fail<Val>(std::move(r).error());
    return from_js(std::move(*r));
}

Result<Val> Interp::call_object(ObjectFuncs& o, std::string_view fn, std::span<const Expr> args) {
    // Parsing is tried once. Either the functions or the error text is stored, so later calls to a
    // broken object report the same error without paying for another parse.
    if (!o.funcs && o.error.empty()) {
        // The text is read as a script of its own; only its function declarations are kept.
        QV_TRY(charge(o.object.source.size() / 256));
        auto parsed = o.object.source.size() > kMaxTextBytes
                          ? Result<ast::Block>(std::unexpected(std::string(kStringTooLong)))
                          : parser::parse(o.object.source);
        if (!parsed) {
            o.error = std::move(parsed).error();
        } else {
            Funcs funcs;
            for (const auto& st : *parsed)
                if (const auto* f = std::get_if<Stmt::Func>(&st.v))
                    funcs[interp_detail::ascii_lower(f->name)] = f->func;
            o.funcs = std::move(funcs);
        }
    }
    if (!o.funcs) return fail<Val>("script object " + o.object.name + ": " + o.error);
    const auto found = o.funcs->find(interp_detail::ascii_lower(fn));
    if (found == o.funcs->end())
        return fail<Val>("script object " + o.object.name + " has no function " + std::string(fn));
    const std::shared_ptr<const Func> f = found->second;
    // Its neighbours are reached by their plain names while it runs, before the script's own
    // functions of the same names, which come back afterwards.
    std::vector<std::pair<std::string, std::shared_ptr<const Func>>> hidden;
    for (const auto& [name, g] : *o.funcs) {
        auto [at, added] = funcs_.try_emplace(name, g);
        // A null entry marks a name that was absent before. If the script has f and the object has
        // f and g, the script's f is saved here and g is marked null; afterwards f is put back and
        // g is erased.
        hidden.emplace_back(name, added ? nullptr : std::exchange(at->second, g));
    }
    // The result is held until the function table is restored, so an error in the body does not
    // leave the object's functions visible to the script.
    auto r = call_user(*f, args);
    for (auto& [name, g] : hidden) {
        if (g) funcs_[name] = std::move(g);
        else funcs_.erase(name);
    }
    return r;
}

Result<Val> Interp::call(const Expr& callee, std::span<const Expr> args) {
    if (const auto* id = std::get_if<Expr::Ident>(&callee.v)) {
        // Script functions are tried before built-ins, so a script can replace a built-in by
        // declaring its name.
        if (!funcs_.empty()) {
            auto found = funcs_.find(interp_detail::ascii_lower(id->name));
            if (found != funcs_.end()) {
                // Held while it runs: the body may declare a function of the same name.
                const std::shared_ptr<const Func> f = found->second;
                return call_user(*f, args);
            }
        }
        Val result = QV_TRY(builtin_inner(id->name, args));
        if (result.is(Val::Kind::Str)) {
            // The size and price of a built-in's text are settled here for all of them, after the
            // text has been built.
            if (result.text().size() > kMaxTextBytes) return fail<Val>(kStringTooLong);
            QV_TRY(charge(result.text().size() / 256));
        }
        return result;
    }
    if (const auto* m = std::get_if<Expr::Member>(&callee.v)) {
        // A script object's name goes before a node's; a variable of the script hides it.
        if (const auto* base = std::get_if<Expr::Ident>(&m->base->v);
            base && !objects_.empty() && !lookup(base->name)) {
            for (auto& o : objects_)
                if (o.object.name == base->name) return call_object(o, m->name, args);
        }
        if (names_js_object(*m->base))
            return call_js_object(std::get<Expr::Ident>(m->base->v).name, m->name, args);
        Val object = QV_TRY(eval(*m->base));
        switch (object.kind()) {
        case Val::Kind::Null: return fail<Val>("no object to call " + m->name + " on");
        case Val::Kind::Num:
        case Val::Kind::Str:
            return fail<Val>(to_str(object) + " has no method " + m->name);
        case Val::Kind::Node:
        case Val::Kind::Host:
        case Val::Kind::Layout:
        case Val::Kind::Xfa:
        case Val::Kind::InstanceManager:
            // The method gets its name twice: in lower case and as the script wrote it.
            return method(object, interp_detail::ascii_lower(m->name), m->name, args);
        default: return Val(Null{});
        }
    }
    return fail<Val>("not a function");
}

// Arguments.

Result<Val> Interp::arg(std::span<const Expr> args, std::size_t i) {
    if (i >= args.size()) return Val(Null{});
    Val raw = QV_TRY(eval(args[i]));
    QV_TRY(charge(cost(raw)));
    return deref(raw);
}

Result<double> Interp::arg_num(std::span<const Expr> args, std::size_t i) {
    Val v = QV_TRY(arg(args, i));
    return to_num(v);
}

Result<std::string> Interp::arg_str(std::span<const Expr> args, std::size_t i) {
    Val v = QV_TRY(arg(args, i));
    return to_str(v);
}

// Collects the arguments from first onwards into one flat row, dropping nulls. Lists are opened
// one level deep: the arguments 1, a list of 2 and null, and 3 give 1, 2, 3, while a list inside a
// list stays a single item.
Result<std::vector<Val>> Interp::arg_values_keeping(std::span<const Expr> args,
                                                    std::size_t first, bool keep) {
    std::vector<Val> out;
    for (std::size_t i = first; i < args.size(); ++i) {
        Val v = QV_TRY(eval(args[i]));
        if (!keep) {
            QV_TRY(charge(cost(v)));
            v = deref(v);
        }
        if (v.is(Val::Kind::List)) {
            for (const Val& item : v.items().items()) {
                if (!item.is(Val::Kind::Null)) out.push_back(item);
                // Tested inside the loop as well, so an overlong list stops as soon as it passes
                // the limit; exactly kMaxListItems items are still allowed.
                if (out.size() > kMaxListItems) return fail<std::vector<Val>>(kListTooLong);
            }
        } else if (!v.is(Val::Kind::Null)) {
            out.push_back(std::move(v));
        }
        if (out.size() > kMaxListItems) return fail<std::vector<Val>>(kListTooLong);
    }
    return out;
}

}  // namespace quorvant_js::formcalc
