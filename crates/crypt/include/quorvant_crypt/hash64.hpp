#pragma once
// Small non-cryptographic 64-bit hashes with fixed, documented outputs.

#include <cstdint>
#include <span>

namespace quorvant_crypt {

// SipHash-1-3 (one compression round, three finalisation rounds) with the key (k0, k1).
std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> data);

// FNV-1a, 64-bit.
std::uint64_t fnv1a64(std::span<const std::uint8_t> data);

}  // namespace quorvant_crypt
