// Reading and verifying CMS signatures: what the openssl tool writes, what signed corpus files
// carry, and hand-built SignedData whose bytes are the point.

#include "quorvant_sign/cms.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "hex.hpp"
#include "openssl_keys.hpp"
#include "pki.hpp"
#include "samples.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace sign_test {

namespace cms_read_test {

namespace {

namespace cms = quorvant_sign::cms;
namespace der = quorvant_sign::der;
namespace keys = quorvant_sign::keys;
namespace x509 = quorvant_sign::x509;
using keys::DigestAlg;
using quorvant_testkit::run_tool;
using View = std::span<const std::uint8_t>;

// Chars are copied as they are, so this serves for whole PDF files as well as for short ASCII
// strings.
Bytes to_bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// openssl signs the same PDF with different options, and the reader has to recover what those
// options chose, verify the signature and report just the notes expected for that form.
TEST(CmsRead, SignaturesWrittenByOpenssl) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    const auto& p = pki();
    ASSERT_FALSE(p.dir.empty());
    const auto content_path = (quorvant_testkit::corpus_dir() / "qpdf/20-pages.pdf").string();
    const auto content = to_bytes(quorvant_testkit::read_file(content_path));

    struct Row {
        std::string name;
        std::string id;
        std::vector<std::string> args;
        // The digest the SignerInfo should name; it is also the one used to hash the content for
        // the comparison.
        DigestAlg digest;
        // Notes from parsing come first, then those from verifying, in this order.
        keys::Notes notes;
        // The three flags describe what the reader should find and have no effect on the openssl
        // command; they must be kept in step with args.
        bool attrs = true;
        bool attached = false;
        bool key_id = false;
    };
    // "-stream" makes openssl write indefinite lengths and cut the content into segments, hence
    // two notes. The "-nodetach" rows differ from the others in carrying the PDF itself.
    const std::vector<Row> rows = {
        {"signed attributes", "p256", {}, DigestAlg::Sha256, {}},
        {"no signed attributes", "rsa", {"-noattr"}, DigestAlg::Sha256, {}, false},
        {"attached", "p384", {"-nodetach", "-md", "sha384"}, DigestAlg::Sha384, {}, true, true},
        {"streamed BER",
         "p256",
         {"-nodetach", "-stream"},
         DigestAlg::Sha256,
         {cms::kNoteBer, cms::kNoteSegmented},
         true,
         true},
        {"SHA-1", "rsa", {"-md", "sha1"}, DigestAlg::Sha1, {cms::kNoteSha1}},
        {"SHA-512", "p384", {"-md", "sha512"}, DigestAlg::Sha512, {}},
        {"key identifier", "p256", {"-keyid"}, DigestAlg::Sha256, {}, true, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = {"cms",
                                         "-sign",
                                         "-binary",
                                         "-in",
                                         content_path,
                                         "-signer",
                                         p.path(row.id + ".pem"),
                                         "-inkey",
                                         p.path(row.id + ".key"),
                                         "-certfile",
                                         p.path("chain.pem"),
                                         "-outform",
                                         "DER"};
        // The row's options go after the common ones, which are the same for the detached and the
        // attached forms.
        args.insert(args.end(), row.args.begin(), row.args.end());
        const auto sig = openssl_out(args);
        ASSERT_FALSE(sig.empty());
        const auto read = cms::SignedData::parse(sig);
        ASSERT_TRUE(read) << read.error().message();
        const auto signer = p.cert(row.id);
        // The signer, which openssl includes by itself, and two more from chain.pem.
        EXPECT_EQ(read->certificates.size(), 3u);
        ASSERT_NE(read->signer_certificate(), nullptr);
        EXPECT_EQ(read->signer_certificate()->der, signer.der);
        // With "-keyid" the signer is named by its key identifier instead of by issuer and serial,
        // so the lookup just above takes another path for that row.
        EXPECT_EQ(read->signer.sid.kind, row.key_id ? cms::SignerId::Kind::SubjectKeyId
                                                    : cms::SignerId::Kind::IssuerAndSerial);
        EXPECT_EQ(read->signer.digest, row.digest);
        EXPECT_EQ(read->signer.signed_attributes.has_value(), row.attrs);
        EXPECT_EQ(read->content.has_value(), row.attached);
        if (row.attached) {
            // The comparison sits inside EXPECT_TRUE, so a mismatch does not print two complete
            // PDFs.
            EXPECT_TRUE(read->content == content);
        }
        // Taken from the file on disk and not from read->content, so it works for detached
        // signatures too.
        const auto digest = row.digest.digest({View(content)});
        if (row.attrs) {
            EXPECT_EQ(read->signer.message_digest, digest);
            EXPECT_TRUE(read->signer.signing_time); // openssl writes one
        }
        keys::Notes notes;
        const auto ok = read->verify_signature_noting(signer, digest, notes);
        ASSERT_TRUE(ok) << ok.error().message();
        EXPECT_TRUE(*ok);
        EXPECT_EQ(read->notes.size() + notes.size(), row.notes.size());
        // The two lists are kept apart by the API and joined here in the order of the calls.
        keys::Notes all = read->notes;
        all.insert(all.end(), notes.begin(), notes.end());
        EXPECT_EQ(all, row.notes);
        if (!row.attrs) {
            // Without signed attributes the caller's digest is what was signed.
            auto wrong = digest;
            // With signed attributes this change would go unnoticed by verify_signature, because
            // the signature then covers the attributes; without them it has to give false, and
            // value_or(true) makes an error fail as well.
            wrong[0] ^= 1;
            EXPECT_FALSE(read->verify_signature(signer, wrong).value_or(true));
        }
    }
}

// Signatures found in real files. The signer's certificate has to be found and be one of those
// listed with the sample, and the signature must fit the signed attributes.
TEST(CmsRead, CorpusSignatures) {
    const auto& sigs = corpus_signatures();
    if (sigs.empty()) GTEST_SKIP() << "no corpus or pdfsig";
    for (const auto& sig : sigs) {
        SCOPED_TRACE(sig.name);
        const auto read = cms::SignedData::parse(sig.cms);
        ASSERT_TRUE(read) << read.error().message();
        const auto* cert = read->signer_certificate();
        ASSERT_NE(cert, nullptr);
        EXPECT_NE(std::find(sig.certificates.begin(), sig.certificates.end(), cert->der),
                  sig.certificates.end());
        // Samples without signed attributes are parsed but not verified, since that would need the
        // digest of the signed content, which is not worked out here.
        if (read->signer.signed_attributes) {
            // The digest argument is not used with signed attributes.
            const auto ok = read->verify_signature(*cert, {});
            ASSERT_TRUE(ok) << ok.error().message();
            EXPECT_TRUE(*ok);
        }
    }
}

// A SignedData put together from its parts, signed by the P-256 test signer unless a
// signature is given.
struct Parts {
    // The content type alone, with no content: a detached signature by default.
    Bytes encap = der::seq({der::oid(cms::kIdData)});
    // When unset, the SignerInfo has no [0] element at all, which is not the same as an empty set
    // of attributes.
    std::optional<std::vector<Bytes>> attrs;
    // Used twice, in the SignedData's set of digest algorithms and in the SignerInfo, so the two
    // cannot differ.
    Bytes digest_alg = der::algorithm(DigestAlg(DigestAlg::Sha256).oid());
    // Matches the SHA-256 signature that bytes() makes with the p256 key; a test that changes it
    // normally gives its own signature too.
    Bytes sig_alg = der::algorithm("1.2.840.10045.4.3.2");
    // Taken as it is, with no check that it fits sig_alg or the attributes.
    std::optional<Bytes> signature;
    // Complete elements, tag included, put between the certificates and the signerInfos.
    std::vector<Bytes> after_certs; // crls and the like
    // Complete elements that follow the main signer in the signerInfos.
    std::vector<Bytes> more_signers;
    // Affects just the [0] wrapper around the SignedData; the outer SEQUENCE keeps a definite
    // length.
    bool indefinite_content = false;

