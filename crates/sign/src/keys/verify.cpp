// Signature verification: reading signature values, ECDSA on the curves libcrypto knows,
// strict Ed25519 through libsodium, and the dispatch by key and scheme.

#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/obj_mac.h>
#include <sodium.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "keys/bn.hpp"
#include "keys/ec512.hpp"
#include "keys/ec_handles.hpp"
#include "quorvant_sign/keys.hpp"

namespace quorvant_sign::keys {

namespace {

using Kind = PublicKey::Kind;

using ec_handles::Group;
using ec_handles::EcPoint;

using ec_handles::check;

// One row per curve that verify_platform_ecdsa handles. scalar_len is the byte width of r and s,
// and also the most digest bytes used.
struct PlatformCurve {
    Kind kind;
    int nid;
    std::size_t scalar_len;
    const char* key_error;
};

constexpr PlatformCurve kPlatformCurves[] = {
    {Kind::P256, NID_X9_62_prime256v1, 32, "P-256 key"},
    {Kind::P384, NID_secp384r1, 48, "P-384 key"},
    {Kind::P521, NID_secp521r1, 66, "P-521 key"},
    {Kind::BrainpoolP256r1, NID_brainpoolP256r1, 32, "brainpoolP256r1 key"},
    {Kind::BrainpoolP384r1, NID_brainpoolP384r1, 48, "brainpoolP384r1 key"},
};

// Returns null for a kind without a row. verify_scheme dereferences the result unchecked, so each
// kind it sends here needs a row in the table.
const PlatformCurve* platform_curve(Kind kind) {
    for (const auto& c : kPlatformCurves) {
        if (c.kind == kind) return &c;
    }
    return nullptr;
}

// The SEC 1 point of `bytes` (uncompressed 04, compressed 02/03, compact 05), on the curve;
// nothing for any other form or length, or a point off the curve.
EcPoint decode_point(const EC_GROUP* group, View bytes, std::size_t field_len, BN_CTX* ctx) {
    if (bytes.empty()) return nullptr;
    const std::uint8_t form = bytes[0];
    const bool full = form == 0x04;
    if (!full && form != 0x02 && form != 0x03 && form != 0x05) return nullptr;
    // The length must match the form exactly: on P-256 that is 65 bytes for the uncompressed form
    // and 33 for the others.
    if (bytes.size() != (full ? 1 + 2 * field_len : 1 + field_len)) return nullptr;
    auto p = bn::make();
    check(EC_GROUP_get_curve(group, p.get(), nullptr, nullptr, ctx));
    const auto x = bn::from_bytes(bytes.subspan(1, field_len));
    // Coordinates at or above the field prime are refused rather than reduced, so a point has one
    // encoding per form.
    if (BN_cmp(x.get(), p.get()) >= 0) return nullptr;
    EcPoint point(EC_POINT_new(group));
    if (!point) throw std::bad_alloc();
    if (full) {
        const auto y = bn::from_bytes(bytes.subspan(1 + field_len, field_len));
        if (BN_cmp(y.get(), p.get()) >= 0) return nullptr;
        if (EC_POINT_set_affine_coordinates(group, point.get(), x.get(), y.get(), ctx) != 1) {
            return nullptr;
        }
    } else if (form != 0x05) {
        // The low bit of the form byte is the parity of y: 02 asks for the even root, 03 for the
        // odd one.
        if (EC_POINT_set_compressed_coordinates(group, point.get(), x.get(), form & 1, ctx) != 1) {
            return nullptr;
        }
    } else {
        // Compact: of the two points with this x, the one whose y is the smaller of y, p - y.
        if (EC_POINT_set_compressed_coordinates(group, point.get(), x.get(), 0, ctx) != 1) {
            return nullptr;
        }
        auto y = bn::make(), other = bn::make();
        check(EC_POINT_get_affine_coordinates(group, point.get(), nullptr, y.get(), ctx));
        check(BN_sub(other.get(), p.get(), y.get()));
        if (BN_cmp(other.get(), y.get()) < 0) {
            check(EC_POINT_set_affine_coordinates(group, point.get(), x.get(), other.get(), ctx));
        }
    }
    if (EC_POINT_is_on_curve(group, point.get(), ctx) != 1) return nullptr;
    return point;
}

// Does the ECDSA check with plain bignum steps. A point that doesn't decode is an error about the
// key; a malformed or wrong signature is just false.
Result<bool> verify_platform_ecdsa(const PublicKey& key, const PlatformCurve& curve,
                                   const Scheme& scheme, View digest, View sig, Notes& notes) {
    if (scheme.kind != Scheme::Kind::Ecdsa) return false;
    const Group group(EC_GROUP_new_by_curve_name(curve.nid));
    if (!group) throw std::logic_error("curve missing from libcrypto");
    const auto ctx = bn::context();
    // Rounds the field's bits up to bytes: 521 bits give 66.
    const std::size_t field_len = (static_cast<std::size_t>(EC_GROUP_get_degree(group.get())) + 7) / 8;
    const auto q_point = decode_point(group.get(), key.point, field_len, ctx.get());
    // A refused point leaves libcrypto's reasons queued on this thread; they are ours to drop.
    ERR_clear_error();
    if (!q_point) return std::unexpected(der::bad(curve.key_error));

    const std::size_t len = curve.scalar_len;
    const auto rs = ecdsa_rs(sig, len, notes);
    if (!rs) return false;
    const BIGNUM* q = EC_GROUP_get0_order(group.get());
    // ecdsa_rs returns exactly 2 * len bytes, so the first and last len bytes are r and s without
    // overlap.
    const auto r = bn::from_bytes(View(*rs).first(len)), s = bn::from_bytes(View(*rs).last(len));
    // Both values must lie in 1..q-1. Zero has no inverse, and a value at or above q would be a
    // second spelling of a smaller one.
    if (BN_is_zero(r.get()) || BN_is_zero(s.get()) || BN_cmp(r.get(), q) >= 0 ||
        BN_cmp(s.get(), q) >= 0) {
        return false;
    }
    // A digest longer than the scalar keeps its leftmost bytes: SHA-512 on P-256 uses the first 32
    // of 64. A shorter one is used whole.
    auto e = bn::from_bytes(digest.first(std::min(digest.size(), len)));
    check(BN_nnmod(e.get(), e.get(), q, ctx.get()));
    auto w = bn::make(), u1 = bn::make(), u2 = bn::make();
    if (!BN_mod_inverse(w.get(), s.get(), q, ctx.get())) return false;
    check(BN_mod_mul(u1.get(), e.get(), w.get(), q, ctx.get()));
    check(BN_mod_mul(u2.get(), r.get(), w.get(), q, ctx.get()));
    const EcPoint sum(EC_POINT_new(group.get()));
    if (!sum) throw std::bad_alloc();
    // Computes u1·G + u2·Q in one call; the generator is implied by the group.
    check(EC_POINT_mul(group.get(), sum.get(), u1.get(), q_point.get(), u2.get(), ctx.get()));
    // The point at infinity has no x coordinate to compare, so it is refused before the
    // coordinates are read.
    if (EC_POINT_is_at_infinity(group.get(), sum.get())) return false;
    auto x = bn::make();
    check(EC_POINT_get_affine_coordinates(group.get(), sum.get(), x.get(), nullptr, ctx.get()));
    // x is a field element and can exceed the group order, while r is below it, so x is reduced
    // before the comparison.
    check(BN_nnmod(x.get(), x.get(), q, ctx.get()));
    return BN_cmp(x.get(), r.get()) == 0;
}

// Whether 32 bytes decode as an Ed25519 point (RFC 8032 §5.1.3): y below p, and x recoverable
// from it with the sign bit possible. Small-order points decode; the verification itself
// refuses them.
bool ed25519_decodes(View key) {
    std::uint8_t be[32];
    // The key is little-endian and the bignum reader takes big-endian, so the bytes are reversed.
    // The sign bit, at the top of the last key byte, ends up at the top of be[0].
    for (std::size_t i = 0; i < 32; ++i) be[i] = key[31 - i];
    const bool x_sign = (be[0] & 0x80) != 0;
    be[0] &= 0x7F;
    const auto ctx = bn::context();
    auto p = bn::make();
    // Builds p = 2^255 - 19 by shifting 1 and subtracting.
    check(BN_set_word(p.get(), 1));
    check(BN_lshift(p.get(), p.get(), 255));
    check(BN_sub_word(p.get(), 19));
    const auto y = bn::from_bytes(View(be, 32));
    if (BN_cmp(y.get(), p.get()) >= 0) return false;
    // d = -121665 / 121666
    auto d = bn::make(), t = bn::make();
    check(BN_set_word(t.get(), 121666));
    if (!BN_mod_inverse(t.get(), t.get(), p.get(), ctx.get())) return false;
    check(BN_set_word(d.get(), 121665));
    check(BN_sub(d.get(), p.get(), d.get()));
    check(BN_mod_mul(d.get(), d.get(), t.get(), p.get(), ctx.get()));
    // From the curve equation, x^2 = (y^2 - 1) / (d·y^2 + 1); u is the numerator and v the
    // denominator.
    auto yy = bn::make(), u = bn::make(), v = bn::make(), one = bn::make();
    check(BN_one(one.get()));
    check(BN_mod_sqr(yy.get(), y.get(), p.get(), ctx.get()));
    check(BN_mod_sub(u.get(), yy.get(), one.get(), p.get(), ctx.get()));
    check(BN_mod_mul(v.get(), d.get(), yy.get(), p.get(), ctx.get()));
    check(BN_mod_add(v.get(), v.get(), one.get(), p.get(), ctx.get()));
    if (BN_is_zero(u.get())) return !x_sign;  // x = 0 has no negative
    if (!BN_mod_inverse(v.get(), v.get(), p.get(), ctx.get())) return false;
    check(BN_mod_mul(u.get(), u.get(), v.get(), p.get(), ctx.get()));
    // Euler's criterion: x^2 = u/v has a root when (u/v)^((p-1)/2) is 1.
    auto exp = bn::make();
    check(BN_sub(exp.get(), p.get(), one.get()));
    check(BN_rshift1(exp.get(), exp.get()));
    // t held the inverse of 121666 until d was built and is reused for the result. As u/v isn't
    // zero here, the power is either 1 or p - 1.
    check(BN_mod_exp(t.get(), u.get(), exp.get(), p.get(), ctx.get()));
    return BN_is_one(t.get());
}

bool sodium_ready() {
    // The static runs sodium_init once, even when threads race to it. It returns 1 if the library
    // was already started, so only a negative value is a failure.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

// Turns a signature into r and s, each padded to len bytes. The DER shape is tried first, and the
// bare r‖s form only when that shape doesn't fit, so a raw signature that happens to begin with
// 0x30 can still be read.
std::optional<std::vector<std::uint8_t>> ecdsa_rs(View sig, std::size_t len, Notes& notes) {
    const auto raw = [&]() -> std::optional<std::vector<std::uint8_t>> {
        if (sig.size() != 2 * len) return std::nullopt;
        notes.push_back(kNoteEcdsaRaw);
        return std::vector<std::uint8_t>(sig.begin(), sig.end());
    };
    const auto element = der::Tlv::read(sig, false, 0);
    if (!element || element->first.tag != 0x30) return raw();
    const View after = element->second;
    // Zero bytes after the sequence are tolerated as padding and noted below; other trailing bytes
    // mean this isn't taken as DER.
    if (std::any_of(after.begin(), after.end(), [](std::uint8_t b) { return b != 0; })) {
        return raw();
    }
    const auto ints = element->first.children();
    if (!ints || ints->size() != 2 || (*ints)[0].tag != 0x02 || (*ints)[1].tag != 0x02) {
        return raw();
    }
    // Flags integers that strict DER wouldn't write: empty, negative, or with a needless leading
    // zero. 00 80 passes because the zero keeps it positive; 00 7F is flagged.
    const auto odd = [](View c) {
        return c.empty() || c[0] >= 0x80 || (c.size() > 1 && c[0] == 0 && c[1] < 0x80);
    };
    if (!after.empty() || odd((*ints)[0].content) || odd((*ints)[1].content)) {
        notes.push_back(kNoteEcdsaNotCanonical);
    }
    std::vector<std::uint8_t> out;
    out.reserve(2 * len);
    for (const auto& part : *ints) {
        View v = part.content;
        while (!v.empty() && v[0] == 0) v = v.subspan(1);
        // Leading zeros are gone by now, so a longer value can't fit the scalar width. For P-256 a
        // 31-byte r gets one zero in front, and a 33-byte one is refused.
        if (v.size() > len) return std::nullopt;
        out.insert(out.end(), len - v.size(), 0);
        out.insert(out.end(), v.begin(), v.end());
    }
    return out;
}

// Adds the short-modulus note around verify_scheme, and only when the signature verified; a failed
// one gets no remark about key strength.
Result<bool> PublicKey::verify_noting(const Scheme& scheme, DigestAlg alg, View digest, View sig,
                                      Notes& notes) const {
    const auto verdict = verify_scheme(scheme, alg, digest, sig, notes);
    if (verdict && *verdict && kind == Kind::Rsa && bit_length(n) < 2048) {
        notes.push_back(kNoteRsaWeak);
    }
    return verdict;
}

// An error means the key can't be used or can't check a digest; false means the signature doesn't
// match or the scheme is for another kind of key.
Result<bool> PublicKey::verify_scheme(const Scheme& scheme, DigestAlg alg, View digest, View sig,
                                      Notes& notes) const {
    switch (kind) {
    case Kind::P256:
    case Kind::P384:
    case Kind::P521:
    case Kind::BrainpoolP256r1:
    case Kind::BrainpoolP384r1:
        return verify_platform_ecdsa(*this, *platform_curve(kind), scheme, digest, sig, notes);
    case Kind::BrainpoolP512r1: {
        if (scheme.kind != Scheme::Kind::Ecdsa) return false;
        // The signature is read before the key is looked at.
        const auto rs = ecdsa_rs(sig, 64, notes);
        if (!rs) return false;
        return ec512::verify(point, *rs, digest);
    }
    case Kind::Ed25519:
        return std::unexpected(SignError::unsupported("Ed25519 signs the message, not a digest"));
    case Kind::Unsupported: return std::unexpected(SignError::unsupported(describe()));
    case Kind::Rsa: {
        // Of the remaining schemes only PSS is told apart; whatever else reaches this point is
        // checked as PKCS#1 v1.5.
        if (scheme.kind == Scheme::Kind::Ecdsa || scheme.kind == Scheme::Kind::Ed25519) return false;
        const auto em = QV_TRY(rsa_pad::encoded_message(n, e, sig, notes));
        if (!em) return false;
        if (scheme.kind == Scheme::Kind::Pss) {
            return rsa_pad::pss_verify(*em, n, scheme.salt_len, scheme.mgf1, alg, digest);
        }
        const std::size_t k = em->size();
        // The expected block is built and compared whole instead of parsing the received one, so
        // stray bytes have nowhere to hide. The usual form with NULL goes first; a match without
        // it is accepted with a note.
        for (const bool with_null : {true, false}) {
            const auto t = rsa_pad::digest_info(alg, digest, with_null);
            // The first test keeps the unsigned subtraction from wrapping; the second demands at
            // least 8 bytes of 0xFF. With k = 256 and a 51-byte SHA-256 DigestInfo there are 202.
            if (k < t.size() + 3 || k - t.size() - 3 < 8) continue;
            std::vector<std::uint8_t> expected = {0x00, 0x01};
            expected.insert(expected.end(), k - t.size() - 3, 0xFF);
            expected.push_back(0x00);
            expected.insert(expected.end(), t.begin(), t.end());
            if (expected == *em) {
                if (!with_null) notes.push_back(kNoteRsaNoNull);
                return true;
            }
        }
        return false;
    }
    }
    return false;
}

// The counterpart of verify_noting for Ed25519, which needs the message itself. Other supported
// keys get false here, not an error.
Result<bool> PublicKey::verify_message(const Scheme& scheme, View message, View sig) const {
    if (kind == Kind::Unsupported) return std::unexpected(SignError::unsupported(describe()));
    if (kind != Kind::Ed25519 || scheme.kind != Scheme::Kind::Ed25519) return false;
    // Decoding the key first lets a broken key be reported as an error; libsodium's verdict alone
    // wouldn't tell it from a wrong signature.
    if (point.size() != crypto_sign_PUBLICKEYBYTES || !ed25519_decodes(point)) {
        return std::unexpected(der::bad("Ed25519 key"));
    }
    if (sig.size() != crypto_sign_BYTES) return false;
    if (!sodium_ready()) throw std::logic_error("libsodium failed to start");
    return crypto_sign_verify_detached(sig.data(), message.data(), message.size(),
                                       point.data()) == 0;
}

}  // namespace quorvant_sign::keys
