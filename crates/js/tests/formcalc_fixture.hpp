/*
 * Turns scripts into short strings that tests can compare with expected text. One path parses a
 * script and writes its tree as nested, parenthesised forms; the other parses it, runs it under
 * limits and shows the last value with its kind. Failures come back as text or in the outcome
 * rather than as exceptions, with syntax errors marked apart from runtime errors. A run uses the
 * caller's host if one is given, and otherwise an empty form that lasts for that run.
 */
#pragma once
// FormCalc scripts parsed and run without a form, and syntax trees and values written as short
// texts, for the language's tests.

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <string>
#include <string_view>

#include "quorvant_js/formcalc/interp.hpp"
#include "quorvant_js/formcalc/parser.hpp"
#include "quorvant_js/formcalc/value.hpp"
#include "quorvant_js/xfa/host.hpp"

namespace quorvant_js::formcalc::testing {

// Writes the shortest fixed notation that reads back as the same double: 3.0 gives 3, 0.5 gives
// 0.5, and large values have no exponent. The longest doubles need under 330 characters this way,
// so 400 suffice.
inline std::string number(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    std::array<char, 400> buf{};
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed);
    return std::string(buf.data(), r.ptr);
}

// A value with its kind: null, 3, "text", node#4, [a, b], host, ...
inline std::string show(const Val& v) {
    switch (v.kind()) {
    case Val::Kind::Null: return "null";
    case Val::Kind::Num: return number(v.num());
    case Val::Kind::Str: return "\"" + v.text().str() + "\"";
    case Val::Kind::Node: return "node#" + std::to_string(v.node());
    case Val::Kind::List: {
        std::string out = "[";
        for (std::size_t i = 0; i < v.items().size(); ++i) {
            if (i) out += ", ";
            // Lists nest by recursion, so a list inside a list keeps its own brackets.
            out += show(v.items()[i]);
        }
        return out + "]";
    }
    case Val::Kind::Host: return "host";
    case Val::Kind::Layout: return "layout";
    case Val::Kind::Event: return "event";
    case Val::Kind::Xfa: return "xfa";
    case Val::Kind::InstanceManager: return "manager";
    case Val::Kind::Undefined: return "undefined";
    }
    return "?";
}

// Declared ahead because index, expression, statement and block dumps call one another.
std::string dump(const ast::Expr& e);
std::string dump(const ast::Block& b);

// A relative index keeps its sign only when negative: -1 gives "rel -1" and 1 gives "rel 1".
inline std::string dump_idx(const ast::Idx& idx) {
    if (std::holds_alternative<ast::Idx::All>(idx.v)) return "*";
    if (const auto* at = std::get_if<ast::Idx::At>(&idx.v)) return "at " + dump(*at->expr);
    return "rel " + std::to_string(std::get<ast::Idx::Relative>(idx.v).n);
}

// Operators come first and operands are nested, so precedence shows: 1 + 2 * 3 has the product as
// an inner group on the right. A new expression kind needs its own branch, since nothing after the
// chain returns a string.
inline std::string dump(const ast::Expr& e) {
    using ast::Expr;
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, Expr::Num>) return number(x.value);
            if constexpr (std::is_same_v<T, Expr::Str>) return "\"" + x.text.str() + "\"";
            if constexpr (std::is_same_v<T, Expr::Null>) return "null";
            if constexpr (std::is_same_v<T, Expr::Ident>) return x.name;
            if constexpr (std::is_same_v<T, Expr::Member>)
                return "(. " + dump(*x.base) + " " + x.name + ")";
            if constexpr (std::is_same_v<T, Expr::Index>)
                return "([] " + dump(*x.base) + " " + dump_idx(x.idx) + ")";
            if constexpr (std::is_same_v<T, Expr::Descendants>)
                return "(.. " + dump(*x.base) + " " + x.name + ")";
            if constexpr (std::is_same_v<T, Expr::Call>) {
                std::string out = "(call " + dump(*x.callee);
                for (const auto& a : x.args) out += " " + dump(a);
                return out + ")";
            }
            if constexpr (std::is_same_v<T, Expr::Neg>) return "(neg " + dump(*x.operand) + ")";
            if constexpr (std::is_same_v<T, Expr::Not>) return "(not " + dump(*x.operand) + ")";
            if constexpr (std::is_same_v<T, Expr::Binary>)
                return "(" + std::string(ast::op_text(x.op)) + " " + dump(*x.left) + " " +
                       dump(*x.right) + ")";
        },
        e.v);
}