    // Builds from the inside out: SignerInfo, SignedData, ContentInfo. The signer identifier and
    // the one certificate are the p256 signer's even if the signature was made with another key.
    Bytes bytes() const {
        const auto& p = pki();
        const auto cert = p.cert("p256");
        const auto sid = der::seq({View(cert.issuer.der), View(der::tlv(0x02, cert.serial))});
        std::vector<Bytes> si = {der::uint(Bytes{1}), sid, digest_alg};
        Bytes sig;
        if (attrs) {
            // The order counts: the attributes are signed while they carry the SET tag 0x31, and
            // only then is the first byte changed to 0xA0 for the SignerInfo. Signing after the
            // change would give a signature that does not verify.
            auto set = der::set_of(*attrs);
            sig = signature ? *signature : p.key("p256").sign(DigestAlg::Sha256, set).value();
            set[0] = 0xA0;
            si.push_back(set);
        } else {
            // An empty SEQUENCE fills the place of the signature. It can be parsed but not
            // verified, so cases without attributes stop after parsing unless they bring their own
            // signature.
            sig = signature ? *signature : Bytes{0x30, 0x00};
        }
        si.push_back(sig_alg);
        si.push_back(der::tlv(0x04, sig));
        std::vector<Bytes> signers = {der::seq(si)};
        signers.insert(signers.end(), more_signers.begin(), more_signers.end());
        std::vector<Bytes> sd = {der::uint(Bytes{1}), der::tlv(0x31, digest_alg), encap,
                                 der::tlv(0xA0, cert.der)};
        sd.insert(sd.end(), after_certs.begin(), after_certs.end());
        // The signers are joined in the order given, without the sorting of a SET OF, so that the
        // main signer stays first and is the one the reader uses.
        Bytes infos;
        for (const auto& s : signers)
            infos.insert(infos.end(), s.begin(), s.end());
        sd.push_back(der::tlv(0x31, infos));
        const auto signed_data = der::seq(sd);
        if (indefinite_content) {
            // 0x80 opens an indefinite length, and the two zero bytes at the end close it.
            Bytes inner = {0xA0, 0x80};
            inner.insert(inner.end(), signed_data.begin(), signed_data.end());
            inner.insert(inner.end(), {0, 0});
            return der::seq({der::oid(cms::kIdSignedData), inner});
        }
        return der::seq({der::oid(cms::kIdSignedData), der::tlv(0xA0, signed_data)});
    }
};

// Takes a list of values so that an attribute can be given two, as some of the cases below need.
// The values keep their order.
Bytes attr(std::string_view oid, std::vector<Bytes> values) {
    Bytes set;
    for (const auto& v : values)
        set.insert(set.end(), v.begin(), v.end());
    return der::seq({der::oid(oid), der::tlv(0x31, set)});
}

// The digest is 32 bytes of 0xAB and belongs to no content. That is enough here, since
// verify_signature checks the signature over the attributes and leaves comparing the digest with
// the content to its caller.
std::vector<Bytes> usual_attrs(std::string_view type = cms::kIdData) {
    return {attr(cms::kAttrContentType, {der::oid(type)}),
            attr(cms::kAttrMessageDigest, {der::tlv(0x04, Bytes(32, 0xAB))})};
}

// 0x17 is the UTCTime tag and t has the form YYMMDDHHMMSSZ, with a two-digit year.
Bytes utc(const std::string& t) {
    return der::tlv(0x17, to_bytes(t));
}

// Each row changes one or two things in a SignedData that is otherwise in order, so the exact
// error text shows which rule was met.
TEST(CmsRead, HandBuiltEdges) {
    ASSERT_FALSE(pki().dir.empty());
    const std::string kTstInfo = "1.2.840.113549.1.9.16.1.4";
    struct Row {
        std::string name;
        Parts parts;
        std::string error; // empty: parses
        // Appended after the ContentInfo, outside its length.
        Bytes trailing = {};
    };
    std::vector<Row> rows;
    {
        Row r{"trailing zeros of /Contents", {}, ""};
        r.parts.attrs = usual_attrs();
        // A PDF reserves a fixed space for the signature in /Contents and fills the rest with
        // zeros, so the reader has to stop at the end of the first element.
        r.trailing = Bytes(5000, 0);
        rows.push_back(r);
    }
    {
        Row r{"two signers, crls ignored", {}, ""};
        r.parts.attrs = usual_attrs();
        // The second signer is a SEQUENCE with a lone INTEGER, which is no SignerInfo; the row
        // parses because just the first signer is read.
        r.parts.more_signers = {der::seq({der::uint(Bytes{7})})};
        r.parts.after_certs = {der::tlv(0xA1, der::seq({der::uint(Bytes{1})}))};
        rows.push_back(r);
    }
    {
        Row r{"two message digests",
              {},
              "malformed data: CMS: the signed attributes must hold "
              "one message digest with one value"};
        r.parts.attrs = usual_attrs();
        // A second attribute of the same type, although its one value is in order by itself.
        r.parts.attrs->push_back(attr(cms::kAttrMessageDigest, {der::tlv(0x04, Bytes(32, 1))}));
        rows.push_back(r);
    }
    {
        Row r{"message digest with two values",
              {},
              "malformed data: CMS: the signed attributes "
              "must hold one message digest with one value"};
        // Here there is a single attribute, but its SET holds two digests. It takes a different
        // check from the row above, with the same message.
        r.parts.attrs = {attr(cms::kAttrContentType, {der::oid(cms::kIdData)}),
                         attr(cms::kAttrMessageDigest,
                              {der::tlv(0x04, Bytes(32, 1)), der::tlv(0x04, Bytes(32, 2))})};
        rows.push_back(r);
    }
    {
        Row r{"two content types",
              {},
              "malformed data: CMS: the signed attributes must hold one "
              "content type with one value"};
        r.parts.attrs = usual_attrs();
        // The added type differs from the first, so accepting either would leave open which type
        // was signed.
        r.parts.attrs->push_back(attr(cms::kAttrContentType, {der::oid(kTstInfo)}));
        rows.push_back(r);
    }
    {
        Row r{"content type mismatch",
              {},
              "malformed data: CMS: the signed content type is not "
              "the encapsulated content type"};
        r.parts.attrs = usual_attrs();
        // The attributes still say id-data while the encapsulated content info names the other
        // type.
        r.parts.encap = der::seq({der::oid(kTstInfo)});
        rows.push_back(r);
    }
    {
        Row r{"no signed attributes, any content type", {}, ""};
        // With no signed content type there is nothing to compare the encapsulated type with, so
        // the row parses.
        r.parts.encap = der::seq({der::oid(kTstInfo)});
        rows.push_back(r);
    }
    {
        Row r{"indefinite inner length only", {}, ""};
        r.parts.attrs = usual_attrs();
        // No note is expected for this row: an indefinite length counts as BER for the notes when
        // it is on the outer SEQUENCE, as OuterShapes shows, and not when it is only on the [0]
        // inside.
        r.parts.indefinite_content = true;
        rows.push_back(r);
    }
    {
        Row r{"unknown digest", {}, "not supported: digest 1.2.3.4"};
        // The algorithm is looked up while parsing, so the error comes before any signature is
        // tried, and it repeats the OID as given.
        r.parts.digest_alg = der::algorithm("1.2.3.4");
        rows.push_back(r);
    }
    {
        Row r{"no encapContentInfo content type", {}, "malformed data: CMS: eContentType"};
        // An empty SEQUENCE, where the content type is required.
        r.parts.encap = der::seq(std::vector<Bytes>{});
        rows.push_back(r);
    }
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto bytes = row.parts.bytes();
        bytes.insert(bytes.end(), row.trailing.begin(), row.trailing.end());
        const auto read = cms::SignedData::parse(bytes);
        if (!row.error.empty()) {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().message(), row.error);
            continue;
        }
        ASSERT_TRUE(read) << read.error().message();
        EXPECT_TRUE(read->notes.empty());
        ASSERT_NE(read->signer_certificate(), nullptr);
        if (row.parts.attrs) {
            EXPECT_EQ(read->signer.message_digest, Bytes(32, 0xAB));
            // The empty digest shows that the argument is not needed with signed attributes.
            // value_or(false) makes an error count as a failure.
            EXPECT_TRUE(read->verify_signature(*read->signer_certificate(), {}).value_or(false));
        }
    }
}

