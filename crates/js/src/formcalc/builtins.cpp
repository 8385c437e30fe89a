// Calls that reach past the script's own functions: the built-in functions and the methods of
// form nodes and host objects. No built-in exists yet: every such name is unknown, and an object
// has no methods (its unknown methods give Null, a layout's give 0).

#include "quorvant_js/formcalc/interp.hpp"

namespace quorvant_js::formcalc {

Result<Val> Interp::builtin_inner(std::string_view name, std::span<const ast::Expr>) {
    return std::unexpected("unknown function " + std::string(name));
}

Result<Val> Interp::method(const Val& object, std::string_view, std::string_view,
                           std::span<const ast::Expr>) {
    if (object.is(Val::Kind::Layout)) return Val(0.0);
    return Val(value::Null{});
}

}  // namespace quorvant_js::formcalc
