#pragma once
// Owning handles for libcrypto's big integers, shared by the RSA, ECDSA and brainpoolP512r1
// code.

#include <openssl/bn.h>

#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <vector>

namespace quorvant_sign::keys::bn {

struct BnFree {
    void operator()(BIGNUM* b) const { BN_free(b); }
};
struct CtxFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using Ctx = std::unique_ptr<BN_CTX, CtxFree>;

inline Bn make() {
    Bn b(BN_new());
    if (!b) throw std::bad_alloc();
    return b;
}

inline Ctx context() {
    Ctx c(BN_CTX_new());
    if (!c) throw std::bad_alloc();
    return c;
}

inline Bn from_bytes(std::span<const std::uint8_t> bytes) {
    Bn b(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
    if (!b) throw std::bad_alloc();
    return b;
}

// `len` big-endian bytes, zero-padded on the left; the value must fit.
inline std::vector<std::uint8_t> to_bytes(const BIGNUM* b, std::size_t len) {
    std::vector<std::uint8_t> out(len);
    if (BN_bn2binpad(b, out.data(), static_cast<int>(len)) < 0) throw std::bad_alloc();
    return out;
}

}  // namespace quorvant_sign::keys::bn
