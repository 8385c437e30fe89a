#pragma once
// The RC4 stream cipher (written here: OpenSSL 3 keeps it in the legacy provider, which the
// program does not load). Encryption and decryption are the same operation.

#include <cstdint>
#include <span>
#include <vector>

namespace quorvant_crypt::rc4 {

// An empty key gives a copy of the data.
std::vector<std::uint8_t> rc4(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data);

}  // namespace quorvant_crypt::rc4
