// Verdicts on real signatures: ours made with the test PKI, CMS variants made by the openssl
// tool, document timestamps from the test authority, legacy signatures, and the /DSS
// revocation evidence, each judged with and without the test root trusted.

#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_sign/cms.hpp"
#include "quorvant_sign/keys.hpp"
#include "quorvant_sign/pdf/cache.hpp"
#include "quorvant_sign/pdf/listing.hpp"
#include "quorvant_sign/pdf/signing.hpp"
#include "quorvant_sign/timestamp.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

#include "changes_support.hpp"
#include "openssl_keys.hpp"
#include "pki.hpp"
#include "sign_support.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace signature_verdict_test {

namespace {

using quorvant_sign::SignatureInfo;
using quorvant_sign::SignatureStatus;
using quorvant_sign::TrustStore;
using quorvant_sign::pdf::types::Modification;
using Kind = Modification::Kind;
using sign_test::Bytes;
using sign_test::pki;
namespace listing = quorvant_sign::pdf::listing;

// The expected sentences are compared with the listing's English details character for character,
// so a change of wording there must be repeated here.
constexpr std::string_view kUnchanged =
    "This document has not been modified since this signature was applied.";
constexpr std::string_view kIdentityValid = "The signer's identity is valid.";
// Expected when the byte ranges check out but no certificate of the chain is in the trust store;
// the verdict is then Unknown, not Invalid.
constexpr std::string_view kIdentityUnknown =
    "The signer's identity is unknown because it has not been included in your list of trusted "
    "certificates and none of its parent certificates are trusted certificates.";
// Expected when there is no timestamp, and also when the signature states no time at all, as the
// undated test below shows.
constexpr std::string_view kLocalClock = "Signing time is from the clock on the signer's computer.";
// The sentence for a digest that does not match the signed ranges. The tests expect it first in
// the list, even when the root is trusted.
constexpr std::string_view kAltered =
    "The document has been altered or corrupted since the signature was applied.";

// Keeps the order of the details. Tests that compare the whole vector therefore check the order
// too, and fail on an extra sentence as well as on a missing one.
std::vector<std::string> sentences(const SignatureInfo& info) {
    std::vector<std::string> out;
    for (const auto& d : info.details)
        out.push_back(d.english);
    return out;
}

// Looks for the whole sentence at any position. It serves where other sentences, such as the
// revocation one, come first and only the presence matters.
bool says(const SignatureInfo& info, std::string_view sentence) {
    for (const auto& d : info.details)
        if (d.english == sentence) return true;
    return false;
}

std::string text_of(const Bytes& b) {
    return {b.begin(), b.end()};
}

// Fills only `certificates` with the DER of the named test certificates and leaves `end_entities`
// empty, so a listed CA also vouches for what it issued: trusting({"sub"}) makes a signature by
// "rsa" Valid.
TrustStore trusting(const std::vector<std::string>& names) {
    TrustStore t;
    for (const auto& n : names)
        t.certificates.push_back(pki().cert(n).der);
    return t;
}

const TrustStore kNobody{};

// The document and the shared bytes must come from the same file, because /ByteRange counts
// offsets in those bytes. No cache is passed in, so one call's results cannot come from a cache
// the test filled earlier. The document is gone on return; tests use only what the infos hold.
std::vector<SignatureInfo> listed(const std::string& file, const TrustStore& trust) {
    const auto doc = changes_test::open_text(file);
    return listing::list(
        doc, std::make_shared<const std::vector<std::uint8_t>>(file.begin(), file.end()), trust);
}

// A PDF date a minute from now: inside the test PKI's validity and its CRL's and OCSP
// responses' windows.
std::string now_date() {
    const std::time_t t = std::time(nullptr) + 60;
    std::tm tm{};
    // UTC, because the format below ends in Z. Local time would shift the date by the zone's
    // offset, which could put it outside the windows named above.
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "D:%Y%m%d%H%M%SZ", &tm);
    return buf;
}

// The object numbers matter: add_comment() updates page 3 and with_dss() updates catalog 1. The
// page is large enough for the signature rectangle of options_at(), and the damage test searches
// for the exact /MediaBox text.
std::string one_page() {
    return quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)");
}

// `base` signed by the test signer `key` with the date of now.
std::string signed_by(const std::string& base, const std::string& key, bool certify = false,
                      int level = 2, const quorvant_sign::TimestampFn& tsa = {}) {
    // Signs in three steps: parse the base, set the options, let sign_inner() return the bytes of
    // the whole signed file. The defaults give an approval signature without a timestamp, since
    // `tsa` is then an empty function.
    auto doc = changes_test::open_text(base);
    auto options = sign_test::options_at(0);
    options.date = now_date();
    options.certify = certify;
    options.docmdp = static_cast<std::uint8_t>(level);
    auto file = quorvant_sign::pdf::sign_inner(doc, sign_test::digital_id(key), options, tsa);
    // Throws because the ASSERT macros return without a value and so work only in void functions.
    // The exception fails the test that asked for the file.
    if (!file) throw std::runtime_error(file.error().message());
    return text_of(*file);
}

