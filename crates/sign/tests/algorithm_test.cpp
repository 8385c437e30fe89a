/*
 * Checks how signature_algorithm turns a DER AlgorithmIdentifier into a scheme and an optional
 * digest. One test walks a table of fixed OIDs, one varies the PSS parameters, and one compares
 * corpus certificates with the names openssl prints. The first two build their input from the
 * small DER helpers or raw hex and pass it through read. The last needs the corpus and external
 * tools, and is skipped when a tool is missing.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "hex.hpp"
#include "quorvant_sign/keys.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "samples.hpp"

namespace algorithm_test {

namespace {

namespace der = quorvant_sign::der;
using quorvant_sign::SignError;
using quorvant_sign::keys::DigestAlg;
using quorvant_sign::keys::Scheme;
using quorvant_sign::keys::signature_algorithm;
using sign_test::hex;
using D = DigestAlg;
using Bytes = std::vector<std::uint8_t>;
using Answer = quorvant_sign::keys::Result<std::pair<Scheme, std::optional<DigestAlg>>>;

// Errors from the DER reader and from signature_algorithm come back in the same type, so a test
// can compare either kind in one way.
Answer read(const Bytes& alg) {
    const auto t = der::Tlv::only(alg, false);
    if (!t) return std::unexpected(t.error());
    return signature_algorithm(*t);
}

constexpr const char* kPss = "1.2.840.113549.1.1.10";

Bytes hash_id(const char* oid) { return der::algorithm(oid, der::null()); }
// Builds a constructed context-specific tag: n = 2 gives 0xA2. The number must stay below 31,
// since the tag has only five bits for it.
Bytes explicit_field(std::uint8_t n, const Bytes& inner) { return der::tlv(0xA0 | n, inner); }
// MGF1 takes its hash as the algorithm's parameter, so one AlgorithmIdentifier is nested in
// another.
Bytes mgf1(const char* hash_oid) {
    return der::algorithm("1.2.840.113549.1.1.8", hash_id(hash_oid));
}

TEST(SignatureAlgorithm, FixedTable) {
    // Different OIDs may share one answer: 1.2.840.10045.4.3.2 and 0.4.0.127.0.7.1.1.4.1.3 both
    // mean ECDSA with SHA-256.
    const std::pair<const char*, std::pair<Scheme, D>> rows[] = {
        {"1.2.840.113549.1.1.5", {Scheme::pkcs1v15(), D::Sha1}},
        {"1.2.840.113549.1.1.14", {Scheme::pkcs1v15(), D::Sha224}},
        {"1.2.840.113549.1.1.11", {Scheme::pkcs1v15(), D::Sha256}},
        {"1.2.840.113549.1.1.12", {Scheme::pkcs1v15(), D::Sha384}},
        {"1.2.840.113549.1.1.13", {Scheme::pkcs1v15(), D::Sha512}},
        {"1.2.840.113549.1.1.15", {Scheme::pkcs1v15(), D::Sha512_224}},
        {"1.2.840.113549.1.1.16", {Scheme::pkcs1v15(), D::Sha512_256}},
        {"2.16.840.1.101.3.4.3.13", {Scheme::pkcs1v15(), D::Sha3_224}},
        {"2.16.840.1.101.3.4.3.16", {Scheme::pkcs1v15(), D::Sha3_512}},
        {"1.3.36.3.3.1.2", {Scheme::pkcs1v15(), D::Ripemd160}},
        {"1.2.840.10045.4.1", {Scheme::ecdsa(), D::Sha1}},
        {"1.2.840.10045.4.3.2", {Scheme::ecdsa(), D::Sha256}},
        {"1.2.840.10045.4.3.4", {Scheme::ecdsa(), D::Sha512}},
        {"2.16.840.1.101.3.4.3.10", {Scheme::ecdsa(), D::Sha3_256}},
        {"0.4.0.127.0.7.1.1.4.1.3", {Scheme::ecdsa(), D::Sha256}},
        {"0.4.0.127.0.7.1.1.4.1.6", {Scheme::ecdsa(), D::Ripemd160}},
    };
    for (const auto& [oid, want] : rows) {
        SCOPED_TRACE(oid);
        // Encoders differ on whether they write NULL parameters or none, so each OID must give the
        // same answer both ways.
        for (const auto& alg : {der::algorithm(oid, der::null()), der::algorithm(oid)}) {
            const auto r = read(alg);
            // Stops here on an error, because the next lines dereference the result.
            ASSERT_TRUE(r) << r.error().message();
            EXPECT_EQ(r->first, want.first);
            EXPECT_EQ(r->second, want.second);
        }
    }
    // These OIDs name no separate digest, so the digest must come back empty and not as some
    // default.
    const std::pair<const char*, Scheme> keyonly[] = {
        {"1.2.840.113549.1.1.1", Scheme::pkcs1v15()},
        {"1.2.840.10045.2.1", Scheme::ecdsa()},
        {"1.3.101.112", Scheme::ed25519()},
    };
    for (const auto& [oid, scheme] : keyonly) {
        SCOPED_TRACE(oid);
        const auto r = read(der::algorithm(oid));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->first, scheme);
        EXPECT_FALSE(r->second);
    }
    // A well-formed identifier with an unknown OID is reported as unsupported, with the OID in the
    // message. The two inputs after it are malformed instead: a SEQUENCE with nothing in it, and
    // one that starts with a NULL where the OID belongs.
    const auto dsa = read(der::algorithm("1.2.840.10040.4.3"));
    ASSERT_FALSE(dsa);
    EXPECT_EQ(dsa.error(), SignError::unsupported("signature algorithm 1.2.840.10040.4.3"));
    EXPECT_EQ(read(hex("30 00")).error(), SignError::malformed("empty algorithm"));
    EXPECT_EQ(read(hex("30 02 05 00")).error(), SignError::malformed("expected an OID"));
}

TEST(SignatureAlgorithm, PssParameters) {
    // Passing nullopt leaves the parameters out altogether, which is a different encoding from
    // NULL or an empty SEQUENCE.
    const auto pss = [](std::optional<Bytes> params) { return der::algorithm(kPss, params); };
    const auto sha256 = explicit_field(0, hash_id("2.16.840.1.101.3.4.2.1"));
    const auto mgf_sha256 = explicit_field(1, mgf1("2.16.840.1.101.3.4.2.1"));
    // Hex 20 is a salt length of 32 bytes.
    const auto salt32 = explicit_field(2, der::uint(hex("20")));
    // Exactly one of want and error is set in each row. The loop below chooses its branch by want
    // and dereferences error otherwise, so a new row with neither would read an empty optional.
    struct Row {
        const char* what;
        Bytes alg;
        // The scheme holds the salt length and the MGF1 hash, while the D beside it is the message
        // digest. The two hashes are set by separate fields and may differ.
        std::optional<std::pair<Scheme, D>> want;
        std::optional<SignError> error;
    };
    // A field left out falls back to its default: SHA-1 for either hash and 20 for the salt. In
    // "later wins" the second salt field replaces 32 with 64, and since no MGF field is given, the
    // mask hash stays SHA-1 beside a SHA-256 digest. The nine-byte salt is 256 behind leading
    // zeros and is accepted; the ten-byte one is refused for its length although its value is only
    // 32. The negative salt is the single byte 0x80, which reads as -128.
    const Row rows[] = {
        {"defaults", pss(std::nullopt), std::pair{Scheme::pss(20, D::Sha1), D::Sha1}, {}},
        {"null", pss(der::null()), std::pair{Scheme::pss(20, D::Sha1), D::Sha1}, {}},
        {"empty sequence", pss(der::seq(std::vector<Bytes>{})),
         std::pair{Scheme::pss(20, D::Sha1), D::Sha1}, {}},
        {"sha256", pss(der::seq({sha256, mgf_sha256, salt32})),
         std::pair{Scheme::pss(32, D::Sha256), D::Sha256}, {}},
        {"trailer", pss(der::seq({sha256, mgf_sha256, salt32, explicit_field(3, der::uint(hex("02")))})),
         std::pair{Scheme::pss(32, D::Sha256), D::Sha256}, {}},
        {"later wins", pss(der::seq({sha256, salt32, explicit_field(2, der::uint(hex("40")))})),
         std::pair{Scheme::pss(64, D::Sha1), D::Sha256}, {}},
        {"salt of nine bytes", pss(der::seq({explicit_field(2, hex("02 09 00 00 00 00 00 00 00 01 00"))})),
         std::pair{Scheme::pss(256, D::Sha1), D::Sha1}, {}},
        {"mgf1 without hash",
         pss(der::seq({explicit_field(1, der::algorithm("1.2.840.113549.1.1.8"))})), {},
         SignError::malformed("MGF1 hash")},
        {"other mgf", pss(der::seq({explicit_field(1, der::algorithm("1.2.3.4", der::null()))})),
         {}, SignError::unsupported("PSS mask generation function other than MGF1")},
        {"empty mgf", pss(der::seq({explicit_field(1, hex("30 00"))})), {},
         SignError::unsupported("PSS mask generation function other than MGF1")},
        {"negative salt", pss(der::seq({explicit_field(2, hex("02 01 80"))})), {},
         SignError::malformed("expected a small non-negative INTEGER")},
        {"ten byte salt", pss(der::seq({explicit_field(2, hex("02 0A 00 00 00 00 00 00 00 00 00 20"))})),
         {}, SignError::malformed("expected a small non-negative INTEGER")},
        {"two salts in one field",
         pss(der::seq({explicit_field(2, hex("02 01 20 02 01 20"))})), {},
         SignError::malformed("trailing bytes after DER element")},
        {"empty hash", pss(der::seq({explicit_field(0, hex("30 00"))})), {},
         SignError::malformed("PSS hash")},
        {"md5", pss(der::seq({explicit_field(0, hash_id("1.2.840.113549.2.5"))})), {},
         SignError::unsupported("digest 1.2.840.113549.2.5")},
        {"md5 in mgf1", pss(der::seq({explicit_field(1, mgf1("1.2.840.113549.2.5"))})), {},
         SignError::unsupported("digest 1.2.840.113549.2.5")},
    };
    for (const auto& row : rows) {
        // Names the row in any failure message, since all rows share the same assertions.
        SCOPED_TRACE(row.what);
        const auto r = read(row.alg);
        if (row.want) {
            ASSERT_TRUE(r) << r.error().message();
            EXPECT_EQ(r->first, row.want->first);
            EXPECT_EQ(r->second, row.want->second);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), *row.error);
        }
    }
}

// The signature algorithm of every corpus certificate is the one openssl names.
TEST(SignatureAlgorithm, CorpusCertificatesAsOpensslNamesThem) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("openssl") || !quorvant_testkit::tool_exists("pdfsig")) {
        GTEST_SKIP() << "openssl or pdfsig missing";
    }
    // openssl's name rsassaPss does not tell the hash, so this entry expects SHA-256 of every such
    // certificate in the corpus. Its salt length of 32 plays no part, because only the kind of
    // scheme is compared below.
    const std::map<std::string, std::pair<Scheme, std::optional<D>>> names = {
        {"sha1WithRSAEncryption", {Scheme::pkcs1v15(), D::Sha1}},
        {"sha224WithRSAEncryption", {Scheme::pkcs1v15(), D::Sha224}},
        {"sha256WithRSAEncryption", {Scheme::pkcs1v15(), D::Sha256}},
        {"sha384WithRSAEncryption", {Scheme::pkcs1v15(), D::Sha384}},
        {"sha512WithRSAEncryption", {Scheme::pkcs1v15(), D::Sha512}},
        {"ecdsa-with-SHA256", {Scheme::ecdsa(), D::Sha256}},
        {"ecdsa-with-SHA384", {Scheme::ecdsa(), D::Sha384}},
        {"ecdsa-with-SHA512", {Scheme::ecdsa(), D::Sha512}},
        {"rsassaPss", {Scheme::pss(32, D::Sha256), D::Sha256}},
    };
    // Counts the certificates compared, so that the test cannot pass on an empty list.
    std::size_t checked = 0;
    quorvant_testkit::TempDir dir;
    for (const auto& sig : sign_test::corpus_signatures()) {
        for (std::size_t i = 0; i < sig.certificates.size(); ++i) {
            const auto& cert = sig.certificates[i];
            SCOPED_TRACE(sig.name + " certificate " + std::to_string(i));
            // The same file is overwritten for each certificate.
            const auto path = dir.file("c.der");
            quorvant_testkit::write_file(path, std::string(cert.begin(), cert.end()));
            const auto text = quorvant_testkit::run_tool(
                {"openssl", "x509", "-inform", "DER", "-in", path, "-text", "-noout"});
            const std::string key = "Signature Algorithm: ";
            const auto at = text.out.find(key);
            ASSERT_NE(at, std::string::npos) << text.err;
            // The name runs from the end of the key to the end of that line. With the key at 100
            // and the newline at 144, the length is 144 - 100 - 21 = 23, which fits
            // sha256WithRSAEncryption.
            const auto name = text.out.substr(at + key.size(),
                                              text.out.find('\n', at) - at - key.size());
            const auto want = names.find(name);
            // An unknown name fails the test instead of being skipped, so a new kind of
            // certificate in the corpus calls for a new table entry.
            ASSERT_NE(want, names.end()) << "a name the table lacks: " << name;
            // Certificate ::= SEQUENCE { tbsCertificate, signatureAlgorithm, signatureValue }
            const auto parts = *der::Tlv::only(cert, false)->children();
            // Checked before parts[1] is used, which must be the outer signatureAlgorithm.
            ASSERT_EQ(parts.size(), 3u);
            const auto r = signature_algorithm(parts[1]);
            ASSERT_TRUE(r) << r.error().message();
            // Only the kind is compared, because the printed name carries no salt length or MGF1
            // hash.
            EXPECT_EQ(r->first.kind, want->second.first.kind) << name;
            EXPECT_EQ(r->second, want->second.second) << name;
            ++checked;
        }
    }
    EXPECT_GT(checked, 5u);
}

}  // namespace

}  // namespace algorithm_test
