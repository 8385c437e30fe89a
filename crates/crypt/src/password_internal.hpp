#pragma once
// Helpers shared by the handler's sources.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quorvant_crypt {

std::span<const std::uint8_t, 32> padding_string();

// Decodes the UTF-8 scalar at pos and advances; an invalid sequence yields nullopt and skips
// one byte.
std::optional<char32_t> next_scalar(std::string_view text, std::size_t& pos);

// True when some character has no PDFDocEncoding byte (invalid UTF-8 counts as such).
bool has_unmappable(std::string_view text);

}  // namespace quorvant_crypt