// The edit that the change tests apply after signing. It needs a document whose page is object 3.
// It returns void so that ASSERT_TRUE can be used; a failure leaves this function but not the
// caller.
void add_comment(quorvant_cos::document::Document& d) {
    using quorvant_cos::Object;
    const auto note =
        d.add(changes_test::parse("<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] >>"));
    const auto page = d.get(3);
    quorvant_cos::Array annots;
    // Start from a copy of the existing entries, because signing put the signature's widget there.
    // Writing an array with the new note alone would drop that widget, and the edit would no
    // longer be just an added comment. A page without /Annots starts from an empty array.
    if (const auto* a = page->as_dict()->get("Annots"); a && a->as_array()) annots = *a->as_array();
    annots.push_back(Object(note));
    ASSERT_TRUE(
        d.update_dict(3, 0, [&](quorvant_cos::Dict& p) { p.set("Annots", Object(annots)); }));
}

// Judges one signed file against several trust stores. The bytes stay the same until the damage at
// the end, so each difference in the verdict before that comes from trust alone.
TEST(SignatureVerdicts, OurSignaturesTrustedOrNot) {
    if (pki().dir.empty()) GTEST_SKIP() << "no test PKI";
    const std::string file = signed_by(one_page(), "rsa");

    auto list = listed(file, kNobody);
    ASSERT_EQ(list.size(), 1u);
    // A reference into `list`, which the loop below assigns anew. Read it only before that loop;
    // afterwards it no longer shows the untrusted verdict.
    const auto& untrusted = list[0];
    EXPECT_EQ(untrusted.status, SignatureStatus::Unknown);
    EXPECT_EQ(sentences(untrusted),
              (std::vector<std::string>{std::string(kUnchanged), std::string(kIdentityUnknown),
                                        std::string(kLocalClock)}));
    EXPECT_EQ(untrusted.signer_name, "RSA Signer");
    EXPECT_EQ(untrusted.algorithm, "RSA 2048-bit with SHA-256");
    EXPECT_EQ(untrusted.digest, quorvant_sign::keys::DigestAlg::Sha256);
    ASSERT_EQ(untrusted.chain.size(), 3u); // signer, sub CA, root carried in the signature
    EXPECT_EQ(untrusted.chain[2].der, pki().cert("root").der);
    EXPECT_TRUE(untrusted.claimed_time);
    EXPECT_FALSE(untrusted.trusted_time);
    // The signed ranges reach the end of the file, as nothing was appended after signing.
    EXPECT_EQ(untrusted.signed_length, file.size());
    // one_page() is the first revision and the update that holds the signature is the second. A
    // signature already in the first body counts as revision 1, as in the listing tests.
    EXPECT_EQ(untrusted.revision, 2u);

    // Trusting any certificate of the chain, the signer's own included, makes it valid.
    for (const std::string who : {"root", "sub", "rsa"}) {
        list = listed(file, trusting({who}));
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].status, SignatureStatus::Valid) << who;
        EXPECT_EQ(sentences(list[0]),
                  (std::vector<std::string>{std::string(kUnchanged), std::string(kIdentityValid),
                                            std::string(kLocalClock)}))
            << who;
    }
    // A certificate outside the chain vouches for nothing.
    EXPECT_EQ(listed(file, trusting({"tsa"}))[0].status, SignatureStatus::Unknown);

    // A certificate trusted as a signer only vouches for its own signatures, not for those of
    // the certificates it issued, even when it may issue them (the sub CA here).
    for (const auto& [who, status] : std::vector<std::pair<std::string, SignatureStatus>>{
             {"rsa", SignatureStatus::Valid}, {"sub", SignatureStatus::Unknown}, {"root", SignatureStatus::Unknown}}) {
        // The certificate stays in `certificates` and is marked in `end_entities` as well. The
        // mark only narrows the trust: "sub" made this file Valid in the loop above and leaves it
        // Unknown here.
        TrustStore only = trusting({who});
        only.end_entities = only.certificates;
        EXPECT_EQ(listed(file, only)[0].status, status) << who;
    }
    // A signer-only mark for a certificate that is not trusted at all trusts nothing.
    TrustStore stray;
    // `certificates` stays empty here, which separates the mark from the trust itself. Without
    // this case, code that took the mark alone as trust would pass.
    stray.end_entities.push_back(pki().cert("rsa").der);
    EXPECT_EQ(listed(file, stray)[0].status, SignatureStatus::Unknown);

    // One changed byte inside the signed ranges.
    std::string damaged = file;
    const auto at = damaged.find("/MediaBox [0 0 300 300]");
    // Offset 16 from the slash is the middle digit of the first 300, so the width becomes 340. A
    // digit replaced by a digit keeps the file length, the offsets and the syntax, so the digest
    // is the only thing that can fail.
    damaged[at + 16] = '4';
    list = listed(damaged, trusting({"root"}));
    EXPECT_EQ(list[0].status, SignatureStatus::Invalid);
    // The altered sentence stands alone: after a digest mismatch nothing is said about identity or
    // time, although the root is trusted.
    EXPECT_EQ(sentences(list[0]), (std::vector<std::string>{std::string(kAltered)}));
}

