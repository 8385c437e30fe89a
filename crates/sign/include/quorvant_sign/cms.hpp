#pragma once
// CMS SignedData: the detached signatures the program writes, the signatures and time-stamp
// tokens it reads, and PKCS #7 certificate sets.
//
// Everything here is a pure function of its arguments and may run on any thread.

#include "quorvant_sign/private_key.hpp"
#include "quorvant_sign/x509.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_sign::cms {

using Bytes = std::vector<std::uint8_t>;
using View = std::span<const std::uint8_t>;

inline constexpr std::string_view kIdData = "1.2.840.113549.1.7.1";
inline constexpr std::string_view kIdSignedData = "1.2.840.113549.1.7.2";
inline constexpr std::string_view kAttrContentType = "1.2.840.113549.1.9.3";
inline constexpr std::string_view kAttrMessageDigest = "1.2.840.113549.1.9.4";
inline constexpr std::string_view kAttrSigningTime = "1.2.840.113549.1.9.5";
inline constexpr std::string_view kAttrSigningCertificate = "1.2.840.113549.1.9.16.2.12";
inline constexpr std::string_view kAttrSigningCertificateV2 = "1.2.840.113549.1.9.16.2.47";
inline constexpr std::string_view kAttrTimestampToken = "1.2.840.113549.1.9.16.2.14";

// What one detached (or enveloping) signature is made from; borrowed for the call.
struct BuildInput {
    const keys::PrivateKey& key;
    const x509::Certificate& signer;
    // Carried after the signer's certificate in this order; copies of the signer's are dropped.
    const std::vector<x509::Certificate>& chain;
    std::string content_type{kIdData};
    View message_digest;
    std::optional<View> content;
    keys::DigestAlg digest = keys::DigestAlg::Sha256;
};

// A DER ContentInfo holding a SignedData with contentType, messageDigest and
// signingCertificateV2 signed attributes. Fails only when the key does not sign.
x509::Result<Bytes> build(const BuildInput& in);
// SEQUENCE { oid, SET { value } }.
Bytes attribute(std::string_view oid, View value);
// The ContentInfo `cms` (as `build` writes it) with `token` added unchanged as the signer's one
// unsigned attribute; every other element is copied byte for byte.
x509::Result<Bytes> attach_timestamp_token(View cms, View token);

// Reading notes, shown beside the verdict.
inline constexpr std::string_view kNoteBer =
    "The signature is BER-encoded (indefinite lengths) rather than DER; it was read leniently.";
inline constexpr std::string_view kNoteSegmented =
    "The signed content is a constructed (segmented) OCTET STRING, as BER allows; it was read "
    "anyway.";
inline constexpr std::string_view kNoteSha1 =
    "This signature uses SHA-1, a weak hash algorithm: collisions in it have been demonstrated. "
    "It still validates because many documents signed years ago use it, but it should not be "
    "relied on.";
inline constexpr std::string_view kNoteRipemd =
    "This signature uses RIPEMD-160, a legacy 160-bit hash algorithm that is no longer "
    "recommended for signatures. It still validates, but it should not be relied on.";
inline constexpr std::string_view kNoteMismatch =
    "The signature algorithm and the SignerInfo's digest algorithm name different hashes; the "
    "signature was made with the SignerInfo's.";

struct SignerId {
    enum class Kind : std::uint8_t { IssuerAndSerial, SubjectKeyId };
    Kind kind = Kind::IssuerAndSerial;
    Bytes issuer; // IssuerAndSerial: the issuer Name's whole encoding
    Bytes serial; // IssuerAndSerial: the INTEGER's content as stored
    Bytes key_id; // SubjectKeyId
    friend bool operator==(const SignerId&, const SignerId&) = default;
};

struct SignerInfo {
    keys::Scheme scheme;
    std::optional<keys::DigestAlg> scheme_digest;
    keys::DigestAlg digest = keys::DigestAlg::Sha256;
    Bytes signature;
    SignerId sid;
    // The signed attributes tagged as a SET: exactly the bytes that were signed.
    std::optional<Bytes> signed_attributes;
    std::optional<Bytes> message_digest;
    std::optional<std::string> content_type;
    std::optional<der::Time> signing_time;
    bool has_signing_certificate = false;
    bool has_timestamp_attribute = false;
    // The whole encoding of the first value of the time-stamp token attribute.
    std::optional<Bytes> timestamp_token;
};

struct SignedData {
    SignerInfo signer; // the first SignerInfo; later ones are not read
    std::vector<x509::Certificate> certificates;
    std::string content_type;
    std::optional<Bytes> content;
    keys::Notes notes;

    // Lenient: BER lengths and segmented OCTET STRINGs are read (and noted), bytes after the
    // ContentInfo ignored. Errors are "CMS: …" or the element reader's own.
    static x509::Result<SignedData> parse(View bytes);
    // The carried certificate the signer's identifier names; points into `certificates`.
    const x509::Certificate* signer_certificate() const;
    // Whether the signer's signature verifies with `cert`. `digest` is the content's digest
    // under the SignerInfo's algorithm, used only without signed attributes. Notes are added
    // only when it verifies.
    x509::Result<bool> verify_signature_noting(const x509::Certificate& cert, View digest,
                                               keys::Notes& out) const;
    x509::Result<bool> verify_signature(const x509::Certificate& cert, View digest) const;
};

// Parts of the reader, for the token reader and the tests.
x509::Result<SignerInfo> parse_signer(const der::Tlv& element);
// (has the attribute, its token) from the SignerInfo's elements after the signature.
x509::Result<std::pair<bool, std::optional<Bytes>>>
parse_timestamp_token(std::span<const der::Tlv> rest);
// Serial numbers equal as integers up to one leading 0x00 on either side.
bool same_serial(View a, View b);

// The certificates of a certificates-only SignedData ContentInfo, read with BER leniency; fails
// when the bytes are not one, hold no certificate or are followed by further data.
x509::Result<std::vector<x509::Certificate>> certificate_bundle(x509::View bytes);
// The X.509 certificates of a SignedData's [0] certificate set, in order; elements that are no
// certificate or do not parse are skipped.
std::vector<x509::Certificate> carried_certificates(const der::Tlv& set);

} // namespace quorvant_sign::cms
