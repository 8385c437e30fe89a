#pragma once
// The two number forms of everything the program writes into page content: the short form of
// drawing operands and the matrix form of transformation matrices. Readers of the program's
// streams (removal, flattening) depend on these exact bytes.

#include <array>
#include <string>

#include "quorvant_content/matrix.hpp"

namespace quorvant_edit::marks {

// The value to three decimals, the exact binary value rounded to nearest with ties to even,
// trailing zeros and a trailing "." dropped: 12.5, 10, -2, 1.235 for 1.23456, 0.001 for 0.0005,
// 0 for 0.0004 and -0.0004. A value that is not finite is written 0.
std::string n(double v);

// As the document writer writes a real: a finite integral value up to 2147483647 in magnitude
// as an integer, a non-finite value as 0, anything else as the shortest decimal that reads back
// as the same double, without an exponent and with a "." when it has none.
std::string matrix_number(double v);

// The six numbers of a matrix in the matrix form, in the order a b c d e f.
std::array<std::string, 6> matrix_numbers(const quorvant_content::Matrix& m);

}  // namespace quorvant_edit::marks
