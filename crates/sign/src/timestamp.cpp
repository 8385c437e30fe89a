/*
 * Builds RFC 3161 time-stamp requests and checks the replies. A query comes from make and is
 * turned into bytes by encode; parse_response then needs that same query, because it compares
 * imprint, nonce and policy with the token. The token itself is read by parse_token, which also
 * works alone and verifies digest and signature before it returns. The token keeps its encoded
 * bytes, from which signer_certificate reads the certificate again.
 */
#include "quorvant_sign/timestamp.hpp"

#include <fmt/format.h>

namespace quorvant_sign::timestamp {

namespace {

SignError ts_error(std::string_view detail) {
    return der::bad("RFC 3161: " + std::string(detail));
}

Bytes copy(View v) {
    return {v.begin(), v.end()};
}

} // namespace

x509::Result<TimestampQuery> TimestampQuery::make(keys::DigestAlg digest, View imprint) {
    // This keeps a hash from being sent under the wrong algorithm: a SHA-256 imprint, for example,
    // must be 32 bytes long.
    if (imprint.size() != digest.output_len()) {
        return std::unexpected(
            der::bad("RFC 3161 imprint length does not match its digest algorithm"));
    }
    TimestampQuery q;
    q.digest = digest;
    q.imprint = copy(imprint);
    return q;
}

x509::Result<Bytes> TimestampQuery::encode() const {
    std::vector<Bytes> parts = {
        der::uint(Bytes{1}),
        der::seq({der::algorithm(digest.oid()), der::tlv(0x04, imprint)}),
    };
    // The optional fields must stay in this order, policy, nonce, certReq, because a DER sequence
    // is read by position.
    if (policy) parts.push_back(QV_TRY(der::try_oid(*policy)));
    if (nonce) {
        Bytes be(8);
        // Writes the nonce big-endian: 0x0102 becomes six zero bytes, then 01 02. The shift runs
        // from 56 for the first byte down to 0 for the last.
        for (std::size_t i = 0; i < 8; ++i)
            be[i] = static_cast<std::uint8_t>(*nonce >> (56 - 8 * i));
        parts.push_back(der::uint(be));
    }
    // certReq defaults to false, and DER omits default values, so the field is written only when
    // true.
    if (cert_req) parts.push_back({0x01, 0x01, 0xFF});
    return der::seq(parts);
}

x509::Result<TimestampToken> parse_response(View response, const TimestampQuery& query) {
    if (response.empty() || response.size() > kMaxResponse) {
        return std::unexpected(ts_error("response is empty or exceeds the 4 MiB limit"));
    }
    const auto resp = QV_TRY(der::Tlv::only(response, false));
    QV_TRY(resp.expect(0x30, "TimeStampResp"));
    const auto parts = QV_TRY(resp.children());
    if (parts.empty()) return std::unexpected(ts_error("missing status"));
    const auto status_info = QV_TRY(parts[0].children());
    if (status_info.empty()) return std::unexpected(ts_error("missing status value"));
    const auto status = QV_TRY(status_info[0].u64());
    // 0 is granted and 1 is granted with modifications; both should come with a token. Higher
    // values are refusals.
    if (status > 1) {
        return std::unexpected(
            ts_error(fmt::format("TSA rejected the request (status {})", status)));
    }
    if (parts.size() < 2) {
        return std::unexpected(ts_error("granted response has no time-stamp token"));
    }
    // The signature is verified inside this call, so the values compared below are the ones the
    // signer vouched for.
    auto token = QV_TRY(parse_token(parts[1].raw));
    if (token.imprint_digest != query.digest || token.imprint != query.imprint) {
        return std::unexpected(ts_error("message imprint does not match the requested digest"));
    }
    // A token without a nonce fails as well, since an empty optional is unequal to a set one. If
    // the query had no nonce, one in the token is not compared.
    if (query.nonce && token.nonce != query.nonce) {
        return std::unexpected(ts_error("time-stamp token does not carry the requested nonce"));
    }
    if (query.policy && token.policy != *query.policy) {
        return std::unexpected(
            ts_error("time-stamp token was issued under another policy than the one requested"));
    }
    return token;
}

x509::Result<TimestampToken> parse_token(View bytes) {
    if (bytes.empty() || bytes.size() > kMaxToken) {
        return std::unexpected(ts_error("token is empty or exceeds the 2 MiB limit"));
    }
    const auto sd = QV_TRY(cms::SignedData::parse(bytes));
    if (!sd.signer.content_type || *sd.signer.content_type != kIdTstInfo) {
        return std::unexpected(ts_error("token content is not TSTInfo"));
    }
    if (!sd.content) return std::unexpected(ts_error("token has no TSTInfo content"));
    const auto info = QV_TRY(der::Tlv::only(*sd.content, false));
    QV_TRY(info.expect(0x30, "TSTInfo"));
    const auto f = QV_TRY(info.children());
    TimestampToken out;
    if (f.size() < 2) return std::unexpected(ts_error("TSTInfo has no policy"));
    out.policy = QV_TRY(f[1].oid());
    if (f.size() < 3) return std::unexpected(ts_error("TSTInfo has no message imprint"));
    const auto imprint = QV_TRY(f[2].children());
    if (imprint.empty()) return std::unexpected(ts_error("message imprint has no algorithm"));
    const auto alg = QV_TRY(imprint[0].children());
    if (alg.empty()) return std::unexpected(ts_error("message imprint has no digest algorithm"));
    const auto digest = keys::DigestAlg::from_oid(QV_TRY(alg[0].oid()));
    if (!digest) return std::unexpected(ts_error("unsupported imprint digest algorithm"));
    out.imprint_digest = *digest;
    if (imprint.size() < 2) return std::unexpected(ts_error("message imprint has no digest"));
    out.imprint = copy(QV_TRY(imprint[1].expect(0x04, "message imprint digest")).content);
    if (f.size() < 4) return std::unexpected(ts_error("TSTInfo has no serial number"));
    View serial = f[3].content;
    // A leading zero is sign padding: 00 9C is stored as 9C, while a lone 00 stays.
    if (serial.size() >= 2 && serial[0] == 0) serial = serial.subspan(1);
    out.serial = copy(serial);
    if (f.size() < 5) return std::unexpected(ts_error("TSTInfo has no generation time"));
    out.gen_time = QV_TRY(f[4].time());
    // Accuracy (0x30) and ordering (0x01) are optional and may precede the nonce, so the first
    // INTEGER after the time is taken. An empty or negative one leaves nonce unset, and
    // parse_response then refuses the token if it had asked for one.
    for (std::size_t i = 5; i < f.size(); ++i) {
        if (f[i].tag != 0x02) continue;
        const auto c = f[i].content;
        if (!c.empty() && c.size() <= 9 && c[0] < 0x80) {
            std::uint64_t v = 0;
            for (const auto b : c)
                v = (v << 8) | b;
            out.nonce = v;
        }
        break;
    }
    // The signature reaches the content through the message digest attribute. Without this
    // comparison, a valid signature could be paired with a different TSTInfo.
    const auto content_digest = sd.signer.digest.digest({View(*sd.content)});
    if (!sd.signer.message_digest || *sd.signer.message_digest != content_digest) {
        return std::unexpected(ts_error("token signed message digest does not match TSTInfo"));
    }
    // Success means that the signature fits this certificate. Whether the certificate is trusted
    // or may time-stamp is not decided here.
    const auto* tsa = sd.signer_certificate();
    if (!tsa) return std::unexpected(ts_error("TSA certificate is missing"));
    if (!QV_TRY(sd.verify_signature(*tsa, content_digest))) {
        return std::unexpected(ts_error("TSA signature is invalid"));
    }
    out.token = copy(bytes);
    return out;
}

std::vector<x509::Certificate> token_certs(View token) {
    auto sd = cms::SignedData::parse(token);
    // An unreadable token gives the same empty list as a token without certificates.
    if (!sd) return {};
    return std::move(sd->certificates);
}

std::optional<x509::Certificate> TimestampToken::signer_certificate() const {
    const auto sd = cms::SignedData::parse(token);
    if (!sd) return std::nullopt;
    const auto* cert = sd->signer_certificate();
    if (!cert) return std::nullopt;
    // Returned as a copy, because cert points into sd, which ends with this call.
    return *cert;
}

} // namespace quorvant_sign::timestamp
