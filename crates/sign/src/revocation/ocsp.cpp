/*
 * Decodes an OCSP response and answers from it whether a certificate is revoked. parse unwraps the
 * outer response, the basic response and its signed data, with response_data and single_response
 * filling one OcspResponse; nothing is verified at that stage. check then finds out who signed,
 * verifies the signature over the kept tbs bytes and looks up the entry for the certificate. Where
 * it cannot rely on the response, it answers none.
 */
#include "common.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quorvant_sign::revocation {

using detail::copy;
using detail::error;
using detail::same_bytes;
using detail::serial_value;

namespace {

// Reads the content as a big-endian number. A first byte of 0x80 or more would make the DER value
// negative, so it is refused, as is empty content.
x509::Result<std::uint64_t> enumerated(const der::Tlv& t) {
    const auto c = t.content;
    if (t.tag != 0x0A || c.empty() || c.size() > 9 || c[0] >= 0x80) {
        return std::unexpected(error("responseStatus is not a small ENUMERATED"));
    }
    std::uint64_t v = 0;
    for (const auto b : c)
        v = (v << 8) | b;
    return v;
}

x509::Result<SingleResponse> single_response(const der::Tlv& element) {
    const auto f = QV_TRY(element.children());
    if (f.empty()) return std::unexpected(error("SingleResponse"));
    SingleResponse out;
    // CertID is hash algorithm, issuer name hash, issuer key hash and serial. The algorithm is
    // kept with the hashes so that check can compute the same digests from the actual issuer.
    const auto id = QV_TRY(f[0].children());
    if (id.size() != 4) return std::unexpected(error("CertID"));
    const auto alg = QV_TRY(id[0].children());
    if (alg.empty()) return std::unexpected(error("CertID"));
    const auto hash = keys::DigestAlg::from_oid(QV_TRY(alg[0].oid()));
    if (!hash) return std::unexpected(error("unsupported CertID hash"));
    out.cert_id.hash = *hash;
    out.cert_id.issuer_name_hash = copy(id[1].content);
    out.cert_id.issuer_key_hash = copy(id[2].content);
    out.cert_id.serial = copy(serial_value(id[3].content));
    if (f.size() < 2) return std::unexpected(error("certStatus"));
    // certStatus is a choice told apart by its context tag: 0x80 is good, 0xA1 is revoked with the
    // revocation time first inside, and 0x82 is unknown.
    switch (f[1].tag) {
    case 0x80:
        out.status = SingleResponse::Status::Good;
        break;
    case 0x82:
        out.status = SingleResponse::Status::Unknown;
        break;
    case 0xA1: {
        out.status = SingleResponse::Status::Revoked;
        const auto [when, rest] = QV_TRY(der::Tlv::read(f[1].content, false, 0));
        (void)rest;
        out.revoked_at = QV_TRY(when.time());
        break;
    }
    default:
        return std::unexpected(error("certStatus"));
    }
    if (f.size() < 3) return std::unexpected(error("SingleResponse"));
    out.this_update = QV_TRY(f[2].time());
    // nextUpdate is optional and explicitly tagged [0]. The fourth element can also be the entry's
    // extensions, tagged 0xA1, which are not read.
    if (f.size() >= 4 && f[3].tag == 0xA0) {
        const auto inner = QV_TRY(der::Tlv::only(f[3].content, false));
        out.next_update = QV_TRY(inner.time());
    }
    return out;
}

x509::Result<void> response_data(const der::Tlv& tbs, OcspResponse& out) {
    const auto f = QV_TRY(tbs.children());
    if (f.empty()) return std::unexpected(error("ResponseData"));
    std::size_t at = 0;
    // The version is optional too; without it the responderID comes first.
    if (f[0].tag == 0xA0) ++at;
    if (at >= f.size()) return std::unexpected(error("responderID"));
    const auto& rid = f[at++];
    if (rid.tag == 0xA1) {
        out.responder_kind = OcspResponse::ResponderKind::ByName;
        out.responder = copy(rid.content);
    } else if (rid.tag == 0xA2) {
        const auto inner = QV_TRY(der::Tlv::only(rid.content, false));
        QV_TRY(inner.expect(0x04, "byKey responderID"));
        out.responder_kind = OcspResponse::ResponderKind::ByKey;
        out.responder = copy(inner.content);
    } else {
        return std::unexpected(error("responderID"));
    }
    if (at >= f.size()) return std::unexpected(error("ResponseData"));
    QV_TRY(f[at++].time()); // producedAt, not kept
    if (at >= f.size()) return std::unexpected(error("ResponseData"));
    // One unreadable entry fails the whole response, even if it is about a different certificate.
    for (const auto& r : QV_TRY(f[at].children()))
        out.responses.push_back(QV_TRY(single_response(r)));
    return {};
}

// Whether `cert` is the one the responderID names.
bool names(const OcspResponse& r, const x509::Certificate& cert) {
    // For ByName the whole encoded name was kept, so this compares DER bytes, not displayed text.
    if (r.responder_kind == OcspResponse::ResponderKind::ByName)
        return r.responder == cert.subject.der;
    // A byKey responderID is defined as the SHA-1 of the responder's public key bits, whatever
    // hash the CertIDs use.
    const auto hash =
        keys::DigestAlg(keys::DigestAlg::Sha1).digest({View(cert.public_key.key_bits())});
    return hash == r.responder;
}

} // namespace

