#pragma once
// Signing keys: held by the program (RSA, ECDSA on P-256 and P-384) or outside it.
//
// A PrivateKey is not changed after it is made and cannot be copied; dropping it wipes an
// elliptic-curve scalar, releases an RSA key, or drops one reference of an outside key. Key
// material is never logged or shown.

#include "quorvant_sign/keys.hpp"

#include <cstdint>
#include <memory>
#include <vector>

struct evp_pkey_st;

namespace quorvant_sign::keys {

// A key held outside the program (a key store).
class ExternalKey {
  public:
    virtual ~ExternalKey() = default;
    // The signature of the whole message; the implementation hashes it itself.
    virtual Result<std::vector<std::uint8_t>> sign(DigestAlg alg, View message) const = 0;
};

class PrivateKey {
  public:
    enum class Inner : std::uint8_t { Rsa, P256, P384, External };

    // A PKCS #8 PrivateKeyInfo of an RSA, P-256 or P-384 key.
    static Result<PrivateKey> from_pkcs8(View der);
    // 2048, 3072 or 4096 bits.
    static Result<PrivateKey> generate_rsa(unsigned bits);
    static Result<PrivateKey> generate_p256();
    // `public_key` is the key of the certificate that goes with the outside key.
    static PrivateKey external(std::shared_ptr<const ExternalKey> key, PublicKey public_key);

    PrivateKey(PrivateKey&& other) noexcept;
    PrivateKey& operator=(PrivateKey&& other) noexcept;
    PrivateKey(const PrivateKey&) = delete;
    PrivateKey& operator=(const PrivateKey&) = delete;
    ~PrivateKey();

    Inner inner() const { return inner_; }
    const PublicKey& public_key() const { return public_; }
    // The encoding the key was made from, kept to write the digital ID again; empty for an
    // outside key.
    const std::vector<std::uint8_t>& pkcs8() const { return pkcs8_; }

    // The AlgorithmIdentifier of this key's signatures with `alg`: RSA PKCS #1 v1.5 with NULL
    // parameters, or ECDSA without parameters, chosen by the public key.
    std::vector<std::uint8_t> signature_algorithm(DigestAlg alg) const;
    // The signature of the whole message: SHA-256, SHA-384 or SHA-512 only. ECDSA signatures
    // are deterministic (RFC 6979) and DER-encoded.
    Result<std::vector<std::uint8_t>> sign(DigestAlg alg, View message) const;

  private:
    PrivateKey() = default;
    void wipe();

    Inner inner_ = Inner::External;
    PublicKey public_;
    std::vector<std::uint8_t> pkcs8_;
    evp_pkey_st* rsa_ = nullptr;       // Rsa
    std::vector<std::uint8_t> scalar_; // P256, P384: the secret, field-size bytes
    std::shared_ptr<const ExternalKey> external_;
};

} // namespace quorvant_sign::keys
