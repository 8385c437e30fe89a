#pragma once
// Small non-cryptographic 64-bit hashes with fixed, documented outputs.

#include <cstddef>
#include <cstdint>
#include <span>

namespace quorvant_crypt {

// SipHash-1-3 (one compression round, three finalisation rounds) with the key (k0, k1).
std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> data);

// SipHash-1-3 fed in pieces: the digest depends only on the bytes written, not on how they were
// cut, and equals siphash13 of their concatenation. Numbers are written little-endian.
class SipHasher13 {
public:
    explicit SipHasher13(std::uint64_t k0 = 0, std::uint64_t k1 = 0);
    void write(std::span<const std::uint8_t> data);
    void write_u8(std::uint8_t v) { write(std::span<const std::uint8_t>(&v, 1)); }
    void write_u16(std::uint16_t v);
    void write_u32(std::uint32_t v);
    void write_u64(std::uint64_t v);
    // The digest of everything written so far; the hasher can go on being fed.
    std::uint64_t finish() const;

private:
    std::uint64_t v0_, v1_, v2_, v3_;
    std::uint64_t tail_ = 0;    // bytes not yet compressed, little-endian
    std::size_t tail_len_ = 0;  // 0…7
    std::uint64_t length_ = 0;
};

// FNV-1a, 64-bit.
std::uint64_t fnv1a64(std::span<const std::uint8_t> data);

}  // namespace quorvant_crypt
