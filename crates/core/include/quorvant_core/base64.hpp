#pragma once
// Base64 with the standard alphabet and padding (RFC 4648 §4), shared by the settings files,
// the control channel's screenshots and the command-line client that decodes them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_core::base64 {

std::string encode(std::span<const std::uint8_t> bytes);
// Appends the encoding of `bytes` to `out`.
void append(std::string& out, std::span<const std::uint8_t> bytes);
// Refuses any other character, a length that is not a multiple of 4, misplaced padding and
// padding over bits that are not zero.
std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace quorvant_core::base64