// Takes a good ContentInfo apart and puts the pieces together in other ways, which reaches shapes
// that Parts cannot express.
TEST(CmsRead, OuterShapes) {
    ASSERT_FALSE(pki().dir.empty());
    Parts good;
    good.attrs = usual_attrs();
    const auto bytes = good.bytes();
    const auto info = der::Tlv::only(bytes, false).value();
    const auto outer = info.children().value();
    const Bytes oid(outer[0].raw.begin(), outer[0].raw.end());
    const Bytes content(outer[1].raw.begin(), outer[1].raw.end());
    // With no crls the elements are version, digest algorithms, encapsulated content info,
    // certificates and signerInfos, at indexes 0 to 4.
    const auto sd = der::Tlv::only(outer[1].content, false).value().children().value();
    // Copies the element with its tag and length, so that it can be put into a new SEQUENCE
    // unchanged.
    const auto raw = [](const der::Tlv& t) { return Bytes(t.raw.begin(), t.raw.end()); };

    // The same ContentInfo with an indefinite outer length.
    Bytes ber = {0x30, 0x80};
    // The elements are the same as before; only the length is replaced by 0x80, with two zero
    // bytes after the last element.
    ber.insert(ber.end(), oid.begin(), oid.end());
    ber.insert(ber.end(), content.begin(), content.end());
    ber.insert(ber.end(), {0, 0});
    const auto lenient = cms::SignedData::parse(ber);
    ASSERT_TRUE(lenient) << lenient.error().message();
    EXPECT_EQ(lenient->notes, keys::Notes{cms::kNoteBer});

    // Three segments of eContent are joined.
    Bytes seg_content = der::tlv(0x04, to_bytes("ab"));
    // The segments are primitive OCTET STRINGs laid end to end: "ab", "cd" and "e", which must
    // come back as "abcde".
    for (const auto* s : {"cd", "e"}) {
        const auto t = der::tlv(0x04, to_bytes(s));
        seg_content.insert(seg_content.end(), t.begin(), t.end());
    }
    // 0x24 is the OCTET STRING tag 0x04 with the constructed bit 0x20 set, which announces
    // segments instead of plain bytes.
    const auto encap =
        der::seq({der::oid(cms::kIdData), der::tlv(0xA0, der::tlv(0x24, seg_content))});
    const auto with_sd = [&](std::vector<Bytes> parts) {
        return der::seq({oid, der::tlv(0xA0, der::seq(parts))});
    };
    // Only the content is exchanged. The signed digest of 0xAB bytes does not belong to "abcde",
    // yet parsing succeeds: parse does not compare the two.
    const auto seg = with_sd({raw(sd[0]), raw(sd[1]), encap, raw(sd[3]), raw(sd[4])});
    const auto joined = cms::SignedData::parse(seg);
    ASSERT_TRUE(joined) << joined.error().message();
    EXPECT_EQ(joined->content, to_bytes("abcde"));
    // Segments with definite lengths give the note for segments but not the one for BER.
    EXPECT_EQ(joined->notes, keys::Notes{cms::kNoteSegmented});

    struct Row {
        std::string name;
        Bytes bytes;
        std::string error;
    };
    // Most rows remove or replace one piece. In the last, the signer has version, key identifier,
    // digest algorithm and signature algorithm, so the reader runs out of elements where the
    // signature should be.
    const std::vector<Row> rows = {
        {"three elements", der::seq({oid, content, der::null()}),
         "malformed data: CMS: ContentInfo"},
        {"not SignedData", der::seq({der::oid(cms::kIdData), content}),
         "malformed data: CMS: not SignedData"},
        {"content not [0]", der::seq({oid, der::tlv(0xA1, Bytes{})}),
         "malformed data: content: expected tag 0xa0, found 0xa1"},
        {"no signerInfos", with_sd({raw(sd[0]), raw(sd[1]), raw(sd[2]), raw(sd[3])}),
         "malformed data: CMS: no signerInfos"},
        {"no signer", with_sd({raw(sd[0]), raw(sd[1]), raw(sd[2]), der::tlv(0x31, Bytes{})}),
         "malformed data: CMS: no signer"},
        {"no encapContentInfo", with_sd({raw(sd[0]), raw(sd[1])}),
         "malformed data: CMS: encapContentInfo"},
        {"signer without signature",
         with_sd({raw(sd[0]), raw(sd[1]), raw(sd[2]),
                  der::tlv(0x31, der::seq({der::uint(Bytes{1}), der::tlv(0x80, Bytes{1}),
                                           der::algorithm(DigestAlg(DigestAlg::Sha256).oid()),
                                           der::algorithm("1.2.840.10045.4.3.2")}))}),
         "malformed data: CMS: signature"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto read = cms::SignedData::parse(row.bytes);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().message(), row.error);
    }
}

