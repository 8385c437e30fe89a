/*
 * Declares the two ASCII filter pairs; the decoders take an output limit and report through
 * StepResult, the encoders return bytes.
 */
#pragma once
// ASCIIHexDecode (ISO 32000-1 §7.4.2) and ASCII85Decode (§7.4.3).

#include "quorvant_filters/filters.hpp"

namespace quorvant_filters::ascii {

StepResult hex_decode(ByteView input, std::size_t limit);
ByteVec hex_encode(ByteView input);

StepResult a85_decode(ByteView input, std::size_t limit);
ByteVec a85_encode(ByteView input);

} // namespace quorvant_filters::ascii
