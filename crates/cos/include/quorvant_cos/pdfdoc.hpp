#pragma once
// PDFDocEncoding (ISO 32000-1 Annex D.2), for bytes that are not text strings of a file.

#include <cstdint>

namespace quorvant_cos::object {

// The character of one byte; the undefined 0x9F is U+FFFD.
char32_t pdfdoc(std::uint8_t byte);

}  // namespace quorvant_cos::object