TEST(SignatureVerdicts, ChangesAfterSigning) {
    if (pki().dir.empty()) GTEST_SKIP() << "no test PKI";
    const auto root = trusting({"root"});
    // An approval signature, then a comment saved in an update of its own.
    const auto approval = changes_test::revise(signed_by(one_page(), "p256"), add_comment);
    auto list = listed(approval.saved_bytes, root);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].status, SignatureStatus::Valid);
    // The kind and the list of change names are compared together, so another change reported
    // beside the comment would fail here too.
    EXPECT_EQ(list[0].modification, (Modification{Kind::Permitted, {"comments"}}));
    EXPECT_EQ(sentences(list[0])[0],
              "The document has been modified since this signature was applied, but the changes "
              "are permitted (comments).");

    // Certified with no changes allowed: invalid once saved, and already before saving.
    const auto certified =
        changes_test::revise(signed_by(one_page(), "p256", true, 1), add_comment);
    // The unsaved turn pairs the signed bytes with the edited document in memory, the saved turn
    // pairs the longer file with its own document. Bytes and document must be switched together,
    // or the ranges and the changes would be judged on different states.
    for (const bool saved : {false, true}) {
        const std::string& bytes = saved ? certified.saved_bytes : certified.signed_bytes;
        const auto& doc = saved ? certified.saved : certified.working;
        // A new cache for each turn, so that the verdict on the saved file cannot lean on what was
        // kept for the unsaved one.
        quorvant_sign::DigestCache cache;
        list = listing::list_cached(
            doc, std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()),
            root, cache);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_TRUE(list[0].certifies);
        EXPECT_EQ(list[0].docmdp_p, 1);
        // The signer's identity is valid and the digest matches; the forbidden change alone makes
        // the verdict Invalid, which is why the identity and clock sentences still follow below.
        EXPECT_EQ(list[0].status, SignatureStatus::Invalid) << saved;
        EXPECT_EQ(sentences(list[0]),
                  (std::vector<std::string>{
                      "The document has been altered since this signature was applied in ways it "
                      "does not permit (comments).",
                      std::string(kIdentityValid), std::string(kLocalClock)}))
            << saved;
    }
}

// Lists the same bytes three times through one cache and watches its counters. The counts must
// stay still while the document and the trust store change, yet the verdicts must follow both.
TEST(SignatureVerdicts, ListingAgainUsesTheCache) {
    if (pki().dir.empty()) GTEST_SKIP() << "no test PKI";
    const std::string file = signed_by(one_page(), "rsa");
    const auto doc = changes_test::open_text(file);
    const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(file.begin(), file.end());
    quorvant_sign::DigestCache cache;
    const auto first = listing::list_cached(doc, bytes, kNobody, cache);
    // Kept as a baseline instead of a fixed number: the test needs at least one digest from the
    // first listing and no further one later, however many that first listing takes.
    const auto digests = cache.counts().digests_computed;
    EXPECT_GE(digests, 1u);
    // The signed revision an edit is judged against is read with the first listing, once.
    EXPECT_EQ(cache.counts().revisions_opened, 1u);
    EXPECT_EQ(cache.counts().facts_read, 1u);
    // An edit, then the trust changes: the ranges are not hashed again, the signed revision
    // is not read again, and the verdicts are those of a fresh cache.
    auto edited = doc.clone();
    add_comment(edited);
    const auto after_edit = listing::list_cached(edited, bytes, kNobody, cache);
    // The unedited document with another trust store. Valid is expected below, though this signer
    // is Unknown while nobody is trusted, so a verdict kept from the first listing would show.
    const auto again = listing::list_cached(doc, bytes, trusting({"root"}), cache);
    EXPECT_EQ(cache.counts().digests_computed, digests);
    EXPECT_EQ(cache.counts().revisions_opened, 1u);
    EXPECT_EQ(cache.counts().facts_read, 1u);
    EXPECT_EQ(again[0].status, SignatureStatus::Valid);
    // The control: the same edited document judged without the shared cache. Every result taken
    // from the cache must equal this one.
    const auto fresh = listing::list(edited, bytes, kNobody);
    ASSERT_EQ(after_edit.size(), 1u);
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(after_edit[0].modification, fresh[0].modification);
    EXPECT_EQ(after_edit[0].status, fresh[0].status);
    EXPECT_EQ(sentences(after_edit[0]), sentences(fresh[0]));
    // The comparisons above would also hold if both listings missed the edit. This line makes sure
    // that it was seen.
    EXPECT_EQ(after_edit[0].modification.kind, Modification::Kind::Permitted);
}

TEST(SignatureVerdicts, EmbeddedTimestamp) {
    if (pki().dir.empty()) GTEST_SKIP() << "no test PKI";
    // Adapts the callback to the test authority: the span is copied into a vector because
    // tsa_reply() takes one. The request comes from the signing code, so the token covers the
    // signature being made.
    const quorvant_sign::TimestampFn tsa = [](std::span<const std::uint8_t> request)
        -> quorvant_sign::Result<std::vector<std::uint8_t>> {
        return sign_test::tsa_reply(Bytes(request.begin(), request.end()));
    };
    const std::string file = signed_by(one_page(), "rsa", false, 2, tsa);
    // The test authority is issued by the root: trusting it trusts the time.
    auto list = listed(file, trusting({"root"}));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].has_timestamp);
    // An ASSERT, because the time is dereferenced to build the expected sentence below.
    ASSERT_TRUE(list[0].trusted_time);
    EXPECT_EQ(list[0].status, SignatureStatus::Valid);
    auto said = sentences(list[0]);
    // The count is asserted before said[2] and said[3] are read. The timestamp's two sentences
    // come last, after those on the document and the signer.
    ASSERT_EQ(said.size(), 4u);
    EXPECT_EQ(said[2], "The signature includes an embedded timestamp.");
    EXPECT_EQ(said[3], "The embedded timestamp token is valid and its authority is trusted; "
                       "trusted time is " +
                           list[0].trusted_time->to_string() + ".");

    // Trusting only the signer: the signature is valid, its time unverified.
    list = listed(file, trusting({"rsa"}));
    // The root is not in this store, so nothing vouches for the test authority. Its time is then
    // not trusted, but the signature keeps its Valid status: an unverified timestamp does not
    // count against it.
    EXPECT_FALSE(list[0].trusted_time);
    EXPECT_EQ(list[0].status, SignatureStatus::Valid);
    said = sentences(list[0]);
    ASSERT_EQ(said.size(), 4u);
    // Only the two ends of the sentence are compared, which leaves the text after the opening
    // parenthesis free to vary.
    EXPECT_TRUE(said[3].starts_with("The signature carries an unverified timestamp (")) << said[3];
    EXPECT_TRUE(said[3].ends_with("the timestamp authority is not in your list of trusted "
                                  "certificates, so the signing time claimed by the signer is "
                                  "used instead."));
}