// Sets the fields directly, without parsing, so that the lookup can be given serials in forms a
// DER writer would not produce.
TEST(CmsRead, SignerCertificateBySerial) {
    const auto base = pki().cert("p256");
    struct Row {
        Bytes cert_serial, sid_serial;
        bool same_issuer;
        bool found;
    };
    // One leading 0x00 on either side is ignored, so 8F 12 equals 00 8F 12 in both directions. Two
    // zeros are not ignored, and a lone 00 is not the same as an empty serial. An equal serial
    // from another issuer does not match.
    const std::vector<Row> rows = {
        {hex("8F 12"), hex("00 8F 12"), true, true},
        {hex("00 8F 12"), hex("8F 12"), true, true},
        {hex("8F 12"), hex("8F 12"), true, true},
        {hex("8F 12"), hex("8F 13"), true, false},
        {hex("8F 12"), hex("00 00 8F 12"), true, false},
        {{}, {}, true, true},
        {hex("00"), {}, true, false},
        {hex("8F 12"), hex("8F 12"), false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.cert_serial) + " / " +
                     testing::PrintToString(row.sid_serial));
        cms::SignedData sd;
        // A copy, so the changed serial does not carry over to the next row or to the key
        // identifier case below.
        auto cert = base;
        cert.serial = row.cert_serial;
        sd.certificates = {cert};
        // The certificate's own subject serves as the wrong issuer; this works because the
        // certificate is not self-issued.
        sd.signer.sid.issuer = row.same_issuer ? cert.issuer.der : cert.subject.der;
        sd.signer.sid.serial = row.sid_serial;
        EXPECT_EQ(sd.signer_certificate() != nullptr, row.found);
    }
    cms::SignedData by_key;
    by_key.certificates = {base};
    by_key.signer.sid.kind = cms::SignerId::Kind::SubjectKeyId;
    // The certificate must have a subject key identifier, as the optional is read without a check.
    by_key.signer.sid.key_id = *base.subject_key_id;
    EXPECT_NE(by_key.signer_certificate(), nullptr);
    // One changed bit is enough to lose the match: key identifiers are compared exactly, and the
    // lookup does not fall back to issuer and serial.
    by_key.signer.sid.key_id.back() ^= 1;
    EXPECT_EQ(by_key.signer_certificate(), nullptr);
}

