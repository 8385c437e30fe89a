#pragma once
// The operating system's cryptographically secure random source. Safe from any thread.

#include <cstdint>
#include <span>

namespace quorvant_crypt {

// Fills out completely. The kernel source does not fail on a running Linux system; if it ever
// did, this throws std::runtime_error rather than hand out predictable bytes.
void random_bytes(std::span<std::uint8_t> out);

}  // namespace quorvant_crypt
