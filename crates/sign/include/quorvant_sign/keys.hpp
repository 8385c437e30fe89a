#pragma once
// Digests, public keys, signature algorithm identifiers and signature verification.
//
// Everything here is a pure function of its arguments; parsed keys are plain owned data that
// threads may share read-only.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvant_sign/der.hpp"

namespace quorvant_sign::keys {

template <class T>
using Result = quorvant_core::Result<T, SignError>;
using View = std::span<const std::uint8_t>;

// The twelve digests; the number is the index into every per-digest table of the library.
struct DigestAlg {
    enum Id : std::uint8_t {
        Sha1,
        Sha224,
        Sha256,
        Sha384,
        Sha512,
        Sha512_224,
        Sha512_256,
        Sha3_224,
        Sha3_256,
        Sha3_384,
        Sha3_512,
        Ripemd160,
    };
    static constexpr std::size_t kCount = 12;

    Id id = Sha256;

    constexpr DigestAlg(Id i) : id(i) {}
    constexpr std::size_t index() const { return id; }
    // "SHA-512/224".
    std::string_view name() const;
    // "2.16.840.1.101.3.4.2.5".
    std::string_view oid() const;
    std::size_t output_len() const;
    // The digest whose identifier text is `dotted`, byte for byte.
    static std::optional<DigestAlg> from_oid(std::string_view dotted);
    // The digest of the parts joined, fed one by one without joining them.
    std::vector<std::uint8_t> digest(std::span<const View> parts) const;
    std::vector<std::uint8_t> digest(std::initializer_list<View> parts) const {
        return digest(std::span<const View>(parts.begin(), parts.size()));
    }

    friend constexpr bool operator==(DigestAlg, DigestAlg) = default;
};

// Every member, in number order.
const std::vector<DigestAlg>& all_digests();

// The scheme an AlgorithmIdentifier names.
struct Scheme {
    enum class Kind : std::uint8_t { Pkcs1v15, Pss, Ecdsa, Ed25519 };
    Kind kind = Kind::Pkcs1v15;
    // Pss: the salt length (absent: any), and the digest of MGF1.
    std::optional<std::uint64_t> salt_len;
    DigestAlg mgf1 = DigestAlg::Sha1;

    static Scheme pkcs1v15() { return {Kind::Pkcs1v15, {}, DigestAlg::Sha1}; }
    static Scheme pss(std::optional<std::uint64_t> salt, DigestAlg mgf) {
        return {Kind::Pss, salt, mgf};
    }
    static Scheme ecdsa() { return {Kind::Ecdsa, {}, DigestAlg::Sha1}; }
    static Scheme ed25519() { return {Kind::Ed25519, {}, DigestAlg::Sha1}; }