// `file` with an update adding /DSS to the catalog: the given CRLs and OCSP responses, each
// its own stream.
std::string with_dss(const std::string& file, const std::vector<Bytes>& crls,
                     const std::vector<Bytes>& ocsps) {
    using quorvant_cos::Object;
    // Builds bottom up inside one update: each item as a stream, an array of references for each
    // kind, the /DSS dictionary, then the catalog entry. The update follows any signature in
    // `file`, so that signature sees it as a later change.
    return changes_test::revise(
               file,
               [&](quorvant_cos::document::Document& d) {
                   quorvant_cos::Dict dss;
                   // Loops over pointers so that the address can tell the two lists apart when the
                   // key is chosen. An empty list still writes its key with an empty array: with
                   // no CRLs given, /CRLs is [].
                   for (const auto* list : {&crls, &ocsps}) {
                       quorvant_cos::Array refs;
                       for (const auto& item : *list)
                           refs.push_back(Object(d.add(Object(
                               quorvant_cos::Stream::from_raw(quorvant_cos::Dict{}, item)))));
                       dss.set(list == &crls ? "CRLs" : "OCSPs", Object(refs));
                   }
                   const auto ref = d.add(Object(dss));
                   // Object 1 must be the catalog, which holds for the files of both one_page()
                   // and placed().
                   ASSERT_TRUE(d.update_dict(
                       1, 0, [&](quorvant_cos::Dict& c) { c.set("DSS", Object(ref)); }));
               })
        .saved_bytes;
}

TEST(SignatureVerdicts, RevocationEvidence) {
    if (pki().dir.empty()) GTEST_SKIP() << "no test PKI";
    const auto root = trusting({"root"});
    const Bytes crl = pki().bytes("sub.crl");
    const Bytes junk = {0x30, 0x03, 0x02, 0x01, 0x05};

    // Revoked, found in the second CRL: junk that does not parse is skipped, the first CRL's
    // signature does not verify, so it answers nothing.
    Bytes forged = crl;
    // A CRL's DER ends with its signature value, so flipping a bit of the last byte leaves the
    // revocation entries readable and breaks only the signature. It is placed before the real CRL
    // to show that the search goes on past it.
    forged.back() ^= 1;
    auto list = listed(with_dss(signed_by(one_page(), "revoked"), {junk, forged, crl}, {}), root);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].status, SignatureStatus::Invalid);
    ASSERT_FALSE(list[0].details.empty());
    const std::string& revoked = list[0].details[0].english;
    EXPECT_TRUE(revoked.starts_with("The signer's certificate has been revoked (CRL, CRL, 20"))
        << revoked;
    EXPECT_TRUE(revoked.ends_with(" UTC).")) << revoked;
    // Revocation makes the verdict Invalid but does not withdraw the identity sentence; the chain
    // to the trusted root still holds.
    EXPECT_TRUE(says(list[0], kIdentityValid));

    // A good signer: the CRL and the OCSP response both say good.
    list =
        listed(with_dss(signed_by(one_page(), "p256"), {crl}, {pki().bytes("p256.ca.ocsp")}), root);
    EXPECT_EQ(list[0].status, SignatureStatus::Valid);
    EXPECT_EQ(list[0].details[0].english,
              "The document's embedded revocation information shows that the signer's "
              "certificate has not been revoked.");
    // The OCSP response alone says revoked for the revoked signer.
    list = listed(with_dss(signed_by(one_page(), "revoked"), {}, {pki().bytes("revoked.ca.ocsp")}),
                  root);
    // The CRL list is empty here, so the response alone must carry the verdict.
    EXPECT_EQ(list[0].status, SignatureStatus::Invalid);
    EXPECT_TRUE(list[0].details[0].english.starts_with(
        "The signer's certificate has been revoked (OCSP, "));

    // 1,025 streams that say nothing: more evidence than is read.
    std::vector<Bytes> many(1025, junk);
    list = listed(with_dss(signed_by(one_page(), "p256"), many, {}), root);
    // Too much evidence leaves the question open: the verdict is Unknown, neither Invalid nor the
    // Valid that the same signer got above with readable evidence.
    EXPECT_EQ(list[0].status, SignatureStatus::Unknown);
    EXPECT_EQ(list[0].details[0].english,
              "The signature could not be checked (the /DSS holds more revocation evidence than "
              "Quorvant reads).");
    EXPECT_TRUE(says(list[0], kIdentityValid));
}

