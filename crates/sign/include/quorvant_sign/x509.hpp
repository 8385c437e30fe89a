#pragma once
// X.509 names, certificates and chains, and certificate files.
//
// Parsed values are plain owned data that threads may share read-only; every operation is a
// pure function of its arguments.

#include "quorvant_sign/der.hpp"
#include "quorvant_sign/keys.hpp"
#include "quorvant_sign/pdf/types.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_sign::keys {
class PrivateKey;
}

namespace quorvant_sign::x509 {

template <class T> using Result = quorvant_core::Result<T, SignError>;
using View = std::span<const std::uint8_t>;
using Bytes = std::vector<std::uint8_t>;

// A distinguished name. Two names are the same name exactly when their `der` bytes are equal;
// `attributes` are for showing only.
struct Name {
    // (dotted attribute type, value as text), in encoding order.
    std::vector<std::pair<std::string, std::string>> attributes;
    Bytes der;

    // Attributes of an unexpected shape are skipped; reader errors fail the whole name.
    static Result<Name> parse(const der::Tlv& element);
    // The subject of a new certificate: C, O, OU, CN, E, each its own RDN, empty ones left out.
    static Name build(std::string_view common_name, std::string_view org_unit,
                      std::string_view organization, std::string_view email,
                      std::string_view country);
    // "C=CH, O=…, CN=…": encoding order, nothing escaped.
    std::string display() const;
    // The first CN (even when empty), else the first O, else the whole display.
    std::string display_name() const;

    friend bool operator==(const Name&, const Name&) = default;
};

// Values read from a certificate's extensions.
struct Extensions {
    std::optional<Bytes> subject_key_id;
    // Present (possibly empty) exactly when the certificate has the extension.
    std::optional<std::vector<std::string>> ext_key_usage;
    std::optional<std::uint32_t> path_len;
    // Bit i is RFC 5280's KeyUsage bit i (0 digitalSignature ... 8 decipherOnly).
    std::optional<std::uint16_t> key_usage;
    bool is_ca = false;
    bool basic_constraints = false;

    // One extension: its dotted OID and the content of its extnValue. Damage never fails: a
    // damaged extKeyUsage permits nothing, an unreadable keyUsage is the empty set.
    void read(std::string_view oid, View value);

    friend bool operator==(const Extensions&, const Extensions&) = default;
};

inline constexpr std::string_view kNoDigitalSignature =
    "The signer's certificate does not allow digital signatures (its key usage has neither "
    "digital signature nor non-repudiation).";
inline constexpr std::string_view kNotForDocuments =
    "The signer's certificate is not issued for signing documents (its extended key usage has "
    "no document-signing purpose).";
inline constexpr std::string_view kUnknownCriticalSigner =
    "The signer's certificate has critical extensions Kestrelon PDF does not recognize ({}).";

struct Certificate {
    Bytes der;                 // the whole encoding given to `parse`
    Bytes tbs;                 // the TBSCertificate element, the signed part
    Bytes signature_algorithm; // the outer AlgorithmIdentifier element
    Bytes signature;           // the signatureValue without its unused-bits octet
    std::uint64_t version = 0; // 0 for version 1 ... 2 for version 3
    Bytes serial;              // INTEGER content octets as encoded
    Name issuer, subject;
    der::Time not_before, not_after;
    keys::PublicKey public_key;
    // The values of the extensions read (see `Extensions`).
    std::optional<Bytes> subject_key_id;
    std::optional<std::vector<std::string>> ext_key_usage;
    std::optional<std::uint32_t> path_len;
    std::optional<std::uint16_t> key_usage;
    bool is_ca = false;
    bool basic_constraints = false;
    // Dotted OIDs of critical extensions this library does not know, in certificate order.
    std::vector<std::string> unknown_critical;

    // Strict about the outer shape, lenient inside extensions.
    static Result<Certificate> parse(View bytes);
    // The certificate of a new digital ID: `name` as issuer and subject, signed by `key`
    // (SHA-384 for a P-384 key, else SHA-256), valid from `not_before` for `years` years,
    // with digital-signature and non-repudiation key usage and the document-signing purposes.
    // `serial` is an unsigned big-endian magnitude. Fails only when the key cannot sign.
    static Result<Certificate> self_signed(const Name& name, const keys::PrivateKey& key,
                                           const der::Time& not_before, std::uint32_t years,
                                           View serial);

    // Both bounds included.
    bool valid_at(const der::Time& t) const;
    // Whether this certificate's signature verifies with the key of `by`; names are not compared
    // and every failure is false.
    bool signed_by(const Certificate& by) const;
    bool may_timestamp() const;
    // Why this certificate may not sign documents, or nothing.
    std::optional<pdf::types::Detail> signing_problem() const;
    // Upper-case hexadecimal of `serial`, no separators.
    std::string serial_hex() const;

    bool is_self_issued() const { return issuer.der == subject.der; }
    bool is_self_signed() const { return is_self_issued() && signed_by(*this); }

    friend bool operator==(const Certificate&, const Certificate&) = default;
};

inline constexpr std::size_t kMaxChain = 10;

inline constexpr std::string_view kChainNotCa =
    "The certificate of {} is not a CA certificate that may issue certificates, so it is not "
    "used to vouch for {}.";
inline constexpr std::string_view kChainUnknownCritical =
    "The certificate of {} has critical extensions Kestrelon PDF does not recognize, so it is "
    "not used to vouch for {}.";
inline constexpr std::string_view kChainPathLength =
    "The certificate of {} does not allow this many CA certificates below it (path length), so "
    "it is not used to vouch for {}.";
inline constexpr std::string_view kChainValidity =
    "The certificate of {} was not valid at the time of signing, so it is not used to vouch "
    "for {}.";

struct ChainResult {
    // The signer first, then each certificate's issuer; the pointers are to `signer` and into
    // the pool given, and live as long as they do.
    std::vector<const Certificate*> chain;
    // Why the last level found no issuer, when a matching candidate was refused.
    std::optional<pdf::types::Detail> note;
};

// At most `kMaxChain` certificates; `signing_time` checks each issuer's validity when given.
ChainResult build_chain_noted(const Certificate& signer, const std::vector<Certificate>& pool,
                              const std::optional<der::Time>& signing_time);

// A DER certificate, a DER or BER PKCS #7/CMS bundle, or PEM text with CERTIFICATE, PKCS7 or
// CMS blocks, in file order. A failure gives no certificates at all.
Result<std::vector<Certificate>> load_certificates(View bytes);
// A PEM CERTIFICATE block, 64 characters a line, ending in a line feed.
std::string to_pem(const Certificate& cert);

} // namespace quorvant_sign::x509
