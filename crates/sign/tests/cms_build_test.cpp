// Detached signatures as the program writes them, checked by the openssl tool and by our reader.

#include "quorvant_sign/cms.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "hex.hpp"
#include "openssl_keys.hpp"
#include "pki.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace sign_test {

namespace cms_build_test {

namespace {

namespace cms = quorvant_sign::cms;
namespace der = quorvant_sign::der;
namespace x509 = quorvant_sign::x509;
using quorvant_sign::keys::DigestAlg;
using quorvant_testkit::run_tool;
using View = std::span<const std::uint8_t>;

// The path is joined to the corpus directory, so rel must be relative, and the caller checks
// corpus_available() before coming here. The chars of the text become bytes one for one, with no
// conversion of line ends.
Bytes corpus_bytes(const std::string& rel) {
    const auto text = quorvant_testkit::read_file((quorvant_testkit::corpus_dir() / rel).string());
    return {text.begin(), text.end()};
}

// An empty part is found at begin(), so it would count as contained in any non-empty whole. The
// calls below pass complete elements, tag and length included, which keeps a match from being a
// chance run of value bytes.
bool contains(View whole, View part) {
    return std::search(whole.begin(), whole.end(), part.begin(), part.end()) != whole.end();
}

// The SignedData's children, from the ContentInfo bytes.
std::vector<der::Tlv> signed_data_children(const Bytes& ci) {
    // The way down is the ContentInfo SEQUENCE, then outer[1], the [0] wrapper, whose content must
    // be the one SignedData SEQUENCE. Indexes into the result shift with the optional fields: with
    // certificates and no crls, [3] is the certificates and [4] the signerInfos.
    const auto info = der::Tlv::only(ci, false).value();
    const auto outer = info.children().value();
    return der::Tlv::only(outer[1].content, false).value().children().value();
}

// For an RSA, a P-256 and a P-384 signer, one built signature is judged three ways: by openssl
// against the real and a changed file, by its raw DER elements, and by parsing it back. The raw
// checks matter because a builder and a reader that share a mistake would still agree with one
// another.
TEST(CmsBuild, AcceptedByOpensslAndReadBack) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    const auto& p = pki();
    ASSERT_FALSE(p.dir.empty());
    const auto file = corpus_bytes("qpdf/digitally-signed.pdf");
    const auto content_path = temp_file("signed-content.pdf", file);
    // One flipped bit in the middle keeps the length the same, so a failed verification of this
    // copy can come only from the content digest.
    auto changed = file;
    changed[changed.size() / 2] ^= 0x01;
    const auto changed_path = temp_file("signed-content-changed.pdf", changed);
    // The signer is left out of the chain; build adds it in front, which is why three certificates
    // are expected further down.
    const std::vector<x509::Certificate> chain = {p.cert("sub"), p.cert("root")};