// A signature dictionary whose /Contents holds `cms` over its own byte ranges, made by
// `make` from the signed bytes.
std::string placed(const std::function<Bytes(const Bytes&)>& make,
                   const std::string& extra = "/SubFilter /adbe.pkcs7.detached",
                   bool dated = true) {
    // Works in a fixed order: build the file with placeholders, measure it, write /ByteRange,
    // sign, then fill /Contents. /ByteRange lies within the signed bytes, so it must be final
    // before `make` runs. `extra` stands before the placeholders and the searches take the first
    // match, so it must not contain their text.
    std::string text = quorvant_testkit::build_pdf(
        R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >> endobj
4 0 obj << /Type /Annot /Subtype /Widget /FT /Sig /T (Sig) /Rect [0 0 0 0] /P 3 0 R /V 5 0 R >> endobj
5 0 obj << /Type /Sig )" +
        extra + (dated ? " /M (" + now_date() + ")" : std::string()) +
        R"( /ByteRange [0 BBBBBBBBBB CCCCCCCCCC DDDDDDDDDD] /Contents <)" +
        std::string(16384, '0') + R"(> >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)");
    // "/Contents <" has 11 characters, so adding 10 gives the offset of the angle bracket itself.
    // The first range ends just before it.
    const std::size_t b = text.find("/Contents <") + 10;
    // 16384 hex digits and the two brackets. With b = 1000, c is 17386 and the gap covers 1000 to
    // 17385: exactly the contents string, brackets included, as the byte range check demands.
    const std::size_t c = b + 16386;
    char buf[16];
    // Left-justified and padded with spaces to the placeholder's ten characters. A shorter text
    // would move everything behind it and spoil the offsets in the xref table as well as b and c.
    std::snprintf(buf, sizeof buf, "%-10zu", b);
    text.replace(text.find("BBBBBBBBBB"), 10, buf);
    std::snprintf(buf, sizeof buf, "%-10zu", c);
    text.replace(text.find("CCCCCCCCCC"), 10, buf);
    std::snprintf(buf, sizeof buf, "%-10zu", text.size() - c);
    text.replace(text.find("DDDDDDDDDD"), 10, buf);
    // The bytes before b and from c to the end, joined without the gap: the very bytes the verdict
    // will hash.
    Bytes ranges(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(b));
    ranges.insert(ranges.end(), text.begin() + static_cast<std::ptrdiff_t>(c), text.end());
    const Bytes cms = make(ranges);
    std::string hex;
    for (const auto byte : cms) {
        std::snprintf(buf, sizeof buf, "%02X", byte);
        hex += buf;
    }
    // The reserved room is 8192 bytes of signature. Longer hex would overwrite the closing bracket
    // and signed bytes behind it.
    if (hex.size() > 16384) throw std::runtime_error("signature too long");
    // Written inside the gap, so no signed byte changes. Digits that are not needed stay zero and
    // pad the value.
    text.replace(b + 1, hex.size(), hex);
    return text;
}

Bytes openssl_cms(const Bytes& content, std::vector<std::string> options) {
    // Gives each call its own content file, so that a later signature does not overwrite the input
    // of an earlier one.
    static int n = 0;
    const auto in = sign_test::temp_file("verdict-content" + std::to_string(n++), content);
    // -binary keeps openssl from converting line endings, which would change the signed bytes.
    // -certfile adds the chain's certificates to the CMS. The signature is detached unless the
    // caller's options, appended last, say -nodetach.
    std::vector<std::string> args = {"cms",
                                     "-sign",
                                     "-binary",
                                     "-outform",
                                     "DER",
                                     "-signer",
                                     pki().path("rsa.pem"),
                                     "-inkey",
                                     pki().path("rsa.key"),
                                     "-certfile",
                                     pki().path("chain.pem"),
                                     "-in",
                                     in};
    args.insert(args.end(), options.begin(), options.end());
    return sign_test::openssl_out(args);
}