x509::Result<OcspResponse> OcspResponse::parse(View bytes) {
    if (bytes.empty() || bytes.size() > kMaxEvidence) {
        return std::unexpected(error("OCSP response is empty or exceeds the 2 MiB limit"));
    }
    const auto top = QV_TRY(der::Tlv::only(bytes, false));
    QV_TRY(top.expect(0x30, "OCSPResponse"));
    const auto f = QV_TRY(top.children());
    if (f.empty()) return std::unexpected(error("missing responseStatus"));
    const auto status = QV_TRY(enumerated(f[0]));
    // Status 0 means successful. Other values come without responseBytes, so the number is
    // reported before those are asked for.
    if (status != 0) {
        return std::unexpected(
            error(fmt::format("responder reported an error (status {})", status)));
    }
    if (f.size() < 2) return std::unexpected(error("successful response has no responseBytes"));
    QV_TRY(f[1].expect(0xA0, "responseBytes"));
    const auto rb = QV_TRY(der::Tlv::only(f[1].content, false));
    const auto rbf = QV_TRY(rb.children());
    if (rb.tag != 0x30 || rbf.size() != 2) return std::unexpected(error("responseBytes"));
    if (QV_TRY(rbf[0].oid()) != kIdOcspBasic)
        return std::unexpected(error("unsupported response type"));
    // The basic response is DER inside an OCTET STRING. The elements read below are views into
    // octets, so whatever out keeps is copied.
    const auto octets = QV_TRY(rbf[1].join("response"));
    const auto basic = QV_TRY(der::Tlv::only(octets.bytes(), false));
    QV_TRY(basic.expect(0x30, "BasicOCSPResponse"));
    const auto b = QV_TRY(basic.children());
    if (b.size() < 3) return std::unexpected(error("BasicOCSPResponse"));
    OcspResponse out;
    out.tbs = copy(b[0].raw);
    out.signature_algorithm = copy(b[1].raw);
    const auto signature = QV_TRY(b[2].expect(0x03, "signature"));
    out.signature = copy(QV_TRY(signature.bits()));
    // Certificates are optional and follow the signature under tag [0]. Unreadable ones are
    // skipped instead of failing the parse, because a response signed by the issuer itself needs
    // none. The first one that parses is kept.
    for (std::size_t i = 3; i < b.size(); ++i) {
        if (b[i].tag != 0xA0 || out.certificate) continue;
        const auto seq = der::Tlv::only(b[i].content, false);
        if (!seq) continue;
        const auto certs = seq->children();
        if (!certs) continue;
        for (const auto& c : *certs) {
            if (c.tag != 0x30) continue;
            if (auto cert = x509::Certificate::parse(c.raw)) {
                out.certificate = std::move(*cert);
                break;
            }
        }
    }
    QV_TRY(response_data(b[0], out));
    return out;
}

RevocationAnswer OcspResponse::check(const x509::Certificate& cert, const x509::Certificate& issuer,
                                     const der::Time& at) const {
    const x509::Certificate* signer = nullptr;
    // Either the issuer answered itself or it delegated the job. A delegate's certificate must fit
    // the responderID, be issued and signed by this issuer and list the OCSP signing purpose.
    // Without that last condition, an ordinary certificate from the same issuer could vouch for
    // others.
    if (names(*this, issuer)) {
        signer = &issuer;
    } else if (certificate && names(*this, *certificate) &&
               certificate->issuer.der == issuer.subject.der && certificate->signed_by(issuer) &&
               certificate->ext_key_usage &&
               std::find(certificate->ext_key_usage->begin(), certificate->ext_key_usage->end(),
                         kIdKpOcspSigning) != certificate->ext_key_usage->end()) {
        signer = &*certificate;
    }
    if (!signer) return RevocationAnswer::none();
    if (!verify_signature(tbs, signature_algorithm, signature, *signer)) {
        return RevocationAnswer::none();
    }
    const auto key_bits = issuer.public_key.key_bits();
    for (const auto& r : responses) {
        const auto& id = r.cert_id;
        // Name hash, key hash and serial must all match. The digests are computed with the entry's
        // own algorithm, so entries in one response may use different hashes.
        if (id.issuer_name_hash != id.hash.digest({View(cert.issuer.der)})) continue;
        if (id.issuer_key_hash != id.hash.digest({View(key_bits)})) continue;
        if (!same_bytes(serial_value(id.serial), serial_value(cert.serial))) continue;
        // The first matching entry decides. If it is outside its time window the answer is none,
        // and later entries are not tried.
        if (!detail::within(at, r.this_update, r.next_update)) return RevocationAnswer::none();
        switch (r.status) {
        case SingleResponse::Status::Good:
            return RevocationAnswer::good();
        case SingleResponse::Status::Revoked:
            return RevocationAnswer::revoked(r.revoked_at);
        // Unknown says nothing for or against the certificate, so it counts as no evidence.
        case SingleResponse::Status::Unknown:
            return RevocationAnswer::none();
        }
    }
    return RevocationAnswer::none();
}

} // namespace quorvant_sign::revocation
