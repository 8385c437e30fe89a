/*
 * Reads a CMS signature into a SignedData and checks its first signer against a certificate.
 * SignedData::parse unwraps the structure, collects certificates and passes the first SignerInfo
 * to parse_signer, which fills in the signer identifier, algorithms, signed attributes, signature
 * and timestamp token. signer_certificate then matches that identifier to a carried certificate,
 * and the verify methods use the certificate's key on the stored signature. Parsing copies the
 * octets it keeps, and oddities that don't stop it are recorded as notes.
 */
#include "quorvant_sign/cms.hpp"

#include "cms/cms_error.hpp"

#include <algorithm>

namespace quorvant_sign::cms {

namespace {

using errors::cms_error;

Bytes copy(View v) {
    return {v.begin(), v.end()};
}

// Removes at most one leading zero, the octet that keeps a DER INTEGER positive, so 00 8F and 8F
// compare as equal. A lone 00 stays, which keeps serial zero from becoming empty.
View drop_sign_byte(View v) {
    return v.size() >= 2 && v[0] == 0 ? v.subspan(1) : v;
}

void note_once(keys::Notes& notes, std::string_view note) {
    if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(note);
}

// The signed attributes as the SET that was signed. An indefinite-length [0] is re-encoded
// with a definite length around its content, which stays as it is.
Bytes signed_set(const der::Tlv& attrs) {
    // A length octet of 0x80 marks the indefinite form. Its content excludes the end-of-contents
    // octets, so wrapping the content again gives a definite-length SET.
    if (attrs.raw.size() >= 2 && attrs.raw[1] == 0x80) return der::tlv(0x31, attrs.content);
    Bytes out = copy(attrs.raw);
    // The signature covers the attributes under the SET tag 0x31, not under the [0] they are
    // carried with. Only this octet changes; re-encoding the rest could change the hash.
    out[0] = 0x31;
    return out;
}

x509::Result<void> read_signed_attributes(const der::Tlv& attrs, SignerInfo& si) {
    si.signed_attributes = signed_set(attrs);
    bool seen_type = false, seen_digest = false;
    for (const auto& attr : QV_TRY(attrs.children())) {
        const auto parts = QV_TRY(attr.children());
        if (parts.empty()) continue;
        const auto oid = parts[0].oid();
        if (!oid) continue;
        std::vector<der::Tlv> values;
        if (parts.size() >= 2) {
            // Values that can't be read leave the vector empty. That fails the one-value check for
            // content type and message digest, but is tolerated for the other attributes.
            if (auto v = parts[1].children()) values = std::move(*v);
        }
        if (*oid == kAttrContentType || *oid == kAttrMessageDigest) {
            const bool is_type = *oid == kAttrContentType;
            bool& seen = is_type ? seen_type : seen_digest;
            // A repeated attribute is refused rather than letting the last one win, so there is no
            // doubt about which content type or digest was signed.
            if (seen || values.size() != 1) {
                return std::unexpected(
                    cms_error(std::string("the signed attributes must hold one ") +
                              (is_type ? "content type" : "message digest") + " with one value"));
            }
            seen = true;
            if (is_type)
                si.content_type = QV_TRY(values[0].oid());
            else
                si.message_digest = copy(values[0].content);
        } else if (*oid == kAttrSigningCertificate || *oid == kAttrSigningCertificateV2) {
            si.has_signing_certificate = true;
        } else if (*oid == kAttrSigningTime && !values.empty()) {
            const auto t = values[0].time();
            // An unreadable signing time is dropped without failing the signer.
            si.signing_time = t ? std::optional<der::Time>(*t) : std::nullopt;
        }
    }
    return {};
}

} // namespace

bool same_serial(View a, View b) {
    const auto x = drop_sign_byte(a), y = drop_sign_byte(b);
    return std::equal(x.begin(), x.end(), y.begin(), y.end());
}

// Looks for the timestamp token among the fields after the signature. The flag and the token are
// separate so that an attribute present without a readable value, {true, nullopt}, differs from no
// attribute at all, {false, nullopt}.
x509::Result<std::pair<bool, std::optional<Bytes>>>
parse_timestamp_token(std::span<const der::Tlv> rest) {
    std::pair<bool, std::optional<Bytes>> out{false, std::nullopt};
    for (const auto& element : rest) {
        if (element.tag != 0xA1) continue;
        for (const auto& attr : QV_TRY(element.children())) {
            const auto parts = QV_TRY(attr.children());
            if (parts.empty()) continue;
            const auto oid = parts[0].oid();
            if (!oid || *oid != kAttrTimestampToken) continue;
            out.first = true;
            // With several token attributes the last one decides. Clearing first means that a
            // later one with no value doesn't keep the token of an earlier one.
            out.second.reset();
            if (parts.size() < 2) continue;
            const auto values = parts[1].children();
            // The raw element is kept, header included, because the token is a complete structure
            // to be parsed on its own.
            if (values && !values->empty()) out.second = copy((*values)[0].raw);
        }
    }
    return out;
}

// Fields are taken by position, starting from the sid at index 1. Each index is checked before
// use, so a short SignerInfo gives an error naming the first field it lacks.
x509::Result<SignerInfo> parse_signer(const der::Tlv& element) {
    SignerInfo si;
    const auto fields = QV_TRY(element.children());
    if (fields.size() < 2) return std::unexpected(cms_error("sid"));
    const auto& sid = fields[1];
    if (sid.tag == 0x30) {
        const auto parts = QV_TRY(sid.children());
        if (parts.size() != 2) return std::unexpected(cms_error("issuerAndSerialNumber"));
        si.sid.kind = SignerId::Kind::IssuerAndSerial;
        si.sid.issuer = copy(parts[0].raw);
        // The serial is kept as INTEGER content, sign octet included; the comparisons deal with
        // that octet later.
        si.sid.serial = copy(parts[1].content);
    } else {
        si.sid.kind = SignerId::Kind::SubjectKeyId;
        // The key identifier is implicitly tagged, so the content is the identifier itself with no
        // inner OCTET STRING header.
        si.sid.key_id = copy(sid.content);
    }
    if (fields.size() < 3) return std::unexpected(cms_error("digestAlgorithm"));
    const auto alg = QV_TRY(fields[2].children());
    if (alg.empty()) return std::unexpected(cms_error("digestAlgorithm"));
    const auto digest_oid = QV_TRY(alg[0].oid());
    const auto digest = keys::DigestAlg::from_oid(digest_oid);
    if (!digest) return std::unexpected(SignError::unsupported("digest " + digest_oid));
    si.digest = *digest;

    // From here the positions depend on the optional signed attributes: the signature algorithm is
    // at index 4 with them and at index 3 without.
    std::size_t at = 3;
    if (at < fields.size() && fields[at].tag == 0xA0) {
        QV_TRY(read_signed_attributes(fields[at], si));
        ++at;
    }
    if (at >= fields.size()) return std::unexpected(cms_error("signatureAlgorithm"));
    const auto [scheme, scheme_digest] = QV_TRY(keys::signature_algorithm(fields[at]));
    si.scheme = scheme;
    si.scheme_digest = scheme_digest;
    ++at;
    if (at >= fields.size()) return std::unexpected(cms_error("signature"));
    const auto sig = QV_TRY(fields[at].join("signature"));
    si.signature = copy(sig.bytes());
    ++at;
    // The checks above leave `at` no greater than fields.size(), so the subspan is valid; when the
    // signature is the last field it is empty and yields {false, nullopt}.
    const auto [has, token] =
        QV_TRY(parse_timestamp_token(std::span<const der::Tlv>(fields).subspan(at)));
    si.has_timestamp_attribute = has;
    si.timestamp_token = token;
    return si;
}

x509::Result<SignedData> SignedData::parse(View bytes) {
    SignedData out;
    const auto [info, ignored] = QV_TRY(der::Tlv::read(bytes, true, 0));
    (void)ignored; // a signature's /Contents is padded with zeros
    if (info.raw.size() > 1 && info.raw[1] == 0x80) out.notes.push_back(kNoteBer);
    QV_TRY(info.expect(0x30, "ContentInfo"));
    const auto outer = QV_TRY(info.children());
    if (outer.size() != 2) return std::unexpected(cms_error("ContentInfo"));
    const auto type = outer[0].oid();
    if (!type || *type != kIdSignedData) return std::unexpected(cms_error("not SignedData"));
    QV_TRY(outer[1].expect(0xA0, "content"));
    const auto sd = QV_TRY(der::Tlv::only(outer[1].content, true));
    const auto parts = QV_TRY(sd.children());
    if (parts.size() < 3) return std::unexpected(cms_error("encapContentInfo"));
    const auto encap = QV_TRY(parts[2].children());
    if (encap.empty()) return std::unexpected(cms_error("eContentType"));
    out.content_type = QV_TRY(encap[0].oid());
    // A detached signature has no [0] here, and out.content then keeps its initial state.
    if (encap.size() >= 2 && encap[1].tag == 0xA0) {
        const auto inner = QV_TRY(der::Tlv::only(encap[1].content, true));
        const auto octets = QV_TRY(inner.join("eContent"));
        // join accepts 0x04 and the constructed 0x24, so another tag at this point means that the
        // content came in segments.
        if (inner.tag != 0x04) out.notes.push_back(kNoteSegmented);
        out.content = copy(octets.bytes());
    }
    // Points into `parts`, which must stay alive and unchanged while this pointer is used. The
    // optional fields before signerInfos shift its position, so it is found by its SET tag.
    const der::Tlv* infos = nullptr;
    for (std::size_t i = 3; i < parts.size(); ++i) {
        if (parts[i].tag == 0x31) {
            infos = &parts[i];
        } else if (parts[i].tag == 0xA0) {
            auto certs = carried_certificates(parts[i]);
            for (auto& c : certs)
                out.certificates.push_back(std::move(c));
        }
    }
    if (!infos) return std::unexpected(cms_error("no signerInfos"));
    if (infos->content.empty()) return std::unexpected(cms_error("no signer"));
    // Only the first signer is read; further ones are ignored.
    const auto [first, after] = QV_TRY(der::Tlv::read(infos->content, true, 0));
    (void)after;
    out.signer = QV_TRY(parse_signer(first));
    // Ties the type the signer vouched for to the type actually carried. Without signed attributes
    // there is nothing to compare.
    if (out.signer.content_type && *out.signer.content_type != out.content_type) {
        return std::unexpected(
            cms_error("the signed content type is not the encapsulated content type"));
    }
    return out;
}

// Gives the first carried certificate that matches the sid, or null. The pointer refers into
// `certificates`, so it lasts only as long as that vector is left unchanged.
const x509::Certificate* SignedData::signer_certificate() const {
    const auto& sid = signer.sid;
    for (const auto& cert : certificates) {
        if (sid.kind == SignerId::Kind::SubjectKeyId) {
            if (cert.subject_key_id && *cert.subject_key_id == sid.key_id) return &cert;
            continue;
        }
        if (cert.issuer.der != sid.issuer) continue;
        const View c = drop_sign_byte(cert.serial);
        View s = sid.serial;
        // Aligns the sign octet with the certificate's side, from which it is already gone: with c
        // = 8F, an s of 00 8F is cut to 8F, while an s of 8F stays.
        if (s.size() == c.size() + 1 && s[0] == 0) s = s.subspan(1);
        if (std::equal(c.begin(), c.end(), s.begin(), s.end())) return &cert;
    }
    return nullptr;
}

// Returns false when no candidate digest fits, and an error when the check can't be carried out.
// With signed attributes the signature is over them, so the digest argument goes unused; a caller
// must compare it with message_digest itself.
x509::Result<bool> SignedData::verify_signature_noting(const x509::Certificate& cert, View digest,
                                                       keys::Notes& out) const {
    const auto& key = cert.public_key;
    if (signer.scheme.kind == keys::Scheme::Kind::Ed25519) {
        // Ed25519 takes the message, not a hash of it. Without signed attributes only the
        // content's digest is at hand, so there is no message to pass.
        if (!signer.signed_attributes) {
            return std::unexpected(
                SignError::unsupported("Ed25519 signature without signed attributes"));
        }
        return key.verify_message(signer.scheme, *signer.signed_attributes, signer.signature);
    }
    // The digest named by the signature algorithm is tried first, then the signer's
    // digestAlgorithm if it differs. SHA-256 in the first and SHA-1 in the second give two
    // attempts; equal values give one.
    std::vector<keys::DigestAlg> candidates = {signer.scheme_digest.value_or(signer.digest)};
    if (candidates[0] != signer.digest) candidates.push_back(signer.digest);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto alg = candidates[i];
        Bytes hashed;
        View checked = digest;
        if (signer.signed_attributes) {
            hashed = alg.digest({View(*signer.signed_attributes)});
            checked = hashed;
        }
        // Notes are gathered per attempt, so a failed candidate leaves none in `out`.
        keys::Notes attempt;
        if (!QV_TRY(key.verify_noting(signer.scheme, alg, checked, signer.signature, attempt))) {
            continue;
        }
        out.insert(out.end(), attempt.begin(), attempt.end());
        // Both digests count here, since the signer's own one may be old even when another made
        // the signature match.
        for (const auto used : {signer.digest, alg}) {
            if (used == keys::DigestAlg::Sha1) note_once(out, kNoteSha1);
            if (used == keys::DigestAlg::Ripemd160) note_once(out, kNoteRipemd);
        }
        if (i > 0) out.push_back(kNoteMismatch);
        return true;
    }
    return false;
}

x509::Result<bool> SignedData::verify_signature(const x509::Certificate& cert, View digest) const {
    keys::Notes dropped;
    return verify_signature_noting(cert, digest, dropped);
}

} // namespace quorvant_sign::cms