    struct Row {
        std::string id;
        DigestAlg digest;
        // The whole AlgorithmIdentifier, with its tag and length, since it is compared with the
        // raw bytes of the element.
        std::string sig_alg_hex;
    };
    const std::vector<Row> rows = {
        {"rsa", DigestAlg::Sha256, "30 0D 06 09 2A 86 48 86 F7 0D 01 01 0B 05 00"},
        {"p256", DigestAlg::Sha256, "30 0A 06 08 2A 86 48 CE 3D 04 03 02"},
        {"p384", DigestAlg::Sha384, "30 0A 06 08 2A 86 48 CE 3D 04 03 03"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const auto key = p.key(row.id);
        const auto signer = p.cert(row.id);
        // build never sees the file, just this digest. It must be made with the same algorithm
        // that is passed as .digest, or openssl would find another value than the one in the
        // messageDigest attribute.
        const auto digest = row.digest.digest({View(file)});
        const auto built = cms::build({.key = key,
                                       .signer = signer,
                                       .chain = chain,
                                       .message_digest = digest,
                                       .digest = row.digest});
        ASSERT_TRUE(built) << built.error().message();
        // The id is part of the name, so the rows do not write over one another's signature.
        const auto sig_path = temp_file("built-" + row.id + ".p7s", *built);

        // The list ends with "-content" on purpose: the path of the content has to be the next
        // argument pushed. That also lets the changed file be swapped in below by replacing
        // args.back().
        const std::vector<std::string> verify = {
            "openssl", "cms",     "-verify",          "-binary", "-inform",   "DER",     "-in",
            sig_path,  "-CAfile", p.path("root.pem"), "-out",    "/dev/null", "-content"};
        auto args = verify;
        args.push_back(content_path);
        const auto ok = run_tool(args);
        EXPECT_EQ(ok.exit_code, 0) << ok.err;
        EXPECT_NE(ok.err.find("Verification successful"), std::string::npos) << ok.err;
        args.back() = changed_path;
        EXPECT_NE(run_tool(args).exit_code, 0);

        // This call prints the structure without verifying it; the text is used just for the
        // presence and order of the attributes.
        const auto print =
            run_tool({"openssl", "cms", "-cmsout", "-print", "-inform", "DER", "-in", sig_path});
        ASSERT_EQ(print.exit_code, 0) << print.err;
        const auto at_type = print.out.find("object: contentType");
        const auto at_digest = print.out.find("object: messageDigest");
        const auto at_cert = print.out.find("signingCertificateV2");
        ASSERT_NE(at_type, std::string::npos);
        ASSERT_NE(at_digest, std::string::npos);
        ASSERT_NE(at_cert, std::string::npos);
        // DER sorts the members of a SET OF by their encoded bytes. The content type attribute
        // starts 30 18 and a SHA-256 message digest attribute 30 2F, so the shorter one comes
        // first.
        EXPECT_LT(at_type, at_digest);
        EXPECT_LT(at_digest, at_cert);
        EXPECT_EQ(print.out.find("signingTime"), std::string::npos);

        // The exact layout of the beginning of the SignedData.
        const auto sd = signed_data_children(*built);
        // Version, digest algorithms, encapsulated content info, certificates and signerInfos;
        // crls would make a sixth element.
        ASSERT_EQ(sd.size(), 5u);
        EXPECT_EQ(Bytes(sd[0].raw.begin(), sd[0].raw.end()), hex("02 01 01"));
        // No parameters are passed, so the digest algorithm is expected without a NULL. The same
        // bytes must turn up in the SignerInfo, at si[2].
        const auto digest_alg = der::algorithm(row.digest.oid());
        EXPECT_EQ(Bytes(sd[1].raw.begin(), sd[1].raw.end()), der::tlv(0x31, digest_alg));
        // The content type stands alone here, with no [0] content after it, and that is what makes
        // the signature detached.
        EXPECT_EQ(Bytes(sd[2].raw.begin(), sd[2].raw.end()),
                  hex("30 0B 06 09 2A 86 48 86 F7 0D 01 07 01"));
        EXPECT_EQ(sd[3].tag, 0xA0);
        const auto infos = sd[4].children().value();
        ASSERT_EQ(infos.size(), 1u);
        const auto si = infos[0].children().value();
        // Version, signer identifier, digest algorithm, signed attributes, signature algorithm and
        // signature. A timestamp token would add a seventh element, tagged [1].
        ASSERT_EQ(si.size(), 6u) << "no unsigned attributes";
        EXPECT_EQ(Bytes(si[0].raw.begin(), si[0].raw.end()), hex("02 01 01"));
        EXPECT_EQ(Bytes(si[2].raw.begin(), si[2].raw.end()), digest_alg);
        EXPECT_EQ(si[3].tag, 0xA0);
        EXPECT_EQ(Bytes(si[4].raw.begin(), si[4].raw.end()), hex(row.sig_alg_hex));

        const auto read = cms::SignedData::parse(*built);
        ASSERT_TRUE(read) << read.error().message();
        EXPECT_TRUE(read->notes.empty());
        EXPECT_EQ(read->content_type, cms::kIdData);
        EXPECT_FALSE(read->content);
        ASSERT_EQ(read->certificates.size(), 3u);
        // The signer comes first, then the chain in the order given.
        EXPECT_EQ(read->certificates[0].der, signer.der);
        EXPECT_EQ(read->certificates[1].der, chain[0].der);
        ASSERT_NE(read->signer_certificate(), nullptr);
        EXPECT_EQ(read->signer_certificate()->der, signer.der);
        EXPECT_EQ(read->signer.message_digest, digest);
        EXPECT_EQ(read->signer.content_type, std::string(cms::kIdData));
        EXPECT_TRUE(read->signer.has_signing_certificate);
        EXPECT_FALSE(read->signer.signing_time);
        EXPECT_FALSE(read->signer.has_timestamp_attribute);
        // The signed bytes are the [0] re-tagged as a SET.
        Bytes retagged(si[3].raw.begin(), si[3].raw.end());
        // Only the tag byte differs between the two forms: 0xA0 in the SignerInfo, 0x31 when
        // signed. The length bytes and the attributes stay as they are.
        retagged[0] = 0x31;
        EXPECT_EQ(read->signer.signed_attributes, retagged);
        // signingCertificateV2 holds the SHA-256 of the certificate whatever the digest.
        const auto cert_hash = DigestAlg(DigestAlg::Sha256).digest({View(signer.der)});
        // The P-384 row is the telling one: its digest is SHA-384, yet the 32-byte SHA-256 hash is
        // looked for.
        EXPECT_TRUE(contains(retagged, der::tlv(0x04, cert_hash)));
        // 0xA4 is the directoryName choice of a GeneralName, wrapped around the complete issuer
        // Name.
        EXPECT_TRUE(contains(retagged, der::tlv(0xA4, signer.issuer.der)));
        quorvant_sign::keys::Notes notes;
        const auto verified = read->verify_signature_noting(signer, digest, notes);
        ASSERT_TRUE(verified) << verified.error().message();
        EXPECT_TRUE(*verified);
        EXPECT_TRUE(notes.empty());
        // The certificate of another signer does not verify it.
        EXPECT_FALSE(read->verify_signature(
                             p.cert("p256") == signer ? p.cert("rsa") : p.cert("p256"), digest)
                         .value_or(true));
    }
}

// The raw elements are compared here, so a certificate that is dropped, repeated or reordered
// shows, as does a serial written with a different number of leading zeros.
TEST(CmsBuild, CertificatesSerialsAndDigests) {
    const auto& p = pki();
    ASSERT_FALSE(p.dir.empty());
    const auto key = p.key("p256");
    const auto signer = p.cert("p256");
    const auto sub = p.cert("sub");
    const auto digest = DigestAlg(DigestAlg::Sha256).digest({View(Bytes{1, 2, 3})});
    // The sub CA numbers from 0x80F1, so its serials are stored with one leading 0x00.
    ASSERT_EQ(signer.serial.size(), 3u);
    // 0x80F1 has its top bit set, so as a DER INTEGER it needs the bytes 00 80 F1; without the
    // zero it would read as negative. The sid check below relies on such a serial.
    ASSERT_EQ(signer.serial[0], 0x00);

    struct Row {
        std::string name;
        std::vector<x509::Certificate> chain;
        // The DER of the certificates expected in the output, in order.
        std::vector<Bytes> carried;
    };
    // The signer is carried once even if the chain names it too, but equal certificates within the
    // chain are not merged: {sub, sub} gives signer, sub, sub.
    const std::vector<Row> rows = {
        {"signer in the chain", {signer, sub}, {signer.der, sub.der}},
        {"equal chain certificates kept", {sub, sub}, {signer.der, sub.der, sub.der}},
        {"no chain", {}, {signer.der}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto built = cms::build(
            {.key = key, .signer = signer, .chain = row.chain, .message_digest = digest});
        ASSERT_TRUE(built);
        const auto sd = signed_data_children(*built);
        std::vector<Bytes> carried;
        const auto certs = sd[3].children().value();
        for (const auto& c : certs)
            carried.emplace_back(c.raw.begin(), c.raw.end());
        EXPECT_EQ(carried, row.carried);
        const auto si = sd[4].children().value()[0].children().value();
        // The sid: the issuer Name as it stands and the serial with exactly one 0x00.
        EXPECT_EQ(Bytes(si[1].raw.begin(), si[1].raw.end()),
                  der::seq({View(signer.issuer.der), View(der::tlv(0x02, signer.serial))}));
        const auto read = cms::SignedData::parse(*built).value();
        EXPECT_EQ(read.signer.sid.serial, signer.serial);
    }

    // Twenty bytes is the right length for SHA-1, so the refusal is about the algorithm and not
    // the size of the digest. Reading old SHA-1 signatures is still possible.
    const auto old = cms::build({.key = key,
                                 .signer = signer,
                                 .chain = {},
                                 .message_digest = Bytes(20, 0),
                                 .digest = DigestAlg::Sha1});
    ASSERT_FALSE(old);
    EXPECT_EQ(old.error().message(), "not supported: SHA-1 for new signatures");

    // An enveloped content is carried as a [0] OCTET STRING and read back.
    const Bytes content = {'h', 'i'};
    // The digest is still the caller's to supply and has to be taken over the same bytes that are
    // passed as .content.
    const auto enveloped =
        cms::build({.key = key,
                    .signer = signer,
                    .chain = {},
                    .message_digest = DigestAlg(DigestAlg::Sha256).digest({View(content)}),
                    .content = View(content)});
    ASSERT_TRUE(enveloped);
    const auto read = cms::SignedData::parse(*enveloped).value();
    EXPECT_EQ(read.content, content);
}

TEST(CmsBuild, AttributeEncoding) {
    // The length 0x18 is 24: 11 bytes for the attribute's OID, 2 for the SET header and 11 for the
    // OID inside it.
    EXPECT_EQ(cms::attribute(cms::kAttrContentType, der::oid(cms::kIdData)),
              hex("30 18 06 09 2A 86 48 86 F7 0D 01 09 03 31 0B 06 09 2A 86 48 86 F7 0D 01 07 01"));
    const auto md = cms::attribute(cms::kAttrMessageDigest, der::tlv(0x04, Bytes(32, 7)));
    // 2 bytes of outer header, 11 of OID, 2 of SET header and 34 of OCTET STRING make 49; the
    // length byte leaves out the outer header, so it is 47, or 0x2F.
    EXPECT_EQ(md.size(), 49u);
    EXPECT_EQ(md[1], 0x2F);
}

// The token is the same in each case, so the refusals come from the shape of the CMS bytes alone.
TEST(CmsBuild, AttachRefusals) {
    const Bytes token = {0x30, 0x00};
    const auto oid = der::oid(cms::kIdSignedData);
    // Wraps the given elements as a SignedData in an otherwise correct ContentInfo, so a row can
    // go wrong at one chosen depth.
    const auto ci = [&](std::vector<Bytes> sd) {
        return der::seq({oid, der::tlv(0xA0, der::seq(sd))});
    };
    // A filler element. The rewriter counts the elements of a SignerInfo without looking at their
    // types, so an INTEGER can stand in any of the places.
    const auto v = der::uint(Bytes{1});
    struct Row {
        std::string name;
        Bytes bytes;
        std::string error;
    };
    // The rows go from the outside in. {v} ends in an INTEGER and so has no signerInfos, an empty
    // SET has no signer, and five elements are one short of a SignerInfo.
    const std::vector<Row> rows = {
        {"one element", der::seq({oid}), "malformed data: CMS: ContentInfo"},
        {"not SignedData", der::seq({der::oid(cms::kIdData), der::tlv(0xA0, der::seq({v}))}),
         "malformed data: CMS: not SignedData"},
        {"content not [0]", der::seq({oid, der::tlv(0xA1, der::seq({v}))}),
         "malformed data: content: expected tag 0xa0, found 0xa1"},
        {"not a SEQUENCE", der::tlv(0x31, Bytes{}),
         "malformed data: ContentInfo: expected tag 0x30, found 0x31"},
        {"no signerInfos", ci({v}), "malformed data: CMS: no signerInfos"},
        {"no signer", ci({v, der::tlv(0x31, Bytes{})}), "malformed data: CMS: no signer"},
        {"short signerInfo", ci({v, der::tlv(0x31, der::seq({v, v, v, v, v}))}),
         "malformed data: CMS: malformed signerInfo"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto got = cms::attach_timestamp_token(row.bytes, token);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().message(), row.error);
    }
    // Six elements are enough; the last SET is the one rewritten.
    const auto ok = cms::attach_timestamp_token(
        ci({v, der::tlv(0x31, Bytes{}), der::tlv(0x31, der::seq({v, v, v, v, v, v}))}), token);
    ASSERT_TRUE(ok) << ok.error().message();
    // The first SET stays empty. In the second, the token attribute follows the six elements under
    // tag [1], and the enclosing lengths grow to match.
    EXPECT_EQ(*ok,
              ci({v, der::tlv(0x31, Bytes{}),
                  der::tlv(0x31, der::seq({v, v, v, v, v, v,
                                           der::tlv(0xA1, cms::attribute(cms::kAttrTimestampToken,
                                                                         token))}))}));
}

} // namespace

}  // namespace cms_build_test

} // namespace sign_test
