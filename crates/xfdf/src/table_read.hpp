#pragma once
// The reading half of the table import: the value entries of XML, CSV or tab-separated text.

#include <string_view>

#include "quorvant_core/result.hpp"
#include "quorvant_xfdf/types.hpp"

namespace quorvant_xfdf::table {

// Leading U+FEFF removed; XML when the text starts with "<" after white space, else CSV or tab
// text as its first tab or line end outside quotes tells.
quorvant_core::Result<Values, DataError> read_table(std::string_view text);

}  // namespace quorvant_xfdf::table
