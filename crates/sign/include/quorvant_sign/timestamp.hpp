#pragma once
// RFC 3161 time-stamp requests, responses and tokens. Nothing here talks to an authority: the
// caller exchanges the request for a response. Pure functions, any thread.

#include "quorvant_sign/cms.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvant_sign::timestamp {

using Bytes = std::vector<std::uint8_t>;
using View = std::span<const std::uint8_t>;

inline constexpr std::size_t kMaxResponse = 4 * 1024 * 1024;
inline constexpr std::size_t kMaxToken = 2 * 1024 * 1024;
inline constexpr std::string_view kIdTstInfo = "1.2.840.113549.1.9.16.1.4";

struct TimestampQuery {
    std::optional<std::uint64_t> nonce;
    Bytes imprint;
    std::optional<std::string> policy;
    bool cert_req = true;
    keys::DigestAlg digest = keys::DigestAlg::Sha256;

    // No nonce, no policy, the authority's certificate asked for; fails when the imprint is
    // not as long as the digest's output.
    static x509::Result<TimestampQuery> make(keys::DigestAlg digest, View imprint);
    // DER TimeStampReq; fails only for a policy that is no OID.
    x509::Result<Bytes> encode() const;
};

// A token that was read and whose signature verified.
struct TimestampToken {
    std::optional<std::uint64_t> nonce;
    Bytes token; // the whole ContentInfo as given
    Bytes imprint;
    std::string policy;
    Bytes serial; // one leading 0x00 dropped when two or more bytes
    der::Time gen_time;
    keys::DigestAlg imprint_digest = keys::DigestAlg::Sha256;

    // A copy of the authority's certificate among the token's own, or nothing.
    std::optional<x509::Certificate> signer_certificate() const;
};

// The token of a TimeStampResp that answers `query`.
x509::Result<TimestampToken> parse_response(View response, const TimestampQuery& query);
// Reads a token and verifies its signature; the authority's validity, chain and purpose are
// not judged here.
x509::Result<TimestampToken> parse_token(View token);
// The certificates a token carries; empty when it cannot be read.
std::vector<x509::Certificate> token_certs(View token);

} // namespace quorvant_sign::timestamp