// The signature algorithm and the SignerInfo may name different digests. Both are candidates, and
// the notes tell which oddities were met on the way to a signature that fits.
TEST(CmsRead, CandidateDigestsAndNotes) {
    const auto& p = pki();
    ASSERT_FALSE(p.dir.empty());
    const auto rsa = p.cert("rsa");
    const auto attrs = usual_attrs();
    // These have to be the very bytes Parts::bytes() makes from the same attributes, because the
    // signatures below are made over this set and passed in ready-made.
    const auto set = der::set_of(attrs);
    const auto set_path = temp_file("attrs.der", set);
    // Both algorithms and the signature are given freely, so they may contradict one another. The
    // signer identifier still names p256, but the tests pass the rsa certificate themselves and
    // verification uses the one it is given.
    const auto parse_with = [&](Bytes digest_alg, Bytes sig_alg, Bytes sig) {
        Parts parts;
        parts.attrs = attrs;
        parts.digest_alg = std::move(digest_alg);
        parts.sig_alg = std::move(sig_alg);
        parts.signature = std::move(sig);
        auto sd = cms::SignedData::parse(parts.bytes()).value();
        return sd;
    };

    // sha256WithRSAEncryption naming SHA-256, a SignerInfo digest of SHA-1, signed with SHA-1.
    const auto sha1_sig = openssl_out({"dgst", "-sha1", "-sign", p.path("rsa.key"), set_path});
    // Trying SHA-256 alone would fail here; the signature fits the SHA-1 named by the SignerInfo.
    // That gives two notes, one for SHA-1 and one for the disagreement.
    const auto mismatch =
        parse_with(der::algorithm(DigestAlg(DigestAlg::Sha1).oid()),
                   der::algorithm("1.2.840.113549.1.1.11", der::null()), sha1_sig);
    keys::Notes notes = {cms::kNoteSha1}; // already noted by the caller: not repeated
    EXPECT_TRUE(mismatch.verify_signature_noting(rsa, {}, notes).value_or(false));
    EXPECT_EQ(notes, (keys::Notes{cms::kNoteSha1, cms::kNoteMismatch}));
    // Starting from an empty list gives the same two notes, so the one missing above was held back
    // only because it was there already.
    notes.clear();
    EXPECT_TRUE(mismatch.verify_signature_noting(rsa, {}, notes).value_or(false));
    EXPECT_EQ(notes, (keys::Notes{cms::kNoteSha1, cms::kNoteMismatch}));

    // Plain rsaEncryption with SHA-256: one candidate, no notes.
    const auto plain = parse_with(der::algorithm(DigestAlg(DigestAlg::Sha256).oid()),
                                  der::algorithm("1.2.840.113549.1.1.1", der::null()),
                                  p.key("rsa").sign(DigestAlg::Sha256, set).value());
    // This algorithm names no digest, which leaves the SignerInfo's SHA-256 as the one to try.
    notes.clear();
    EXPECT_TRUE(plain.verify_signature_noting(rsa, {}, notes).value_or(false));
    EXPECT_TRUE(notes.empty());
    // A signature that verifies under no candidate: false and no notes.
    const auto wrong = parse_with(der::algorithm(DigestAlg(DigestAlg::Sha384).oid()),
                                  der::algorithm("1.2.840.113549.1.1.11", der::null()), sha1_sig);
    // The candidates are SHA-384 and SHA-256 while the signature was made with SHA-1. The
    // disagreement is not noted, since notes are added only for a signature that verifies.
    EXPECT_FALSE(wrong.verify_signature_noting(rsa, {}, notes).value_or(true));
    EXPECT_TRUE(notes.empty());

    // Ed25519 without signed attributes is an error, not a false result.
    Parts ed;
    ed.sig_alg = der::algorithm("1.3.101.112");
    // 64 bytes is the length of an Ed25519 signature, so the size gives no ground for the error.
    ed.signature = Bytes(64, 1);
    const auto ed_sd = cms::SignedData::parse(ed.bytes()).value();
    // Ed25519 signs the message itself. Without signed attributes there is just a digest to hand,
    // so no answer can be given, and that is reported even though the certificate holds an RSA
    // key.
    const auto ed_result = ed_sd.verify_signature(rsa, Bytes(32, 0));
    ASSERT_FALSE(ed_result);
    EXPECT_EQ(ed_result.error().message(),
              "not supported: Ed25519 signature without signed attributes");
}