TEST(SignatureVerdicts, CmsVariants) {
    if (pki().dir.empty() || !quorvant_testkit::tool_exists("openssl")) GTEST_SKIP();
    const auto root = trusting({"root"});
    using quorvant_sign::keys::DigestAlg;
    // One way to make the contents and what the listing must say about it. An empty `first`
    // compares no leading sentence; the garbage row is checked separately in the loop.
    struct Row {
        std::string name;
        std::function<Bytes(const Bytes&)> make;
        SignatureStatus status;
        std::vector<std::string> first; // the leading sentences
    };
    const auto sha1_of = [](const Bytes& b) { return DigestAlg(DigestAlg::Sha1).digest({b}); };
    const std::vector<Row> rows = {
        {"signed attributes",
         [](const Bytes& r) { return openssl_cms(r, {}); },
         SignatureStatus::Valid,
         {std::string(kUnchanged), std::string(kIdentityValid)}},
        // No signed attributes: the value signs the ranges' digest directly.
        {"no attributes",
         [](const Bytes& r) { return openssl_cms(r, {"-noattr"}); },
         SignatureStatus::Valid,
         {std::string(kUnchanged), std::string(kIdentityValid)}},
        // The SHA-1 of the ranges encapsulated, signed with SHA-1.
        {"sha1 content",
         [&](const Bytes& r) {
             // The content handed to openssl is the digest, not the file, and -nodetach embeds it.
             // The verdict has to check two things: the signature over the embedded digest, and
             // that digest against the ranges.
             return openssl_cms(sha1_of(r), {"-nodetach", "-md", "sha1"});
         },
         SignatureStatus::Valid,
         {std::string(quorvant_sign::cms::kNoteSha1), std::string(kUnchanged)}},
        {"sha1 content of other bytes",
         [&](const Bytes& r) {
             // The CMS verifies in itself, since it is signed over the digest it carries. Only the
             // comparison of that digest with the file's ranges can find the difference.
             Bytes other = r;
             other[20] ^= 1;
             return openssl_cms(sha1_of(other), {"-nodetach", "-md", "sha1"});
         },
         SignatureStatus::Invalid,
         {std::string(kAltered)}},
        // Signed over other bytes: the message digest differs.
        {"other bytes",
         [](const Bytes& r) {
             Bytes other = r;
             other.back() ^= 1;
             return openssl_cms(other, {});
         },
         SignatureStatus::Invalid,
         {std::string(kAltered)}},
        // Signed attributes naming signed data as the content type.
        {"content type not data",
         [](const Bytes& r) {
             const auto& id = sign_test::digital_id("rsa");
             const auto digest = DigestAlg(DigestAlg::Sha256).digest({r});
             // Built with the project's own builder, which takes the content type as an input. The
             // digest is that of the real ranges, so the content type is the only reason for the
             // refusal.
             quorvant_sign::cms::BuildInput in{id.key, id.certificate, id.chain,
                                               std::string(quorvant_sign::cms::kIdSignedData),
                                               digest};
             auto built = quorvant_sign::cms::build(in);
             if (!built) throw std::runtime_error(built.error().message());
             return *built;
         },
         SignatureStatus::Invalid,
         {"The signature's signed attributes name a content type other than data, so it is not a "
          "signature of the document."}},
        {"garbage",
         [](const Bytes&) {
             return Bytes{0x30, 0x03, 0x02, 0x01};
         },
         SignatureStatus::Invalid,
         {}},
    };
    for (const auto& row : rows) {
        const auto list = listed(placed(row.make), root);
        ASSERT_EQ(list.size(), 1u) << row.name;
        EXPECT_EQ(list[0].status, row.status) << row.name;
        const auto said = sentences(list[0]);
        // Guards the loop below, which reads as many sentences as the row lists. Sentences after
        // those are not compared.
        ASSERT_GE(said.size(), row.first.size()) << row.name;
        for (std::size_t i = 0; i < row.first.size(); ++i) {
            EXPECT_EQ(said[i], row.first[i]) << row.name;
        }
        if (row.name == "garbage") {
            ASSERT_EQ(said.size(), 1u);
            EXPECT_TRUE(said[0].starts_with("The signature could not be read (")) << said[0];
        }
        if (row.status == SignatureStatus::Valid) {
            // Holds for the row without signed attributes too: placed() writes /M, and that is the
            // only time this row has.
            EXPECT_TRUE(list[0].claimed_time) << row.name;
        }
    }
}

// Signed by a trusted self-signed certificate of each RSA key length: under 1024 bits the
// signature tells nothing (anyone could have made it) and is never valid; up to 2047 it
// validates with a note.
TEST(SignatureVerdicts, ShortRsaKeys) {
    if (pki().dir.empty() || !quorvant_testkit::tool_exists("openssl")) GTEST_SKIP();
    for (const int bits : {512, 1024, 2048}) {
        SCOPED_TRACE(bits);
        const std::string stem = "short" + std::to_string(bits);
        // The length is the only thing that varies between the turns. Each key signs its own
        // certificate, so no CA key of another length takes part.
        const auto key = sign_test::openssl_key({"-algorithm", "RSA", "-pkeyopt",
                                                 "rsa_keygen_bits:" + std::to_string(bits)});
        const Bytes cert = sign_test::openssl_out({"req", "-x509", "-new", "-key", key.pem,
                                                   "-subj", "/CN=Short key", "-days", "2",
                                                   "-outform", "DER"});
        ASSERT_FALSE(cert.empty());
        // Converted because the certificate is needed in two forms: PEM for openssl's -signer, DER
        // for the trust store.
        const Bytes pem = sign_test::openssl_out(
            {"x509", "-inform", "DER", "-in", sign_test::temp_file(stem + ".der", cert)});
        const std::string cert_pem = sign_test::temp_file(stem + ".pem", pem);
        const auto list = listed(placed([&](const Bytes& r) {
                                     const auto in = sign_test::temp_file(stem + ".in", r);
                                     return sign_test::openssl_out(
                                         {"cms", "-sign", "-binary", "-outform", "DER", "-signer",
                                          cert_pem, "-inkey", key.pem, "-in", in});
                                 }),
                                 TrustStore{{cert}});
        ASSERT_EQ(list.size(), 1u);
        const bool weak = says(list[0], quorvant_sign::keys::kNoteRsaWeak);
        const bool too_short = says(list[0], quorvant_sign::keys::kNoteRsaTooShort);
        // The certificate is trusted directly in all three turns, so trust cannot lift the 512-bit
        // case above Unknown.
        EXPECT_EQ(list[0].status, bits < 1024 ? SignatureStatus::Unknown : SignatureStatus::Valid);
        EXPECT_EQ(too_short, bits < 1024);
        // The two notes exclude each other: 512 bits gives only the too-short note, 1024 only the
        // weak one, 2048 neither.
        EXPECT_EQ(weak, bits == 1024);
    }
}

