#pragma once
// FlateDecode (ISO 32000-1 §7.4.4): DEFLATE (RFC 1951) inside a zlib wrapper (RFC 1950).

#include "quorvant_filters/filters.hpp"

namespace quorvant_filters::flate {

// Inflates raw DEFLATE data. The output buffer grows gradually and never beyond limit + 1 bytes,
// so a small input that claims a huge output allocates no more than the limit allows. Fails with
// FilterError::Limit (empty partial output) past the limit, and with corrupt data ("deflate
// decompression error", "unexpected end of deflate data") keeping what was inflated.
StepResult inflate_raw(ByteView input, std::size_t limit);

// The FlateDecode step: zlib data, or raw DEFLATE data without a zlib header. The Adler-32
// trailer and anything after the end of the DEFLATE data are ignored.
StepResult decode(ByteView input, std::size_t limit);

// A zlib stream at compression level 6. Never fails.
ByteVec encode(ByteView input);
// The same at `level` (1 fastest … 9 smallest; values outside are clamped).
ByteVec encode(ByteView input, int level);

} // namespace quorvant_filters::flate
