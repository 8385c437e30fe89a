/*
 * Encodes a CMS SignedData with one signer, and puts a time-stamp token into an encoding that is
 * already finished. Building runs from the inside out: the signed attributes are encoded first,
 * the key signs them, and the signer's record and outer wrappers go around the result. The token
 * step comes after that, since it takes the finished bytes apart and wraps them again around
 * copied elements. The functions share no state, and failures come back as results.
 */
#include "quorvant_sign/cms.hpp"

#include "cms/cms_error.hpp"

namespace quorvant_sign::cms {

namespace {

using errors::cms_error;

// An AlgorithmIdentifier of a digest without any parameters field.
Bytes digest_algorithm(keys::DigestAlg alg) {
    return der::algorithm(alg.oid());
}

} // namespace

// `value` must already be a complete DER element: it goes unchanged into the SET as its only
// member.
Bytes attribute(std::string_view oid, View value) {
    return der::seq({der::oid(oid), der::tlv(0x31, value)});
}

x509::Result<Bytes> build(const BuildInput& in) {
    const auto& cert = in.signer;
    const auto serial = der::uint(cert.serial);
    const auto cert_hash = keys::DigestAlg(keys::DigestAlg::Sha256).digest({View(cert.der)});
    // ESSCertIDv2 without hashAlgorithm: its default is SHA-256.
    const auto issuer_serial = der::seq({der::seq({der::tlv(0xA4, cert.issuer.der)}), serial});
    const auto ess_cert_id = der::seq({der::tlv(0x04, cert_hash), issuer_serial});
    const auto signing_certificate = der::seq({der::seq({ess_cert_id})});

    // One DER SET OF, sorted by encoding; these exact bytes are what the key signs.
    const auto signed_attrs = der::set_of({
        attribute(kAttrContentType, der::oid(in.content_type)),
        attribute(kAttrMessageDigest, der::tlv(0x04, in.message_digest)),
        attribute(kAttrSigningCertificateV2, signing_certificate),
    });
    // `sign` hashes the message itself, so it gets the whole encoded SET and not a digest of it.
    auto signature = QV_TRY(in.key.sign(in.digest, signed_attrs));
    auto implicit_attrs = signed_attrs;
    // SignerInfo carries these attributes under the implicit tag [0], while the signature covers
    // them as a SET. Only the first byte differs, 0x31 becoming 0xA0; length and content must stay
    // as signed.
    implicit_attrs[0] = 0xA0;

    const auto signer_info = der::seq({
        der::uint(Bytes{1}),
        der::seq({View(cert.issuer.der), View(serial)}),
        digest_algorithm(in.digest),
        implicit_attrs,
        in.key.signature_algorithm(in.digest),
        der::tlv(0x04, signature),
    });

    // The signer's certificate goes first, and a copy of it in the chain is skipped, so a chain
    // that starts with the signer does not carry it twice.
    Bytes certs = cert.der;
    for (const auto& c : in.chain) {
        if (c.der == cert.der) continue;
        certs.insert(certs.end(), c.der.begin(), c.der.end());
    }
    std::vector<Bytes> encap = {der::oid(in.content_type)};
    // Without content the eContent element is left out, which makes the signature detached.
    if (in.content) encap.push_back(der::tlv(0xA0, der::tlv(0x04, *in.content)));

    const auto signed_data = der::seq({
        der::uint(Bytes{1}),
        der::tlv(0x31, digest_algorithm(in.digest)),
        der::seq(encap),
        der::tlv(0xA0, certs),
        der::tlv(0x31, signer_info),
    });
    return der::seq({der::oid(kIdSignedData), der::tlv(0xA0, signed_data)});
}

x509::Result<Bytes> attach_timestamp_token(View cms, View token) {
    const auto info = QV_TRY(der::Tlv::only(cms, false));
    QV_TRY(info.expect(0x30, "ContentInfo"));
    const auto outer = QV_TRY(info.children());
    if (outer.size() != 2) return std::unexpected(cms_error("ContentInfo"));
    const auto type = outer[0].oid();
    if (!type || *type != kIdSignedData) return std::unexpected(cms_error("not SignedData"));
    QV_TRY(outer[1].expect(0xA0, "content"));
    const auto sd = QV_TRY(der::Tlv::only(outer[1].content, false));
    const auto parts = QV_TRY(sd.children());
    std::optional<std::size_t> infos_at;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The digest algorithms are a SET too, so the last match counts: in what `build` writes,
        // parts 1 and 4 have tag 0x31, and 4 is kept.
        if (parts[i].tag == 0x31) infos_at = i;
    }
    if (!infos_at) return std::unexpected(cms_error("no signerInfos"));
    const auto infos = QV_TRY(parts[*infos_at].children());
    if (infos.empty()) return std::unexpected(cms_error("no signer"));
    const auto fields = QV_TRY(infos[0].children());
    if (fields.size() < 6) return std::unexpected(cms_error("malformed signerInfo"));

    const auto unsigned_attrs = der::tlv(0xA1, attribute(kAttrTimestampToken, token));
    std::vector<Bytes> new_fields;
    // Fields are copied as raw bytes, since encoding the signed attributes anew could change what
    // the signature covers.
    for (const auto& f : fields)
        new_fields.emplace_back(f.raw.begin(), f.raw.end());
    new_fields.push_back(unsigned_attrs);
    const auto new_infos = der::tlv(0x31, der::seq(new_fields));

    std::vector<Bytes> new_parts;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i == *infos_at)
            new_parts.push_back(new_infos);
        else
            new_parts.emplace_back(parts[i].raw.begin(), parts[i].raw.end());
    }
    // The outer wrappers are encoded again because their lengths grow with the token.
    return der::seq({der::oid(kIdSignedData), der::tlv(0xA0, der::seq(new_parts))});
}

} // namespace quorvant_sign::cms
