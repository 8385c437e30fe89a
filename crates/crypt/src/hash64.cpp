/*
 * Implements SipHash-1-3, in pieces or in one call, and FNV-1a. The hasher keeps four state words
 * and up to 7 pending bytes between writes; finish works on a copy of them, and the one-call form
 * runs through the same class.
 */
#include "quorvant_crypt/hash64.hpp"

#include <bit>

namespace quorvant_crypt {
namespace {

struct SipState {
    std::uint64_t v0, v1, v2, v3;
    void round() {
        v0 += v1; v1 = std::rotl(v1, 13); v1 ^= v0; v0 = std::rotl(v0, 32);
        v2 += v3; v3 = std::rotl(v3, 16); v3 ^= v2;
        v0 += v3; v3 = std::rotl(v3, 21); v3 ^= v0;
        v2 += v1; v1 = std::rotl(v1, 17); v1 ^= v2; v2 = std::rotl(v2, 32);
    }
};

// Reads n bytes, at most 8, with the lowest first; n = 0 gives 0 and reads nothing.
std::uint64_t load_le(const std::uint8_t* p, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t{p[i]} << (8 * i);
    return v;
}

}  // namespace

SipHasher13::SipHasher13(std::uint64_t k0, std::uint64_t k1)
    : v0_(k0 ^ 0x736f6d6570736575ULL), v1_(k1 ^ 0x646f72616e646f6dULL),
      v2_(k0 ^ 0x6c7967656e657261ULL), v3_(k1 ^ 0x7465646279746573ULL) {}

namespace {

void compress(SipState& s, std::uint64_t m) {
    s.v3 ^= m;
    s.round();
    s.v0 ^= m;
}

}  // namespace

// Between calls tail_len_ stays below 8. Writing 5 bytes and then 6 uses 3 of the 6 to complete a
// block and keeps the other 3 pending.
void SipHasher13::write(std::span<const std::uint8_t> data) {
    length_ += data.size();
    std::size_t i = 0;
    SipState s{v0_, v1_, v2_, v3_};
    if (tail_len_ > 0) {
        for (; i < data.size() && tail_len_ < 8; ++i, ++tail_len_)
            tail_ |= std::uint64_t{data[i]} << (8 * tail_len_);
        // Still no full block: s is unchanged, so there is no state to store back.
        if (tail_len_ < 8) return;
        compress(s, tail_);
        tail_ = 0;
        tail_len_ = 0;
    }
    for (; i + 8 <= data.size(); i += 8) compress(s, load_le(data.data() + i, 8));
    tail_len_ = data.size() - i;
    tail_ = load_le(data.data() + i, tail_len_);
    v0_ = s.v0;
    v1_ = s.v1;
    v2_ = s.v2;
    v3_ = s.v3;
}

void SipHasher13::write_u16(std::uint16_t v) {
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    write(b);
}

void SipHasher13::write_u32(std::uint32_t v) {
    std::uint8_t b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
    write(b);
}

void SipHasher13::write_u64(std::uint64_t v) {
    std::uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
    write(b);
}

std::uint64_t SipHasher13::finish() const {
    SipState s{v0_, v1_, v2_, v3_};
    // The last block has the total length modulo 256 in its top byte and the tail below it. At
    // most 7 bytes are pending, so the two cannot overlap.
    compress(s, (std::uint64_t{length_ & 0xff} << 56) | tail_);
    s.v2 ^= 0xff;
    for (int i = 0; i < 3; ++i) s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> data) {
    SipHasher13 h(k0, k1);
    h.write(data);
    return h.finish();
}

// XOR comes before the multiplication, which wraps modulo 2^64. Empty input returns the starting
// value.
std::uint64_t fnv1a64(std::span<const std::uint8_t> data) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (std::uint8_t b : data) {
        h ^= b;
        h *= 0x100000001b3ULL;
    }
    return h;
}

}  // namespace quorvant_crypt
