#pragma once
// The FormCalc parser: a script text into its statement list, or one error text. Parsing is
// bounded: nesting deeper than 64 levels, more than 1,000 operators in one statement-level
// expression and string literals above 1 MiB are refused.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_js/formcalc/ast.hpp"
#include "quorvant_js/formcalc/lexer.hpp"

namespace quorvant_js::formcalc::parser {

inline constexpr std::size_t kMaxDepth = 64;
inline constexpr std::size_t kMaxOps = 1'000;

// The statements of `text`, or the first error: "line {}: ..." for syntax errors, "the script is
// nested too deeply" for nesting.
quorvant_core::Result<ast::Block, std::string> parse(std::string_view text);

}  // namespace quorvant_js::formcalc::parser