// Optional parts appear only if the script had them: a variable without initial value gives "(var
// x)", and a loop shows "step" only when one was written. As with expressions, a new kind needs a
// branch.
inline std::string dump_stmt(const ast::Stmt& s) {
    using ast::Stmt;
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, Stmt::Var>)
                return "(var " + x.name + (x.init ? " " + dump(*x.init) : std::string()) + ")";
            if constexpr (std::is_same_v<T, Stmt::Assign>)
                return "(= " + dump(x.target) + " " + dump(x.value) + ")";
            if constexpr (std::is_same_v<T, Stmt::Eval>) return dump(x.expr);
            if constexpr (std::is_same_v<T, Stmt::If>) {
                std::string out = "(if";
                // One group per tested branch, in order, so an elseif shows up as a further
                // condition and body before the else.
                for (const auto& b : x.branches) out += " (" + dump(b.cond) + " " + dump(b.body) + ")";
                if (x.else_body) out += " (else " + dump(*x.else_body) + ")";
                return out + ")";
            }
            if constexpr (std::is_same_v<T, Stmt::While>)
                return "(while " + dump(x.cond) + " " + dump(x.body) + ")";
            if constexpr (std::is_same_v<T, Stmt::For>)
                return "(for " + x.name + " " + dump(x.start) + (x.up ? " upto " : " downto ") +
                       dump(x.end) + (x.step ? " step " + dump(*x.step) : std::string()) + " " +
                       dump(x.body) + ")";
            if constexpr (std::is_same_v<T, Stmt::Foreach>) {
                std::string out = "(foreach " + x.name + " (";
                for (std::size_t i = 0; i < x.list.size(); ++i)
                    out += (i ? " " : "") + dump(x.list[i]);
                return out + ") " + dump(x.body) + ")";
            }
            if constexpr (std::is_same_v<T, Stmt::Func>) {
                std::string out = "(func " + x.name + " (";
                for (std::size_t i = 0; i < x.func->params.size(); ++i)
                    out += (i ? " " : "") + x.func->params[i];
                return out + ") " + dump(x.func->body) + ")";
            }
            if constexpr (std::is_same_v<T, Stmt::Return>)
                return x.expr ? "(return " + dump(*x.expr) + ")" : "(return)";
            if constexpr (std::is_same_v<T, Stmt::Break>) return "break";
            if constexpr (std::is_same_v<T, Stmt::Continue>) return "continue";
            if constexpr (std::is_same_v<T, Stmt::Exit>) return "exit";
            if constexpr (std::is_same_v<T, Stmt::Throw>) return "(throw " + dump(x.expr) + ")";
        },
        s.v);
}

// Statements are separated by spaces inside braces. An empty block is {}, and a script of the
// single name x is {x}.
inline std::string dump(const ast::Block& b) {
    std::string out = "{";
    for (std::size_t i = 0; i < b.size(); ++i) out += (i ? " " : "") + dump_stmt(b[i]);
    return out + "}";
}

// The tree of a script, or "error: " and the parser's text.
inline std::string parsed(std::string_view script) {
    auto r = parser::parse(script);
    if (!r) return "error: " + r.error();
    return dump(*r);
}

// Bounds for one run. Time is unlimited by default, so that results depend on the loop and
// recursion counts and not on the machine's speed.
struct Limits {
    std::uint64_t loops = 100'000;
    std::uint64_t recursion = 64;
    std::chrono::nanoseconds time = std::chrono::nanoseconds::max();
};

// What a run gave: its flow and last value, or its error.
struct Outcome {
    std::optional<std::string> error;
    Flow::Kind flow = Flow::Kind::Normal;
    Val last;
    // Filled in after a runtime error too; both counters stay 0 when the script didn't parse.
    std::uint64_t steps = 0;
    std::uint64_t loops_left = 0;
};

inline Outcome run(std::string_view script, Limits limits = {},
                   xfa::host::XHost* host = nullptr) {
    Outcome out;
    auto tree = parser::parse(script);
    if (!tree) {
        // The prefix tells a parse failure from a runtime error, whose text is passed on
        // unchanged.
        out.error = "syntax: " + tree.error();
        return out;
    }
    // Stands in when no host is given and is gone once run returns. A caller who wants to read a
    // node from the last value must therefore pass a host that lives longer.
    xfa::host::XHost own(xfa::model::XfaNode{}, "", {});
    xfa::host::XHost& h = host ? *host : own;
    Interp in(h, {}, limits.loops, limits.recursion, limits.time);
    auto r = in.block(*tree);
    // Read before the error check, so that tests can see how much a failed run used.
    out.steps = in.steps();
    out.loops_left = in.loops_left();
    if (!r) {
        out.error = r.error();
        return out;
    }
    out.flow = r->flow.kind;
    out.last = r->last;
    return out;
}

// The script's last value shown with its kind, or "error: " and the error.
inline std::string result(std::string_view script, Limits limits = {}) {
    // A syntax error gets both prefixes here: "error: syntax: " and then the parser's text.
    Outcome o = run(script, limits);
    if (o.error) return "error: " + *o.error;
    return show(o.last);
}

}  // namespace quorvant_js::formcalc::testing
