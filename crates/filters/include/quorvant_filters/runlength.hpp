#pragma once
// RunLengthDecode (ISO 32000-1 §7.4.5): length bytes 0–127 copy the next L + 1 bytes, 129–255
// repeat the next byte 257 − L times, 128 ends the data.

#include "quorvant_filters/filters.hpp"

namespace quorvant_filters::runlength {

StepResult decode(ByteView input, std::size_t limit);
ByteVec encode(ByteView input);

} // namespace quorvant_filters::runlength
