#pragma once
// Revocation evidence a document carries: OCSP responses and CRLs, read from bytes only (never
// fetched) and checked against a certificate and its issuer. Pure functions, any thread.

#include "quorvant_sign/x509.hpp"

#include <optional>
#include <vector>

namespace quorvant_sign::revocation {

using Bytes = std::vector<std::uint8_t>;
using View = std::span<const std::uint8_t>;

inline constexpr std::size_t kMaxEvidence = 2 * 1024 * 1024;
inline constexpr std::string_view kIdOcspBasic = "1.3.6.1.5.5.7.48.1.1";
inline constexpr std::string_view kIdKpOcspSigning = "1.3.6.1.5.5.7.3.9";

struct RevocationAnswer {
    enum class Kind : std::uint8_t { Good, Revoked, NoAnswer };
    Kind kind = Kind::NoAnswer;
    der::Time revoked_at; // Revoked only

    static RevocationAnswer good() { return {Kind::Good, {}}; }
    static RevocationAnswer revoked(der::Time at) { return {Kind::Revoked, at}; }
    static RevocationAnswer none() { return {Kind::NoAnswer, {}}; }
    friend bool operator==(const RevocationAnswer&, const RevocationAnswer&) = default;
};

struct CertId {
    Bytes issuer_name_hash;
    Bytes issuer_key_hash;
    Bytes serial; // one leading 0x00 dropped when two or more bytes
    keys::DigestAlg hash = keys::DigestAlg::Sha1;
};

struct SingleResponse {
    enum class Status : std::uint8_t { Good, Revoked, Unknown };
    CertId cert_id;
    der::Time this_update;
    std::optional<der::Time> next_update;
    Status status = Status::Unknown;
    der::Time revoked_at; // Revoked only
};

struct OcspResponse {
    enum class ResponderKind : std::uint8_t { ByName, ByKey };
    ResponderKind responder_kind = ResponderKind::ByName;
    Bytes responder;                              // the Name's DER, or the SHA-1 key hash
    std::optional<x509::Certificate> certificate; // the first carried one that parses
    Bytes tbs;
    Bytes signature_algorithm;
    Bytes signature;
    std::vector<SingleResponse> responses;

    // Strict DER, at most 2 MiB; errors are "revocation: …" or the reader's own.
    static x509::Result<OcspResponse> parse(View bytes);
    // Never fails: every doubt is NoAnswer.
    RevocationAnswer check(const x509::Certificate& cert, const x509::Certificate& issuer,
                           const der::Time& at) const;
};

struct RevokedEntry {
    Bytes serial; // one leading 0x00 dropped when two or more bytes
    der::Time date;
};

struct CertificateList {
    Bytes tbs;
    Bytes signature_algorithm;
    Bytes signature;
    Bytes issuer;
    std::vector<RevokedEntry> revoked;
    der::Time this_update;
    std::optional<der::Time> next_update;

    static x509::Result<CertificateList> parse(View bytes);
    RevocationAnswer check(const x509::Certificate& cert, const x509::Certificate& issuer,
                           const der::Time& at) const;
};

// Whether `signer`'s key verifies `signature` over `signed_bytes` under the AlgorithmIdentifier
// `algorithm`; every failure is false.
bool verify_signature(View signed_bytes, View algorithm, View signature,
                      const x509::Certificate& signer);

} // namespace quorvant_sign::revocation
