#pragma once
// LZWDecode (ISO 32000-1 §7.4.4.2): variable-width codes of 9 to 12 bits, most significant bit
// first, with clear-table code 256 and end-of-data code 257.

#include "quorvant_filters/filters.hpp"

namespace quorvant_filters::lzw {

// `early_change` other than 0 widens the code one code early, as the default /EarlyChange 1
// does. Fails with FilterError::Limit (empty partial output) past the limit, and on a code that
// is not in the table, keeping what was decoded.
StepResult decode(ByteView input, std::int64_t early_change, std::size_t limit);

// Codes written in the widths decode() expects with the same `early_change`. Never fails.
ByteVec encode(ByteView input, std::int64_t early_change);

} // namespace quorvant_filters::lzw
