// Public keys read from and written to SubjectPublicKeyInfo.

#include <fmt/format.h>

#include <array>

#include "keys/oids.hpp"
#include "quorvant_sign/keys.hpp"

namespace quorvant_sign::keys {

namespace {

using oids::kRsaEncryption;
using oids::kEcPublicKey;
using oids::kEd25519;

// Ties a curve's kind to its identifier and display name.
struct CurveId {
    PublicKey::Kind kind;
    std::string_view oid;
    std::string_view description;
};

// Read in both directions: from_spki searches by identifier, spki and describe by kind. A new
// curve needs a row here and a case label in spki, describe and key_bits.
constexpr std::array<CurveId, 6> kCurveIds = {{
    {PublicKey::Kind::P256, "1.2.840.10045.3.1.7", "ECDSA P-256"},
    {PublicKey::Kind::P384, "1.3.132.0.34", "ECDSA P-384"},
    {PublicKey::Kind::P521, "1.3.132.0.35", "ECDSA P-521"},
    {PublicKey::Kind::BrainpoolP256r1, "1.3.36.3.3.2.8.1.1.7", "ECDSA brainpoolP256r1"},
    {PublicKey::Kind::BrainpoolP384r1, "1.3.36.3.3.2.8.1.1.11", "ECDSA brainpoolP384r1"},
    {PublicKey::Kind::BrainpoolP512r1, "1.3.36.3.3.2.8.1.1.13", "ECDSA brainpoolP512r1"},
}};

// Null for RSA, Ed25519 and Unsupported. spki and describe dereference the result unchecked, which
// holds because they call it just for the six kinds in the table.
const CurveId* curve_id_of(PublicKey::Kind kind) {
    for (const auto& c : kCurveIds) {
        if (c.kind == kind) return &c;
    }
    return nullptr;
}

// An INTEGER's content without its one DER sign byte.
std::vector<std::uint8_t> magnitude(View content) {
    // 00 80 becomes 80, while a lone 00 is kept as the value zero.
    if (content.size() > 1 && content[0] == 0) content = content.subspan(1);
    return {content.begin(), content.end()};
}

// The RSAPublicKey SEQUENCE of modulus and exponent, shared by spki and key_bits so that both give
// the same bytes.
std::vector<std::uint8_t> rsa_public_key(const PublicKey& k) {
    return der::seq({der::uint(k.n), der::uint(k.e)});
}

}  // namespace

// Expects magnitudes without the DER sign byte, as from_spki passes them.
PublicKey PublicKey::rsa(std::vector<std::uint8_t> n, std::vector<std::uint8_t> e) {
    PublicKey k;
    k.kind = Kind::Rsa;
    k.n = std::move(n);
    k.e = std::move(e);
    return k;
}

// Also used for Ed25519, whose key bytes go in point like an encoded curve point.
PublicKey PublicKey::ec(Kind curve, std::vector<std::uint8_t> point) {
    PublicKey k;
    k.kind = curve;
    k.point = std::move(point);
    return k;
}

// Keeps the whole encoding, because a key that isn't understood can't be rebuilt from its fields;
// spki returns it unchanged.
PublicKey PublicKey::unsupported(std::string description, std::vector<std::uint8_t> spki) {
    PublicKey k;
    k.kind = Kind::Unsupported;
    k.description = std::move(description);
    k.spki_der = std::move(spki);
    return k;
}

std::size_t bit_length(View magnitude) {
    std::size_t i = 0;
    while (i < magnitude.size() && magnitude[i] == 0) ++i;
    // Empty or all-zero input has length 0. It also guarantees a nonzero top byte below, without
    // which the shifting loop would not end.
    if (i == magnitude.size()) return 0;
    // Counts whole bytes, then takes off the top byte's leading zero bits: 01 00 01 starts at 24,
    // 01 needs seven shifts, and the result is 17.
    std::size_t bits = 8 * (magnitude.size() - i);
    for (std::uint8_t top = magnitude[i]; (top & 0x80) == 0; top = static_cast<std::uint8_t>(top << 1)) {
        --bits;
    }
    return bits;
}

// A well-formed key of an unknown algorithm or curve is returned as Unsupported, not as an error,
// so callers can still describe it and write it back. Errors are for broken structure.
Result<PublicKey> PublicKey::from_spki(const der::Tlv& spki) {
    const auto parts = QV_TRY(spki.children());
    if (parts.size() != 2) return std::unexpected(der::bad("SubjectPublicKeyInfo"));
    const auto alg = QV_TRY(parts[0].children());
    if (alg.empty()) return std::unexpected(der::bad("key algorithm"));
    const auto oid = QV_TRY(alg[0].oid());
    const auto bits = QV_TRY(parts[1].bits());
    const std::vector<std::uint8_t> key(bits.begin(), bits.end());

    if (oid == kRsaEncryption) {
        const auto inner = QV_TRY(der::Tlv::only(bits, false));
        const auto ints = QV_TRY(inner.children());
        if (ints.size() != 2) return std::unexpected(der::bad("RSAPublicKey"));
        return rsa(magnitude(ints[0].content), magnitude(ints[1].content));
    }
    if (oid == kEcPublicKey) {
        // An EC key with no parameters names no curve, so it is kept as unsupported with a
        // question mark for the name.
        if (alg.size() < 2) {
            return unsupported("elliptic curve ?", {spki.raw.begin(), spki.raw.end()});
        }
        const auto curve = QV_TRY(alg[1].oid());
        for (const auto& c : kCurveIds) {
            if (c.oid == curve) return ec(c.kind, key);
        }
        return unsupported("elliptic curve " + curve, {spki.raw.begin(), spki.raw.end()});
    }
    if (oid == kEd25519) return ec(Kind::Ed25519, key);
    return unsupported("public key algorithm " + oid, {spki.raw.begin(), spki.raw.end()});
}

// Rebuilds the encoding from the fields for known kinds. RSA gets a NULL parameter whatever the
// input had, so the result can differ from the bytes that were read.
std::vector<std::uint8_t> PublicKey::spki() const {
    switch (kind) {
    case Kind::Rsa:
        return der::seq({der::algorithm(kRsaEncryption, der::null()),
                         der::bit_string(rsa_public_key(*this))});
    case Kind::P256:
    case Kind::P384:
    case Kind::P521:
    case Kind::BrainpoolP256r1:
    case Kind::BrainpoolP384r1:
    case Kind::BrainpoolP512r1:
        return der::seq({der::algorithm(kEcPublicKey, der::oid(curve_id_of(kind)->oid)),
                         der::bit_string(point)});
    case Kind::Ed25519: return der::seq({der::algorithm(kEd25519), der::bit_string(point)});
    case Kind::Unsupported: return spki_der;
    }
    return spki_der;
}

std::string PublicKey::describe() const {
    switch (kind) {
    case Kind::Rsa: return fmt::format("RSA {}-bit", bit_length(n));
    case Kind::P256:
    case Kind::P384:
    case Kind::P521:
    case Kind::BrainpoolP256r1:
    case Kind::BrainpoolP384r1:
    case Kind::BrainpoolP512r1: return std::string(curve_id_of(kind)->description);
    case Kind::Ed25519: return "Ed25519";
    case Kind::Unsupported: return fmt::format("unsupported ({})", description);
    }
    return {};
}

// The contents of the key's BIT STRING without the surrounding algorithm data; for RSA that is the
// encoded RSAPublicKey.
std::vector<std::uint8_t> PublicKey::key_bits() const {
    switch (kind) {
    case Kind::Rsa: return rsa_public_key(*this);
    case Kind::P256:
    case Kind::P384:
    case Kind::P521:
    case Kind::BrainpoolP256r1:
    case Kind::BrainpoolP384r1:
    case Kind::BrainpoolP512r1:
    case Kind::Ed25519: return point;
    case Kind::Unsupported: {
        // An unsupported key has just its raw encoding, so the bits are dug out of it again.
        // Anything unreadable gives an empty result, not an error.
        const auto top = der::Tlv::read(spki_der, false, 0);
        if (!top) return {};
        const auto parts = top->first.children();
        if (!parts || parts->size() < 2) return {};
        const auto& bits = (*parts)[1];
        // The first content byte of a BIT STRING counts the unused bits at its end. It must be 0
        // for whole bytes and is left out of the result.
        if (bits.tag != 0x03 || bits.content.empty() || bits.content[0] != 0) return {};
        return {bits.content.begin() + 1, bits.content.end()};
    }
    }
    return {};
}

}  // namespace quorvant_sign::keys
