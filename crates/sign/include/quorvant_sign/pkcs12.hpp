#pragma once
// Digital IDs in PKCS #12 files (RFC 7292): the password machinery, the reader and the writer.
//
// Only the password modes exist: integrity by an HMAC under a password-derived key, privacy by
// password-based encryption. Passwords, derived keys and decrypted key material live in
// `quorvant_crypt::SecretBytes`, which wipes them when dropped; none of them ever enters an
// error text. Every function is a pure function of its arguments (apart from a `Budget` and
// the random source) and may run on any thread.

#include "quorvant_crypt/secret.hpp"
#include "quorvant_sign/der.hpp"
#include "quorvant_sign/keys.hpp"
#include "quorvant_sign/private_key.hpp"
#include "quorvant_sign/x509.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_sign::pkcs12 {

template <class T> using Result = quorvant_core::Result<T, SignError>;
using View = std::span<const std::uint8_t>;
using Bytes = std::vector<std::uint8_t>;
using keys::DigestAlg;
using quorvant_crypt::SecretBytes;

// Rounds of key derivation one reading of a file may spend, MAC and decryptions together.
inline constexpr std::uint64_t kRoundAllowance = 10'000'000;

// Purpose numbers of the PKCS #12 derivation (the ID byte of RFC 7292 appendix B).
inline constexpr std::uint8_t kPurposeKey = 1;
inline constexpr std::uint8_t kPurposeIv = 2;
inline constexpr std::uint8_t kPurposeMac = 3;

// The password as UTF-16 code units, big-endian, surrogate pairs outside the BMP, then 00 00.
// Used for every MAC and the PKCS #12 encryption schemes; PBKDF2 takes the UTF-8 bytes as typed.
SecretBytes bmp(std::string_view password);
// RFC 7292 appendix B.2 with SHA-1, SHA-224, SHA-256, SHA-384 or SHA-512. An iteration count of
// 0 counts as 1; an empty salt or password contributes nothing.
SecretBytes pkcs12_kdf(DigestAlg digest, View password, View salt, std::uint8_t purpose,
                       std::uint32_t iterations, std::size_t length);
// PBKDF2 (RFC 8018 section 5.2) with HMAC over SHA-224/256/384/512, SHA-1 for any other digest.
// An iteration count of 0 counts as 1.
SecretBytes pbkdf2(DigestAlg digest, View password, View salt, std::uint32_t iterations,
                   std::size_t length);
// HMAC (RFC 2104); the digest chosen as for `pbkdf2`. Keys of any length.
Bytes hmac(DigestAlg digest, View key, View data);

// What is left of one reading's allowance of derivation rounds; it only decreases.
struct Budget {
    std::uint64_t remaining = kRoundAllowance;

    // Charges max(c, 1) rounds per output block of `digest` before a derivation of `length`
    // bytes with `iterations`; refuses counts of 2^32 or more and costs above what remains,
    // leaving `remaining` unchanged then.
    Result<std::uint32_t> spend(DigestAlg digest, std::uint64_t iterations, std::size_t length);
};

struct Cipher {
    enum class Kind : std::uint8_t { Aes128Cbc, Aes192Cbc, Aes256Cbc, DesEde3Cbc, Rc2Cbc };
    Kind kind = Kind::Aes256Cbc;
    // Rc2Cbc: the effective key length in bits.
    unsigned rc2_bits = 0;

    static Cipher rc2(unsigned bits) { return {Kind::Rc2Cbc, bits}; }
    std::size_t key_len() const; // 0 for RC2, which takes the key it is given
    std::size_t iv_len() const;
    std::size_t block_len() const;

    // CBC decryption and the PKCS #7 padding check. Every failure (key or IV length, empty or
    // partial ciphertext, bad padding) is `SignError::BadPassword`.
    Result<SecretBytes> decrypt(View key, View iv, View ciphertext) const;
};

// The decryption an AlgorithmIdentifier names: PBES2 with PBKDF2, or one of the PKCS #12
// triple-DES and RC2 schemes. Derivations are charged to `budget` before they run.
Result<SecretBytes> pbe_decrypt(const der::Tlv& algorithm, std::string_view password,
                                View ciphertext, Budget& budget);

// A private key with its certificate and, optionally, further certificates.
struct DigitalId {
    keys::PrivateKey key;
    x509::Certificate certificate;
    // Every other certificate of the file that could be parsed, in file order, unchecked.
    std::vector<x509::Certificate> chain;
    std::optional<std::string> name;
};

enum class BagKind : std::uint8_t { Key, Cert };

// One key or certificate bag of a file, in file order.
struct Bag {
    BagKind kind = BagKind::Cert;
    // Key: a PKCS #8 PrivateKeyInfo (decrypted when it was shrouded); Cert: X.509 DER.
    SecretBytes der;
    std::optional<Bytes> local_key_id;
    std::optional<std::string> friendly_name;
};

// A PKCS #12 file in binary (DER or BER), bare base64 or PEM form, opened with the password as
// typed (tried once, never trimmed). The MAC, when there is one, is checked before anything is
// decrypted; a mismatch and every decryption failure are `SignError::BadPassword`.
Result<DigitalId> open(View bytes, std::string_view password);
// Appends the key and certificate bags of one SafeContents to `out`, decrypting shrouded keys.
Result<void> bags(View safe_contents, std::string_view password, std::vector<Bag>& out,
                  Budget& budget);
// Canonical standard base64; the five ASCII whitespace bytes may stand anywhere.
Result<Bytes> decode_base64(View text);

// The DER of a PKCS #12 file: certificates and key each under PBES2 (PBKDF2-HMAC-SHA-256,
// 600,000 iterations, AES-256-CBC), an HMAC-SHA-256 MAC. A key without `pkcs8` bytes (held
// outside the program) cannot be written and is refused.
Result<Bytes> write(const DigitalId& id, std::string_view password);
// 16 bytes from getentropy, or `SignError::Crypto` "no randomness: {}".
Result<std::array<std::uint8_t, 16>> random();

} // namespace quorvant_sign::pkcs12