// Neither /M nor a signing-time attribute nor a timestamp: no validation time, so neither the
// certificate's validity nor the /DSS evidence (here a CRL revoking the signer) is checked.
TEST(SignatureVerdicts, NoSigningTimeChecksNoValidityOrRevocation) {
    if (pki().dir.empty() || !quorvant_testkit::tool_exists("openssl")) GTEST_SKIP();
    const auto make = [](const Bytes& r) {
        static int n = 0;
        const auto in = sign_test::temp_file("undated-content" + std::to_string(n++), r);
        // -noattr leaves out the signing-time attribute, and the `false` passed to placed() below
        // leaves out /M. Both are needed: either one would supply a time and bring the revocation
        // back into play.
        return sign_test::openssl_out({"cms", "-sign", "-binary", "-noattr", "-outform", "DER",
                                       "-signer", pki().path("revoked.pem"), "-inkey",
                                       pki().path("revoked.key"), "-certfile",
                                       pki().path("chain.pem"), "-in", in});
    };
    const std::string file = with_dss(placed(make, "/SubFilter /adbe.pkcs7.detached", false),
                                      {pki().bytes("sub.crl")}, {});
    const auto list = listed(file, trusting({"root"}));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FALSE(list[0].claimed_time);
    EXPECT_FALSE(list[0].trusted_time);
    // The same signer with the same CRL is Invalid in the revocation test, where the signature is
    // dated. The missing time makes the difference.
    EXPECT_EQ(list[0].status, SignatureStatus::Valid);
    EXPECT_EQ(list[0].signer_name, "Revoked Signer");
    // The first sentence speaks of changes because with_dss() appended an update after the
    // signing. Adding evidence is a permitted change, so it does not lower the verdict.
    EXPECT_EQ(sentences(list[0]),
              (std::vector<std::string>{
                  "The document has been modified since this signature was applied, but the "
                  "changes are permitted (metadata, document security store).",
                  std::string(kIdentityValid), std::string(kLocalClock)}));
}

// A trusted chain whose signer certificate is issued for OCSP signing only: the key-usage
// sentence before the identity, and Unknown.
TEST(SignatureVerdicts, ASignerNotIssuedForDocuments) {
    if (pki().dir.empty() || !quorvant_testkit::tool_exists("openssl")) GTEST_SKIP();
    const auto make = [](const Bytes& r) {
        const auto in = sign_test::temp_file("responder-content", r);
        // The responder's certificate comes from the same test PKI, so the chain reaches the
        // trusted root and the purpose of the certificate is the only objection.
        return sign_test::openssl_out({"cms", "-sign", "-binary", "-outform", "DER", "-signer",
                                       pki().path("responder.pem"), "-inkey",
                                       pki().path("responder.key"), "-certfile",
                                       pki().path("chain.pem"), "-in", in});
    };
    const auto list = listed(placed(make), trusting({"root"}));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].status, SignatureStatus::Unknown);
    EXPECT_EQ(sentences(list[0]),
              (std::vector<std::string>{std::string(kUnchanged),
                                        std::string(quorvant_sign::x509::kNotForDocuments),
                                        std::string(kIdentityValid), std::string(kLocalClock)}));
}

TEST(SignatureVerdicts, LegacyFormat) {
    if (pki().dir.empty() || !quorvant_testkit::tool_exists("openssl")) GTEST_SKIP();
    // Writes a certificate as a PDF hex string, brackets included, ready to stand in the /Cert
    // array.
    const auto der_hex = [](const Bytes& b) {
        std::string s = "<";
        char buf[4];
        for (const auto byte : b) {
            std::snprintf(buf, sizeof buf, "%02X", byte);
            s += buf;
        }
        return s + ">";
    };
    // /Cert: garbage first, then the signer, then its CA.
    const std::string certs = "/SubFilter /adbe.x509.rsa_sha1 /Cert [<3003020105> " +
                              der_hex(pki().cert("rsa").der) + " " +
                              der_hex(pki().cert("sub").der) + "]";
    // This format holds no CMS. /Contents is the bare RSA signature over the SHA-1 of the ranges,
    // wrapped in a DER OCTET STRING, and the certificates come from /Cert.
    const auto make = [](const Bytes& r) {
        const auto in = sign_test::temp_file("legacy-content", r);
        const Bytes value =
            sign_test::openssl_out({"dgst", "-sha1", "-sign", pki().path("rsa.key"), in});
        // The OCTET STRING tag, then a length in two bytes. The 2048-bit key gives a value of 256
        // bytes, written as 01 00, which one length byte could not hold.
        Bytes out = {0x04, 0x82, static_cast<std::uint8_t>(value.size() >> 8),
                     static_cast<std::uint8_t>(value.size())};
        out.insert(out.end(), value.begin(), value.end());
        return out;
    };
    for (const bool trusted : {true, false}) {
        const auto list = listed(placed(make, certs), trusted ? trusting({"root"}) : kNobody);
        ASSERT_EQ(list.size(), 1u);
        const auto said = sentences(list[0]);
        ASSERT_GE(said.size(), 3u);
        EXPECT_EQ(said[0], "The signature uses the legacy adbe.x509.rsa_sha1 format.");
        EXPECT_EQ(said[1], quorvant_sign::cms::kNoteSha1);
        EXPECT_EQ(list[0].algorithm, "RSA 2048-bit with SHA-1");
        EXPECT_EQ(list[0].signer_name, "RSA Signer");
        // The sub CA was carried; the root comes from the trusted list.
        EXPECT_EQ(list[0].chain.size(), trusted ? 3u : 2u);
        EXPECT_EQ(list[0].status, trusted ? SignatureStatus::Valid : SignatureStatus::Unknown);
        // With or without trust, the clock sentence closes the list; only the number of sentences
        // before it is left open.
        EXPECT_EQ(said.back(), kLocalClock);
    }
    // No certificate that parses.
    const auto list = listed(placed(make, "/SubFilter /adbe.x509.rsa_sha1 /Cert (junk)"), kNobody);
    EXPECT_EQ(list[0].status, SignatureStatus::Invalid);
    EXPECT_EQ(sentences(list[0]),
              (std::vector<std::string>{"The signer's certificate is not in the signature."}));
}

} // namespace