// Covers the attributes that carry a time: the signed signingTime, and the timestamp token, which
// lies outside the signed bytes and can be added later.
TEST(CmsRead, SigningTimeAndTimestampAttributes) {
    ASSERT_FALSE(pki().dir.empty());
    Parts parts;
    parts.attrs = usual_attrs();
    parts.attrs->push_back(attr(cms::kAttrSigningTime, {utc("240101000000Z")}));
    // A repeated signing time is not an error, unlike a repeated digest or content type. The
    // second one is reported here: 250607080910Z becomes 2025.06.07 08:09:10.
    parts.attrs->push_back(attr(cms::kAttrSigningTime, {utc("250607080910Z")}));
    const auto read = cms::SignedData::parse(parts.bytes());
    ASSERT_TRUE(read) << read.error().message();
    ASSERT_TRUE(read->signer.signing_time);
    EXPECT_EQ(read->signer.signing_time->to_string(), "2025.06.07 08:09:10 UTC");
    EXPECT_FALSE(read->signer.has_signing_certificate);

    // The token attribute as attach_timestamp_token writes it, after the signature.
    const auto token = der::seq({der::oid("1.2.3"), der::tlv(0xA0, der::null())});
    // bytes() signs again, and an ECDSA signature may differ from one call to the next, so the
    // comparison with the earlier result is limited to the signed attributes.
    const auto attached = cms::attach_timestamp_token(parts.bytes(), token);
    ASSERT_TRUE(attached) << attached.error().message();
    const auto with_token = cms::SignedData::parse(*attached).value();
    EXPECT_TRUE(with_token.signer.has_timestamp_attribute);
    EXPECT_EQ(with_token.signer.timestamp_token, token);
    EXPECT_EQ(with_token.signer.signed_attributes, read->signer.signed_attributes);
    // The signature still verifies after the rewrite, because the token goes into the unsigned
    // attributes.
    EXPECT_TRUE(with_token.verify_signature(*with_token.signer_certificate(), {}).value_or(false));

    // An attribute with no value: present, without a token.
    const auto empty_attr =
        der::tlv(0xA1, der::seq({der::oid(cms::kAttrTimestampToken), der::tlv(0x31, Bytes{})}));
    // The parser takes the elements left after the signature as a span; here that is the one [1]
    // element.
    const auto el = der::Tlv::only(empty_attr, false).value();
    const auto [has, tok] = cms::parse_timestamp_token(std::span(&el, 1)).value();
    EXPECT_TRUE(has);
    EXPECT_FALSE(tok);

    // BER input is refused by the rewriter.
    Bytes indefinite = {0x30, 0x80};
    // The elements are those of the rewritten file, which was just parsed, so the outer length is
    // the only thing left to object to. The reader takes this form with a note, but the rewriter
    // does not.
    const auto info = der::Tlv::only(*attached, false).value();
    indefinite.insert(indefinite.end(), info.content.begin(), info.content.end());
    indefinite.insert(indefinite.end(), {0, 0});
    const auto refused = cms::attach_timestamp_token(indefinite, token);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "malformed data: indefinite lengths are not allowed in DER");
}

} // namespace

}  // namespace cms_read_test

} // namespace sign_test
