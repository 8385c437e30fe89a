// The RSA public operation with its key checks, and the PKCS#1 v1.5 and PSS padding checks
// (RFC 8017 §8.2.2, §9.1.2, §9.2). The padding is checked here rather than by libcrypto so that
// tolerated forms are reported rather than refused or accepted silently.

#include <algorithm>
#include <cstring>

#include "keys/bn.hpp"
#include "quorvant_sign/keys.hpp"

namespace quorvant_sign::keys::rsa_pad {

namespace {

// Bounds the cost of the exponentiation, which grows with the modulus: 8192 bits still passes,
// 8193 is refused.
constexpr std::size_t kMaxModulusBits = 8192;

SignError key_error(const char* reason) {
    return der::bad(std::string("RSA key: ") + reason);
}

}  // namespace

// Raises the signature to the public exponent. An error means the key is unusable; an empty
// optional means the signature is zero or not below the modulus; otherwise the caller gets the
// padded block to check.
Result<std::optional<std::vector<std::uint8_t>>> encoded_message(View n, View e, View sig,
                                                                  Notes& notes) {
    // Checked before any arithmetic, in this order.
    if (bit_length(n) > kMaxModulusBits) return std::unexpected(key_error("modulus too large"));
    const auto bn_n = bn::from_bytes(n), bn_e = bn::from_bytes(e);
    if (BN_cmp(bn_e.get(), bn_n.get()) >= 0 || !BN_is_odd(bn_n.get()) || BN_is_zero(bn_n.get())) {
        return std::unexpected(key_error("invalid modulus"));
    }
    if (!BN_is_odd(bn_e.get())) return std::unexpected(key_error("invalid exponent"));
    // With an exponent of 1 the signature would be its own encoded message, so anyone could write
    // one.
    if (BN_is_one(bn_e.get())) return std::unexpected(key_error("public exponent too small"));
    if (BN_num_bits(bn_e.get()) > 33) return std::unexpected(key_error("public exponent too large"));

    const std::size_t k = n.size();
    // A wrong length is only noted. Leading zeros are then skipped, so the number decides and not
    // its width.
    if (sig.size() != k) notes.push_back(kNoteRsaLength);
    std::size_t skip = 0;
    while (skip < sig.size() && sig[skip] == 0) ++skip;
    if (skip == sig.size()) return std::optional<std::vector<std::uint8_t>>{};
    const auto s = bn::from_bytes(sig.subspan(skip));
    // s + n gives the same power as s, so accepting it would let one signature have several
    // values.
    if (BN_cmp(s.get(), bn_n.get()) >= 0) return std::optional<std::vector<std::uint8_t>>{};
    const auto ctx = bn::context();
    auto m = bn::make();
    // The modulus is known to be odd and s to be below it, so a failure here counts as lack of
    // memory, not as a verdict.
    if (BN_mod_exp(m.get(), s.get(), bn_e.get(), bn_n.get(), ctx.get()) != 1) {
        throw std::bad_alloc();
    }
    return std::optional(bn::to_bytes(m.get(), k));
}

std::vector<std::uint8_t> digest_info(DigestAlg alg, View digest, bool with_null) {
    const auto id = with_null ? der::algorithm(alg.oid(), der::null()) : der::algorithm(alg.oid());
    return der::seq({View(id), View(der::tlv(0x04, digest))});
}

// Hashes seed and a big-endian counter until len bytes are there, then trims. For 223 bytes from a
// 32-byte hash, seven blocks give 224 and one byte is dropped.
std::vector<std::uint8_t> mgf1(DigestAlg alg, View seed, std::size_t len) {
    std::vector<std::uint8_t> out;
    out.reserve(len + alg.output_len());
    for (std::uint32_t counter = 0; out.size() < len; ++counter) {
        const std::uint8_t c[4] = {static_cast<std::uint8_t>(counter >> 24),
                                   static_cast<std::uint8_t>(counter >> 16),
                                   static_cast<std::uint8_t>(counter >> 8),
                                   static_cast<std::uint8_t>(counter)};
        const auto block = alg.digest({seed, View(c)});
        out.insert(out.end(), block.begin(), block.end());
    }
    out.resize(len);
    return out;
}

// An empty salt_len accepts whatever salt length the padding shows.
bool pss_verify(View em_k, View n, std::optional<std::uint64_t> salt_len, DigestAlg mgf1_alg,
                DigestAlg alg, View digest) {
    const std::size_t k = em_k.size();
    if (n.empty()) return false;
    // The modulus length counted from its stored first byte.
    std::size_t top_zero_bits = 0;
    for (std::uint8_t b = n[0]; top_zero_bits < 8 && (b & 0x80) == 0;
         b = static_cast<std::uint8_t>(b << 1)) {
        ++top_zero_bits;
    }
    // A 257-byte modulus starting 0x01 has 7 top zero bits, so mod_bits is 2049, em_bits 2048 and
    // em_len 256; the extra first byte of em_k must then be zero.
    const std::size_t mod_bits = 8 * n.size() - top_zero_bits;
    if (mod_bits < 2) return false;
    const std::size_t em_bits = mod_bits - 1;
    const std::size_t em_len = (em_bits + 7) / 8;
    if (k < em_len) return false;
    for (std::size_t i = 0; i < k - em_len; ++i) {
        if (em_k[i] != 0) return false;
    }
    const View em = em_k.subspan(k - em_len);
    const std::size_t h_len = alg.output_len();
    if (digest.size() != h_len || em_len < h_len + 2 || em.back() != 0xBC) return false;
    const std::size_t db_len = em_len - h_len - 1;
    const View masked = em.first(db_len);
    const View h = em.subspan(db_len, h_len);
    // For a 2048-bit modulus em_bits is 2047, so one bit is clear and top_mask is 0x7F.
    const std::size_t clear_bits = 8 * em_len - em_bits;
    const auto top_mask = static_cast<std::uint8_t>(0xFF >> clear_bits);
    if ((masked[0] & ~top_mask & 0xFF) != 0) return false;
    auto db = mgf1(mgf1_alg, h, db_len);
    for (std::size_t i = 0; i < db_len; ++i) db[i] ^= masked[i];
    // The mask also filled the bits that the encoding leaves out, so they are cleared before the
    // zero run is scanned.
    db[0] &= top_mask;
    std::size_t i = 0;
    while (i < db_len && db[i] == 0) ++i;
    // With db_len 223 and a 32-byte salt, 190 zeros and the 0x01 come first.
    if (i == db_len || db[i] != 0x01) return false;
    const View salt = View(db).subspan(i + 1);
    if (salt_len && salt.size() != *salt_len) return false;
    static constexpr std::uint8_t kZeros[8] = {};
    const auto h2 = alg.digest({View(kZeros), digest, salt});
    return std::equal(h2.begin(), h2.end(), h.begin(), h.end());
}

}  // namespace quorvant_sign::keys::rsa_pad