namespace {

// A token from the test authority over the SHA-256 of `ranges`.
Bytes token_over(const Bytes& ranges) {
    using quorvant_sign::keys::DigestAlg;
    // Has the signature placed() expects of `make`, so it can be passed directly. The authority
    // sees only this digest of the ranges, never the document.
    const auto imprint = DigestAlg(DigestAlg::Sha256).digest({ranges});
    auto query = quorvant_sign::timestamp::TimestampQuery::make(DigestAlg::Sha256, imprint);
    if (!query) throw std::runtime_error("no query");
    const auto request = query->encode();
    if (!request) throw std::runtime_error("no request");
    const auto reply = sign_test::tsa_reply(*request);
    // Takes the query as well as the reply, so the answer is read against the request it belongs
    // to. Only the token inside the response goes into /Contents.
    auto token = quorvant_sign::timestamp::parse_response(reply, *query);
    if (!token) throw std::runtime_error(token.error().message());
    return token->token;
}

TEST(SignatureVerdicts, DocumentTimestamps) {
    if (pki().dir.empty() || !quorvant_testkit::tool_exists("openssl")) GTEST_SKIP();
    const std::string file = placed(token_over, "/SubFilter /ETSI.RFC3161");
    // Held by a field: listed once, as the field.
    auto list = listed(file, trusting({"root"}));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].field_name, "Sig");
    // placed() writes /Type /Sig, so it is the /SubFilter that makes this a document timestamp.
    EXPECT_TRUE(list[0].doc_timestamp);
    EXPECT_TRUE(list[0].has_timestamp);
    EXPECT_EQ(list[0].status, SignatureStatus::Valid);
    EXPECT_EQ(list[0].algorithm, "RFC 3161 timestamp (SHA-256)");
    EXPECT_EQ(list[0].signer_name, "Test TSA");
    ASSERT_TRUE(list[0].trusted_time);
    // placed() wrote /M into this dictionary too, yet no claimed time is reported: the token's
    // time is the only one given.
    EXPECT_FALSE(list[0].claimed_time);
    EXPECT_TRUE(list[0].chain.empty());
    EXPECT_EQ(sentences(list[0]),
              (std::vector<std::string>{
                  "This document has not been modified since this timestamp was applied.",
                  "The timestamp token is valid and its authority is trusted."}));

    // Untrusted: the token's time is still the trusted time, the verdict Unknown.
    list = listed(file, kNobody);
    // Compare the embedded timestamp above, whose time is not trusted when its authority is not.
    // Here the token is the signature itself, so its time is kept and the doubt shows in the
    // status.
    EXPECT_EQ(list[0].status, SignatureStatus::Unknown);
    EXPECT_TRUE(list[0].trusted_time);
    EXPECT_EQ(sentences(list[0]).back(),
              "The timestamp token is valid, but the timestamp authority is not in your list of "
              "trusted certificates.");

    // One byte changed in the stamped ranges.
    std::string damaged = file;
    // Offset 16 is again the middle digit, so 200 becomes 210 and the file keeps its length and
    // syntax.
    damaged[damaged.find("/MediaBox [0 0 200 200]") + 16] = '1';
    list = listed(damaged, trusting({"root"}));
    EXPECT_EQ(list[0].status, SignatureStatus::Invalid);
    EXPECT_EQ(sentences(list[0]),
              (std::vector<std::string>{
                  "The document has been altered or corrupted since the timestamp was applied."}));

    // Contents that are no token.
    list = listed(placed(
                      [](const Bytes&) {
                          return Bytes{0x30, 0x00};
                      },
                      "/SubFilter /ETSI.RFC3161"),
                  kNobody);
    EXPECT_EQ(list[0].status, SignatureStatus::Invalid);
    // A token that cannot be read ends the verdict there: one sentence, and nothing on changes or
    // trust.
    ASSERT_EQ(list[0].details.size(), 1u);
    EXPECT_TRUE(list[0].details[0].english.starts_with("The timestamp token could not be read ("));
}

} // namespace

}  // namespace signature_verdict_test