    friend bool operator==(const Scheme&, const Scheme&) = default;
};

// The scheme and, where the identifier names one, the digest.
Result<std::pair<Scheme, std::optional<DigestAlg>>> signature_algorithm(const der::Tlv& alg);
// The hash and scheme of RSASSA-PSS parameters (absent: the defaults).
Result<std::pair<DigestAlg, Scheme>> pss_params(const der::Tlv* params);

// Tolerances used while verifying, as the sentences shown beside the verdict.
using Notes = std::vector<std::string_view>;
inline constexpr std::string_view kNoteEcdsaNotCanonical =
    "The ECDSA signature is not in canonical DER (trailing bytes, padding or a missing sign "
    "byte); it was read anyway.";
inline constexpr std::string_view kNoteEcdsaRaw =
    "The ECDSA signature is the raw r and s values instead of a DER sequence; it was read "
    "anyway.";
inline constexpr std::string_view kNoteRsaLength =
    "The RSA signature value does not have the length of the key's modulus (leading zero bytes "
    "dropped or added); it was read anyway.";
inline constexpr std::string_view kNoteRsaNoNull =
    "The RSA signature's DigestInfo has no NULL parameter (older signers write it so); it was "
    "read anyway.";
inline constexpr std::string_view kNoteRsaWeak =
    "This signature uses an RSA key shorter than 2048 bits, which is no longer considered "
    "strong enough for signatures. It still validates, but it should not be relied on.";

// Stands in for kNoteRsaWeak when the key is shorter still: such a signature is never valid.
inline constexpr std::string_view kNoteRsaTooShort =
    "This signature uses an RSA key shorter than 1024 bits, which is too short to trust: anyone "
    "could have made it.";
inline constexpr std::size_t kMinTrustedRsaBits = 1024;

// r || s as 2L bytes from a DER sequence or a raw value; nothing when unreadable.
std::optional<std::vector<std::uint8_t>> ecdsa_rs(View sig, std::size_t scalar_len, Notes& notes);

// A verifying key. Bytes are kept as read (but for the RSA sign byte); nothing is checked
// until a signature is verified with it.
struct PublicKey {
    enum class Kind : std::uint8_t {
        Rsa,
        P256,
        P384,
        P521,
        BrainpoolP256r1,
        BrainpoolP384r1,
        BrainpoolP512r1,
        Ed25519,
        Unsupported,
    };
    Kind kind = Kind::Unsupported;
    std::vector<std::uint8_t> n, e;      // Rsa: big-endian magnitudes
    std::vector<std::uint8_t> point;     // elliptic curves: SEC 1 bytes; Ed25519: the key
    std::string description;             // Unsupported: what is not supported
    std::vector<std::uint8_t> spki_der;  // Unsupported: the SubjectPublicKeyInfo as read

    static PublicKey rsa(std::vector<std::uint8_t> n, std::vector<std::uint8_t> e);
    static PublicKey ec(Kind curve, std::vector<std::uint8_t> point);
    static PublicKey unsupported(std::string description, std::vector<std::uint8_t> spki);

    // From a parsed SubjectPublicKeyInfo; an unknown algorithm or curve is an Unsupported key.
    static Result<PublicKey> from_spki(const der::Tlv& spki);
    // The canonical DER SubjectPublicKeyInfo.
    std::vector<std::uint8_t> spki() const;
    // "RSA 2048-bit", "ECDSA P-256", "unsupported (...)".
    std::string describe() const;
    // The subjectPublicKey BIT STRING's bytes.
    std::vector<std::uint8_t> key_bits() const;

    // Whether `sig` was made over `digest` (of `alg`) by this key. Errors only for a key that
    // cannot be used; tolerances used are appended to `notes`.
    Result<bool> verify_noting(const Scheme& scheme, DigestAlg alg, View digest, View sig,
                               Notes& notes) const;
    Result<bool> verify_scheme(const Scheme& scheme, DigestAlg alg, View digest, View sig,
                               Notes& notes) const;
    // Ed25519 over the whole message; false for every other key but Unsupported.
    Result<bool> verify_message(const Scheme& scheme, View message, View sig) const;

    friend bool operator==(const PublicKey&, const PublicKey&) = default;
};

// The bit length of a big-endian magnitude (leading zeros ignored).
std::size_t bit_length(View magnitude);

namespace rsa_pad {

// s^e mod n as k bytes (k the stored length of n); nothing when the value is out of range;
// an error for a key that fails the checks.
Result<std::optional<std::vector<std::uint8_t>>> encoded_message(View n, View e, View sig,
                                                                  Notes& notes);
std::vector<std::uint8_t> digest_info(DigestAlg alg, View digest, bool with_null);
std::vector<std::uint8_t> mgf1(DigestAlg alg, View seed, std::size_t len);
// The EMSA-PSS check of an encoded message.
bool pss_verify(View em, View n, std::optional<std::uint64_t> salt_len, DigestAlg mgf1_alg,
                DigestAlg alg, View digest);

}  // namespace rsa_pad

}  // namespace quorvant_sign::keys
