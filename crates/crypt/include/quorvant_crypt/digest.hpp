#pragma once
// Message digests from the platform's libcrypto. Each takes the concatenation of its parts, so
// callers need not copy inputs together.

#include <cstdint>
#include <initializer_list>
#include <span>

#include "quorvant_crypt/secret.hpp"

namespace quorvant_crypt {

using ByteParts = std::initializer_list<std::span<const std::uint8_t>>;

enum class DigestKind : std::uint8_t { Md5, Sha256, Sha384, Sha512 };

// 16, 32, 48 or 64 bytes. The result is kept in wiped memory: digests here are key material.
SecretBytes digest(DigestKind kind, ByteParts parts);

inline SecretBytes md5(ByteParts parts) { return digest(DigestKind::Md5, parts); }
inline SecretBytes sha256(ByteParts parts) { return digest(DigestKind::Sha256, parts); }

}  // namespace quorvant_crypt
