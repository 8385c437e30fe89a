#pragma once
// brainpoolP512r1 (RFC 5639 §3.7) in plain affine coordinates, for verification only: every
// value is public, so the arithmetic is variable-time, with one modular inversion per step.

#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "keys/bn.hpp"
#include "quorvant_sign/keys.hpp"

namespace quorvant_sign::ec512 {

using Int = keys::bn::Bn;
// Absent: the point at infinity.
using Point = std::optional<std::pair<Int, Int>>;

// Big-endian bytes, at most 64; nothing for more.
std::optional<Int> big(std::span<const std::uint8_t> bytes);
// 128 hexadecimal digits, most significant first.
std::optional<Int> hex(std::string_view digits);

Point copy(const Point& p);
bool same(const Point& a, const Point& b);

class Curve {
public:
    // The six constants of RFC 5639, built afresh for each verification.
    Curve();

    bool on_curve(const BIGNUM* x, const BIGNUM* y) const;
    Point add(const Point& p, const Point& q) const;
    Point double_point(const Point& p) const;
    Point mul(const BIGNUM* k, const Point& p) const;
    Point negate(const Point& p) const;

    Int p, a, b, gx, gy, q;
    Point generator() const;

private:
    keys::bn::Ctx ctx_;
};

// ECDSA over a digest with an uncompressed 129-byte key and r || s of 128 bytes.
keys::Result<bool> verify(std::span<const std::uint8_t> key, std::span<const std::uint8_t> rs,
                          std::span<const std::uint8_t> digest);

}  // namespace quorvant_sign::ec512
