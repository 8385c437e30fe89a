// Self-signed certificates of new digital IDs, read by openssl.

#include "quorvant_sign/private_key.hpp"
#include "quorvant_sign/x509.hpp"
#include "quorvant_testkit/tool.hpp"

#include "hex.hpp"
#include "openssl_keys.hpp"

#include <gtest/gtest.h>

namespace self_signed_test {

namespace {

namespace der = quorvant_sign::der;
namespace x509 = quorvant_sign::x509;
using quorvant_sign::keys::PrivateKey;
using sign_test::hex;
using x509::Certificate;

// With the five years used below, validity ends on 6 May 2029 at the same time of day.
const der::Time kStart{2024, 5, 6, 10, 0, 0};

// Returns only what openssl prints. The exit code isn't looked at, so a certificate openssl can't
// read shows up as missing text in the caller's expectations. -noout keeps the PEM itself out of
// the output, which lets a caller compare a single field such as -enddate exactly.
std::string openssl_x509(const Certificate& c, const std::vector<std::string>& what) {
    const auto path = sign_test::temp_file("self.pem", sign_test::bytes_of(x509::to_pem(c)));
    std::vector<std::string> argv = {"openssl", "x509", "-in", path, "-noout"};
    argv.insert(argv.end(), what.begin(), what.end());
    return quorvant_testkit::run_tool(argv).out;
}

TEST(SelfSigned, NewIdsReadByOpenssl) {
    const auto name =
        x509::Name::build("Alice Example", "", "Example AG", "alice@example.ch", "ch");
    struct Row {
        const char* what;
        PrivateKey key;
    };
    std::vector<Row> rows;
    // One elliptic curve key and one RSA key, so both kinds go through the same checks.
    rows.push_back({"P-256", *PrivateKey::generate_p256()});
    rows.push_back({"RSA 3072", *PrivateKey::generate_rsa(3072)});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto cert =
            Certificate::self_signed(name, row.key, kStart, 5, hex("01 02 03 04 05 06 07 08"));
        ASSERT_TRUE(cert.has_value()) << cert.error().message();
        // The encoded version counts from zero: 2 means v3, which openssl prints below as "3
        // (0x2)".
        EXPECT_EQ(cert->version, 2u);
        // Bit 0 is digital signature and bit 1 is non-repudiation: 1 + 2 = 3, the two names
        // openssl lists below.
        EXPECT_EQ(cert->key_usage, std::optional<std::uint16_t>(3));
        // The first identifier is e-mail protection. The second is expected as bare digits in
        // openssl's text below.
        EXPECT_EQ(cert->ext_key_usage, (std::optional<std::vector<std::string>>{
                                           {"1.3.6.1.5.5.7.3.4", "1.2.840.113583.1.1.5"}}));
        EXPECT_FALSE(cert->basic_constraints);
        EXPECT_TRUE(cert->is_self_issued());
        EXPECT_TRUE(cert->is_self_signed());
        EXPECT_FALSE(cert->signing_problem().has_value());
        EXPECT_EQ(cert->subject, name);
        EXPECT_EQ(cert->public_key, row.key.public_key());
        EXPECT_EQ(cert->not_after, (der::Time{2029, 5, 6, 10, 0, 0}));
        // The identifier is recomputed here from the key, so a change in what gets hashed fails
        // even though openssl would still print some identifier.
        EXPECT_EQ(cert->subject_key_id,
                  quorvant_sign::keys::DigestAlg(quorvant_sign::keys::DigestAlg::Sha1)
                      .digest({quorvant_sign::x509::View(row.key.public_key().spki())}));

        const auto text = openssl_x509(*cert, {"-text"});
        EXPECT_NE(text.find("Version: 3 (0x2)"), std::string::npos);
        // The match includes the line break and indent of openssl's listing, which ties "critical"
        // and the two usages to the same extension.
        EXPECT_NE(
            text.find(
                "X509v3 Key Usage: critical\n                Digital Signature, Non Repudiation"),
            std::string::npos)
            << text;
        EXPECT_NE(text.find("E-mail Protection, 1.2.840.113583.1.1.5"), std::string::npos) << text;
        EXPECT_NE(text.find("X509v3 Subject Key Identifier"), std::string::npos);
        EXPECT_NE(text.find("Not After : May  6 10:00:00 2029 GMT"), std::string::npos) << text;
        const auto path =
            sign_test::temp_file("verify.pem", sign_test::bytes_of(x509::to_pem(*cert)));
        // The certificate is both the trust anchor and the one being checked, so OK means its
        // signature verifies with its own key.
        const auto verified =
            quorvant_testkit::run_tool({"openssl", "verify", "-CAfile", path, path});
        EXPECT_EQ(verified.out, path + ": OK\n") << verified.err;
    }
}

TEST(SelfSigned, DatesSerialsAndDigest) {
    const auto key = *PrivateKey::generate_p256();
    const auto name = x509::Name::build("Bob", "", "", "", "");
    // A 29 February becomes the 28th in a year that has none, so that other software reads it.
    const auto leap = Certificate::self_signed(name, key, {2024, 2, 29, 10, 0, 0}, 5, hex("01"));
    ASSERT_TRUE(leap.has_value());
    EXPECT_EQ(leap->not_after, (der::Time{2029, 2, 28, 10, 0, 0}));
    EXPECT_EQ(openssl_x509(*leap, {"-enddate"}), "notAfter=Feb 28 10:00:00 2029 GMT\n");
    // 2028 is a leap year, so the 29th stays.
    const auto to_leap = Certificate::self_signed(name, key, {2024, 2, 29, 10, 0, 0}, 4, hex("01"));
    EXPECT_EQ(to_leap->not_after, (der::Time{2028, 2, 29, 10, 0, 0}));

    // 2046 + 5: UTCTime, then GeneralizedTime.
    const auto late = Certificate::self_signed(name, key, {2046, 1, 2, 3, 4, 5}, 5, hex("01"));
    ASSERT_TRUE(late.has_value());
    EXPECT_EQ(late->not_after.year, 2051u);
    // Reads the encoded dates directly, since the parsed fields don't show which time type was
    // written. The children of a v3 body are version, serial, algorithm, issuer, validity, so
    // validity is index 4.
    const auto tbs = *der::Tlv::only(late->tbs, false)->children();
    const auto validity = *tbs[4].children();
    // 0x17 is UTCTime, whose two-digit year reaches only to 2049; 0x18 is GeneralizedTime with
    // four digits. The start in 2046 takes the first and the end in 2051 the second.
    EXPECT_EQ(validity[0].tag, 0x17);
    EXPECT_EQ(validity[1].tag, 0x18);

    // serial is what the caller passes in; content is what the INTEGER must hold once encoded.
    struct Row {
        const char* what;
        std::vector<std::uint8_t> serial, content;
    };
    // DER integers are signed and as short as possible. 80 has its top bit set and would read as
    // negative, so a 00 goes in front; 00 before 11 adds nothing and is dropped.
    const std::vector<Row> rows = {
        {"high bit set", hex("80 01 02 03 04 05 06 07"), hex("00 80 01 02 03 04 05 06 07")},
        {"a leading zero octet", hex("00 11 02 03 04 05 06 07"), hex("11 02 03 04 05 06 07")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto c = Certificate::self_signed(name, key, kStart, 5, row.serial);
        ASSERT_TRUE(c.has_value());
        EXPECT_EQ(c->serial, row.content);
    }

    // A P-384 key signs with SHA-384.
    const auto& p384 =
        sign_test::openssl_key({"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-384"});
    // from_pkcs8 takes an unencrypted DER key, hence -nocrypt and the conversion from openssl's
    // PEM.
    const auto p8 =
        sign_test::openssl_out({"pkcs8", "-topk8", "-nocrypt", "-in", p384.pem, "-outform", "DER"});
    const auto k384 = PrivateKey::from_pkcs8(p8);
    ASSERT_TRUE(k384.has_value());
    const auto c384 = Certificate::self_signed(name, *k384, kStart, 5, hex("01"));
    ASSERT_TRUE(c384.has_value());
    // The identifier is ECDSA with SHA-384, and it stands alone in its sequence, without a NULL
    // for parameters.
    EXPECT_EQ(c384->signature_algorithm, der::seq({der::oid("1.2.840.10045.4.3.3")}));
    EXPECT_TRUE(c384->is_self_signed());
}

} // namespace

}  // namespace self_signed_test
