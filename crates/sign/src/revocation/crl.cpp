/*
 * Decodes a DER certificate revocation list and answers whether a certificate is on it. parse
 * copies the signed bytes, the signature and the revoked serials out of the input but leaves the
 * signature unchecked. check verifies it later with the issuer's key, so a parsed list proves
 * nothing by itself. A list for another issuer, with a bad signature or outside its time window
 * answers none, not good.
 */
#include "common.hpp"

namespace quorvant_sign::revocation {

using detail::copy;
using detail::error;
using detail::serial_value;

x509::Result<CertificateList> CertificateList::parse(View bytes) {
    if (bytes.empty() || bytes.size() > kMaxEvidence) {
        return std::unexpected(error("CRL is empty or exceeds the 2 MiB limit"));
    }
    const auto top = QV_TRY(der::Tlv::only(bytes, false));
    QV_TRY(top.expect(0x30, "CertificateList"));
    const auto f = QV_TRY(top.children());
    if (f.size() != 3) return std::unexpected(error("CertificateList"));
    CertificateList out;
    out.tbs = copy(f[0].raw);
    out.signature_algorithm = copy(f[1].raw);
    out.signature = copy(QV_TRY(f[2].bits()));

    const auto t = QV_TRY(f[0].children());
    std::size_t at = 0;
    if (t.empty()) return std::unexpected(error("tbsCertList"));
    // The version is optional and shifts what follows. With it, at is 1, the issuer is t[2] and
    // thisUpdate is t[3], so four elements are needed; without it, three are enough.
    if (t[0].tag == 0x02) ++at; // version
    // The inner signature algorithm is skipped; then issuer and thisUpdate.
    if (at + 2 >= t.size()) return std::unexpected(error("tbsCertList"));
    out.issuer = copy(t[at + 1].raw);
    out.this_update = QV_TRY(t[at + 2].time());
    at += 3;
    // nextUpdate is optional, so the tag decides: 0x17 is UTCTime and 0x18 is GeneralizedTime.
    if (at < t.size() && (t[at].tag == 0x17 || t[at].tag == 0x18)) {
        out.next_update = QV_TRY(t[at].time());
        ++at;
    }
    // A CRL that revokes nothing may leave this sequence out. The list's extensions carry another
    // tag, so they are not mistaken for entries.
    if (at < t.size() && t[at].tag == 0x30) {
        // Lists run to tens of thousands of entries: walk them without a vector per entry.
        View rest = t[at].content;
        while (!rest.empty()) {
            const auto [entry, after] = QV_TRY(der::Tlv::read(rest, false, 0));
            rest = after;
            if (entry.content.empty()) return std::unexpected(error("revoked entry"));
            const auto [serial, tail] = QV_TRY(der::Tlv::read(entry.content, false, 0));
            if (tail.empty()) return std::unexpected(error("revoked entry"));
            const auto [when, ignored] = QV_TRY(der::Tlv::read(tail, false, 0));
            (void)ignored; // entry extensions are not read
            const auto date = QV_TRY(when.time());
            out.revoked.push_back({copy(serial_value(serial.content)), date});
        }
    }
    return out;
}

RevocationAnswer CertificateList::check(const x509::Certificate& cert,
                                        const x509::Certificate& issuer_cert,
                                        const der::Time& at) const {
    // Serials are unique per issuer only, so both names must match byte for byte before a serial
    // means anything.
    if (issuer != issuer_cert.subject.der || issuer != cert.issuer.der) {
        return RevocationAnswer::none();
    }
    if (!verify_signature(tbs, signature_algorithm, signature, issuer_cert)) {
        return RevocationAnswer::none();
    }
    if (!detail::within(at, this_update, next_update)) return RevocationAnswer::none();
    const auto serial = serial_value(cert.serial);
    for (const auto& entry : revoked) {
        // serial_value is applied to both sides so that the two serials are compared in the same
        // form.
        if (detail::same_bytes(serial_value(entry.serial), serial)) {
            return RevocationAnswer::revoked(entry.date);
        }
    }
    return RevocationAnswer::good();
}

} // namespace quorvant_sign::revocation
