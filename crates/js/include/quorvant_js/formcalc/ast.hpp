#pragma once
// The FormCalc syntax tree. Every node owns its children; a function body is shared between its
// declaration and the interpreter's function table.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "quorvant_js/formcalc/value.hpp"

namespace quorvant_js::formcalc {

namespace ast {
struct Expr;
struct Stmt;
using ExprPtr = std::unique_ptr<Expr>;
using Block = std::vector<Stmt>;

// An index in square brackets: `[*]`, `[expression]`, `[+n]` or `[-n]`.
struct Idx {
    struct All {};
    struct At {
        ExprPtr expr;
    };
    struct Relative {
        std::int64_t n;
    };
    std::variant<All, At, Relative> v;
};

// The binary operators, stored in their symbol forms ("or" is "|", "eq" is "==", ...).
enum class BinOp : std::uint8_t { Or, And, Eq, Ne, Lt, Le, Gt, Ge, Add, Sub, Mul, Div };
std::string_view op_text(BinOp op);

struct Expr {
    // A number literal, `true` (1), `false` (0), `nan`, `infinity`.
    struct Num {
        double value;
    };
    // A text literal, held as the value it evaluates to so that evaluating it copies nothing.
    struct Str {
        value::Text text;
    };
    struct Null {};
    // An identifier as written; `$` names and keywords in expression position included.
    struct Ident {
        std::string name;
    };
    struct Member {
        ExprPtr base;
        std::string name;
    };
    struct Index {
        ExprPtr base;
        Idx idx;
    };
    struct Descendants {
        ExprPtr base;
        std::string name;
    };
    struct Call {
        ExprPtr callee;
        std::vector<Expr> args;
    };
    struct Neg {
        ExprPtr operand;
    };
    struct Not {
        ExprPtr operand;
    };
    struct Binary {
        BinOp op;
        ExprPtr left;
        ExprPtr right;
    };

    std::variant<Num, Str, Null, Ident, Member, Index, Descendants, Call, Neg, Not, Binary> v;
};

}  // namespace ast

// A user function: its parameter names in order and its body.
struct Func {
    std::vector<std::string> params;
    std::vector<ast::Stmt> body;
};

namespace ast {

struct Stmt {
    struct Var {
        std::string name;
        std::optional<Expr> init;
    };
    struct Assign {
        Expr target;
        Expr value;
    };
    struct Eval {
        Expr expr;
    };
    struct Branch {
        Expr cond;
        Block body;
    };
    struct If {
        std::vector<Branch> branches;
        std::optional<Block> else_body;
    };
    struct While {
        Expr cond;
        Block body;
    };
    struct For {
        std::string name;
        Expr start;
        Expr end;
        std::optional<Expr> step;
        bool up;  // `upto`; false for `downto`
        Block body;
    };
    struct Foreach {
        std::string name;
        std::vector<Expr> list;
        Block body;
    };
    struct Func {
        std::string name;
        std::shared_ptr<const formcalc::Func> func;
    };
    struct Return {
        std::optional<Expr> expr;
    };
    struct Break {};
    struct Continue {};
    struct Exit {};
    struct Throw {
        Expr expr;
    };

    std::variant<Var, Assign, Eval, If, While, For, Foreach, Func, Return, Break, Continue, Exit,
                 Throw>
        v;
};

}  // namespace ast
}  // namespace quorvant_js::formcalc
