/*
 * Builds a certificate whose issuer and subject are the same name, signed with the key it
 * certifies. The to-be-signed part is assembled first, then signed, then wrapped together with the
 * algorithm and the signature. The finished bytes go through Certificate::parse, so the caller
 * gets an object read from the real encoding, or the parse error.
 */
#include "quorvant_sign/private_key.hpp"
#include "quorvant_sign/x509.hpp"

#include <algorithm>

namespace quorvant_sign::x509 {

namespace {

bool leap(std::uint32_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

std::uint32_t days_in(std::uint32_t year, std::uint32_t month) {
    static constexpr std::uint32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Keeps the index below within 0 to 11 for a month out of range.
    if (month < 1 || month > 12) return 31;
    return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

} // namespace

Result<Certificate> Certificate::self_signed(const Name& name, const keys::PrivateKey& key,
                                             const der::Time& not_before, std::uint32_t years,
                                             View serial) {
    // A P-384 key is paired with SHA-384, and every other kind with SHA-256.
    const keys::DigestAlg alg = key.public_key().kind == keys::PublicKey::Kind::P384
                                    ? keys::DigestAlg::Sha384
                                    : keys::DigestAlg::Sha256;
    const auto algorithm = key.signature_algorithm(alg);
    // The same day of the month in the later year; a 29 February that year has not becomes the
    // 28th, since other software refuses a certificate whose notAfter is no real date.
    der::Time not_after = not_before;
    // The year moves first because days_in needs the later one: 29 February 2024 plus one year
    // gives min(29, 28) = 28, plus four years stays 29.
    not_after.year += years;
    not_after.day = std::min(not_after.day, days_in(not_after.year, not_after.month));

    const auto spki = key.public_key().spki();
    const auto key_id = keys::DigestAlg(keys::DigestAlg::Sha1).digest({View(spki)});
    const Bytes critical = {0x01, 0x01, 0xFF};
    // The 0x06 counts unused low bits, which leaves the top two bits of 0xC0 as the flags.
    const Bytes usage = {0x03, 0x02, 0x06, 0xC0}; // digitalSignature, nonRepudiation
    // Each extension value is wrapped in an OCTET STRING (0x04). The key identifier is itself an
    // OCTET STRING, hence its two layers.
    const auto extensions = der::seq({
        der::seq({der::oid("2.5.29.15"), critical, der::tlv(0x04, usage)}),
        der::seq({der::oid("2.5.29.14"), der::tlv(0x04, der::tlv(0x04, key_id))}),
        der::seq(
            {der::oid("2.5.29.37"), der::tlv(0x04, der::seq({der::oid("1.3.6.1.5.5.7.3.4"),
                                                             der::oid("1.2.840.113583.1.1.5")}))}),
    });
    // The order of fields is fixed by the standard. Version is counted from zero, so 2 means v3,
    // the version that allows extensions.
    const auto tbs = der::seq({
        der::tlv(0xA0, der::uint(Bytes{2})),
        der::uint(serial),
        algorithm,
        name.der,
        der::seq({not_before.encode(), not_after.encode()}),
        name.der,
        spki,
        der::tlv(0xA3, extensions),
    });
    const auto signature = QV_TRY(key.sign(alg, tbs));
    const auto cert = der::seq({tbs, algorithm, der::bit_string(signature)});
    return Certificate::parse(cert);
}

} // namespace quorvant_sign::x509
