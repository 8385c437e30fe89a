// OCSP responses and CRLs made by the openssl tool (openssl ocsp from request files, openssl ca
// -gencrl) and hand-built ones whose bytes are the point.

#include "quorvant_sign/revocation.hpp"
#include "quorvant_testkit/tool.hpp"

#include "hex.hpp"
#include "openssl_keys.hpp"
#include "pki.hpp"

#include <gtest/gtest.h>


#include <functional>

namespace sign_test {

namespace revocation_test {

namespace {

namespace der = quorvant_sign::der;
namespace rev = quorvant_sign::revocation;
namespace x509 = quorvant_sign::x509;
using quorvant_sign::keys::DigestAlg;
using quorvant_testkit::run_tool;
using Answer = rev::RevocationAnswer;

// "Dec 28 15:57:51 2026 GMT" as openssl prints it, to our display form.
std::string openssl_time(const std::string& text, const std::string& label) {
    // The first occurrence of the label counts, so the caller must pick a label whose first match
    // is the wanted time. A missing label or an unreadable time yields a text in parentheses,
    // which shows up in the failed comparison.
    const auto at = text.find(label);
    if (at == std::string::npos) return "(no " + label + ")";
    // Takes the text between the label and the end of the line. Without a newline the count comes
    // out huge, and substr cuts it at the end of the text.
    const auto line = text.substr(at + label.size(), text.find('\n', at) - at - label.size());
    static const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    // Each name takes three letters, so the offset over three is the month from zero: "Dec" is at
    // 33, and 33 / 3 + 1 = 12.
    const auto month = months.find(line.substr(0, 3)) / 3 + 1;
    int day = 0, year = 0;
    // Eight characters of hh:mm:ss and the terminating zero; the width in %8s keeps sscanf inside
    // the array.
    char clock[9] = {};
    // The offset of four skips the month and its space. %d skips further blanks, so a one-digit
    // day padded with a space reads too.
    if (std::sscanf(line.c_str() + 4, "%d %8s %d", &day, clock, &year) != 3) return "(unread)";
    const auto two = [](std::size_t v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    // The example above becomes "2026.12.28 15:57:51 UTC".
    return std::to_string(year) + "." + two(month) + "." + two(static_cast<std::size_t>(day)) +
           " " + clock + " UTC";
}

// `make(pad, fill)` grown until it is exactly `size` bytes long. The signature inside is ECDSA,
// whose length (70 to 72 bytes) follows the bytes signed, so for some contents no padding lands
// on the size; another fill byte signs other bytes and draws the length anew.
Bytes sized(std::size_t size, const std::function<Bytes(std::size_t, std::uint8_t)>& make) {
    for (std::uint8_t fill = 0; fill < 32; ++fill) {
        // A first guess that leaves 200 bytes for everything except the padding; the loop below
        // corrects it.
        std::size_t pad = size > 200 ? size - 200 : 0;
        for (int i = 0; i < 8; ++i) {
            auto b = make(pad, fill);
            if (b.size() == size) return b;
            // Moves the padding by the amount missed. With size 1000 and pad 800, a result of 1130
            // bytes gives 800 + 1000 - 1130 = 670. Several rounds may be needed, because the DER
            // length fields and the signature can change size along with the padding.
            pad = pad + size - b.size();
        }
        // The rounds can swing around the target without hitting it, so the nearest paddings are
        // tried before the next fill byte.
        for (const std::size_t near : {pad - 1, pad + 1, pad - 2, pad + 2}) {
            auto b = make(near, fill);
            if (b.size() == size) return b;
        }
    }
    // ASSERT and FAIL return without a value and do not compile in a function that returns Bytes,
    // so the failure is recorded and an empty result handed back.
    ADD_FAILURE() << "no padding gives " << size;
    return {};
}

TEST(Ocsp, ResponsesOfOpenssl) {
    const auto& p = pki();
    ASSERT_FALSE(p.dir.empty());
    const auto sub = p.cert("sub");
    struct Row {
        std::string file;
        std::string cert;
        Answer::Kind kind;
    };
    // Two certificates, with three responses for each. The noeku files must parse like the others
    // and give NoAnswer, so such a response is turned down in check and not in parse.
    const std::vector<Row> rows = {
        {"p256.ca.ocsp", "p256", Answer::Kind::Good},
        {"p256.delegated.ocsp", "p256", Answer::Kind::Good},
        {"p256.noeku.ocsp", "p256", Answer::Kind::NoAnswer},
        {"revoked.ca.ocsp", "revoked", Answer::Kind::Revoked},
        {"revoked.delegated.ocsp", "revoked", Answer::Kind::Revoked},
        {"revoked.noeku.ocsp", "revoked", Answer::Kind::NoAnswer},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const auto r = rev::OcspResponse::parse(p.bytes(row.file));
        ASSERT_TRUE(r) << r.error().message();
        ASSERT_EQ(r->responses.size(), 1u);
        const auto& single = r->responses[0];
        ASSERT_TRUE(single.next_update);
        const auto cert = p.cert(row.cert);
        // The time comes from the response itself, so the outcome does not depend on the clock of
        // the machine.
        const auto at = single.this_update;
        const auto answer = r->check(cert, sub, at);
        EXPECT_EQ(answer.kind, row.kind);
        if (row.kind == Answer::Kind::Revoked) {
            // openssl prints the revocation time of the same file, an independent reading to
            // compare with.
            const auto text = run_tool(
                {"openssl", "ocsp", "-respin", p.path(row.file), "-resp_text", "-noverify"});
            EXPECT_EQ(answer.revoked_at.to_string(), openssl_time(text.out, "Revocation Time: "));
        }
        // The checks below show that a changed input takes the answer away, which proves nothing
        // for a row that has none to begin with.
        if (row.kind == Answer::Kind::NoAnswer) continue;
        // The window, both bounds included.
        EXPECT_EQ(r->check(cert, sub, *single.next_update).kind, row.kind);
        // One second outside the window on either side is enough to lose the answer, for a revoked
        // certificate as well as a good one.
        EXPECT_EQ(r->check(cert, sub, at.add_seconds(-1)).kind, Answer::Kind::NoAnswer);
        EXPECT_EQ(r->check(cert, sub, single.next_update->add_seconds(1)).kind,
                  Answer::Kind::NoAnswer);
        // Another certificate, or another issuer, gets no answer.
        EXPECT_EQ(r->check(p.cert("p384"), sub, at).kind, Answer::Kind::NoAnswer);
        EXPECT_EQ(r->check(cert, p.cert("root"), at).kind, Answer::Kind::NoAnswer);
        // A certificate serial stored without its sign byte still matches.
        auto bare = cert;
        // The first byte must be the 00 sign byte, or the erase below would remove a digit of the
        // serial and make it another number.
        ASSERT_EQ(bare.serial[0], 0x00);
        bare.serial.erase(bare.serial.begin());
        EXPECT_EQ(r->check(bare, sub, at).kind, row.kind);
    }
}

// Edits copies of one parsed response. The first two cases change the decoded entries and leave
// tbs, the bytes that were signed, as they were; the last changes tbs alone.
TEST(Ocsp, WalkOfSingleResponses) {
    const auto& p = pki();
    ASSERT_FALSE(p.dir.empty());
    const auto sub = p.cert("sub");
    const auto cert = p.cert("p256");
    const auto good = rev::OcspResponse::parse(p.bytes("p256.ca.ocsp")).value();
    const auto at = good.responses[0].this_update;
    // The first matching response decides, even when it is outside its window.
    auto expired_first = good;
    auto expired = good.responses[0];
    expired.next_update = at.add_seconds(-10);
    // The window becomes at - 20 s to at - 10 s, which ends before the time asked about. The
    // original entry still follows and would answer Good, so NoAnswer shows that the walk stops at
    // the first match.
    expired.this_update = at.add_seconds(-20);
    expired_first.responses.insert(expired_first.responses.begin(), expired);
    EXPECT_EQ(expired_first.check(cert, sub, at).kind, Answer::Kind::NoAnswer);
    auto unknown = good;
    unknown.responses[0].status = rev::SingleResponse::Status::Unknown;
    EXPECT_EQ(unknown.check(cert, sub, at).kind, Answer::Kind::NoAnswer);
    auto changed = good;
    // Flipping one bit of the signed bytes breaks the signature, although the decoded entries
    // still say Good.
    changed.tbs.back() ^= 1;
    EXPECT_EQ(changed.check(cert, sub, at).kind, Answer::Kind::NoAnswer);
}

TEST(Ocsp, ParseErrors) {
    const auto& p = pki();
    ASSERT_FALSE(p.dir.empty());
    const auto good = p.bytes("p256.ca.ocsp");
    auto trailing = good;
    trailing.push_back(0);
    // An OCSPResponse with nothing but its status, an ENUMERATED.
    const auto status = [](std::uint8_t s) { return der::seq({der::tlv(0x0A, Bytes{s})}); };
    // A response of status 0 whose [0] responseBytes hold the given type OID and an OCTET STRING
    // with the given content, to reach the checks that follow the status.
    const auto with_bytes = [](Bytes type, Bytes response) {
        return der::seq({der::tlv(0x0A, Bytes{0}),
                         der::tlv(0xA0, der::seq({std::move(type), der::tlv(0x04, response)}))});
    };
    struct Row {
        std::string name;
        Bytes bytes;
        std::string error;
    };
    // The oversized input is nothing but zeros, yet the error names the size, so the limit is
    // applied before the DER is read. The "status as INTEGER" row has the value of a successful
    // status under the wrong tag.
    const std::vector<Row> rows = {
        {"unauthorized", status(6),
         "malformed data: revocation: responder reported an error (status 6)"},
        {"status only", status(0),
         "malformed data: revocation: successful response has no responseBytes"},
        {"empty",
         {},
         "malformed data: revocation: OCSP response is empty or exceeds the 2 MiB limit"},
        {"over 2 MiB", Bytes(rev::kMaxEvidence + 1, 0),
         "malformed data: revocation: OCSP response is empty or exceeds the 2 MiB limit"},
        {"trailing byte", trailing, "malformed data: trailing bytes after DER element"},
        {"status as INTEGER", der::seq({der::uint(Bytes{0})}),
         "malformed data: revocation: responseStatus is not a small ENUMERATED"},
        {"another response type", with_bytes(der::oid("1.2.3"), der::seq({der::null()})),
         "malformed data: revocation: unsupported response type"},
        {"short BasicOCSPResponse",
         with_bytes(der::oid(rev::kIdOcspBasic), der::seq({der::seq({der::null()})})),
         "malformed data: revocation: BasicOCSPResponse"},
        {"BER",
         [&] {
             // The good response with its header replaced: 30 80 opens a SEQUENCE of indefinite
             // length, and the two zero bytes after the content close it. BER permits this form
             // and DER does not.
             Bytes b = {0x30, 0x80};
             const auto t = der::Tlv::only(good, false).value();
             b.insert(b.end(), t.content.begin(), t.content.end());
             b.insert(b.end(), {0, 0});
             return b;
         }(),
         "malformed data: indefinite lengths are not allowed in DER"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto r = rev::OcspResponse::parse(row.bytes);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), row.error);
    }
}

// A CRL signed by the sub CA's key with the fields given.
Bytes sub_crl(std::vector<Bytes> after_this_update, bool with_version = true) {
    const auto& p = pki();
    const auto key = p.key("sub");
    // Goes into the list twice, inside the signed part and again beside the signature, as a CRL
    // requires.
    const auto alg = key.signature_algorithm(DigestAlg::Sha256);
    std::vector<Bytes> tbs;
    // Version 2 is encoded as 1. The field is optional, and the tests also leave it out.
    if (with_version) tbs.push_back(der::uint(Bytes{1}));
    tbs.push_back(alg);
    tbs.push_back(p.cert("sub").subject.der);
    tbs.push_back(der::Time{2026, 1, 1, 0, 0, 0}.encode());
    // The caller's elements follow thisUpdate in the order given: nextUpdate, revokedCertificates
    // and the [0] extensions, where present.
    tbs.insert(tbs.end(), after_this_update.begin(), after_this_update.end());
    const auto tbs_der = der::seq(tbs);
    // Signs the encoded bytes that are embedded in the next line, so the list verifies under the
    // sub CA's key however odd its fields are.
    const auto sig = key.sign(DigestAlg::Sha256, tbs_der).value();
    return der::seq({tbs_der, alg, der::bit_string(sig)});
}

TEST(Crl, ListsOfOpensslCa) {
    const auto& p = pki();
    ASSERT_FALSE(p.dir.empty());
    const auto sub = p.cert("sub");
    const auto crl = rev::CertificateList::parse(p.bytes("sub.crl"));
    ASSERT_TRUE(crl) << crl.error().message();
    ASSERT_TRUE(crl->next_update);
    // One entry exactly, which makes the first "Revocation Date: " in openssl's text the one to
    // compare.
    ASSERT_EQ(crl->revoked.size(), 1u);
    const auto at = crl->this_update;
    const auto text =
        run_tool({"openssl", "crl", "-inform", "DER", "-in", p.path("sub.crl"), "-noout", "-text"});
    EXPECT_EQ(crl->revoked[0].date.to_string(), openssl_time(text.out, "Revocation Date: "));
    EXPECT_EQ(crl->this_update.to_string(), openssl_time(text.out, "Last Update: "));

    const auto revoked = crl->check(p.cert("revoked"), sub, at);
    // Compares the whole answer, so the revocation date has to match as well as the kind.
    EXPECT_EQ(revoked, Answer::revoked(crl->revoked[0].date));
    EXPECT_EQ(crl->check(p.cert("p256"), sub, at), Answer::good());
    EXPECT_EQ(crl->check(p.cert("p256"), sub, *crl->next_update), Answer::good());
    EXPECT_EQ(crl->check(p.cert("p256"), sub, crl->next_update->add_seconds(1)), Answer::none());
    EXPECT_EQ(crl->check(p.cert("p256"), sub, at.add_seconds(-1)), Answer::none());
    // Not from this certificate's issuer.
    EXPECT_EQ(crl->check(p.cert("tsa"), p.cert("root"), at), Answer::none());
    // Another key under the same name.
    auto other_key = sub;
    other_key.public_key = p.cert("p256").public_key;
    // The issuer name still matches, but the signature does not verify under the other key, so the
    // name alone is not enough.
    EXPECT_EQ(crl->check(p.cert("p256"), other_key, at), Answer::none());
    // A serial stored without its sign byte.
    auto bare = p.cert("revoked");
    bare.serial.erase(bare.serial.begin());
    EXPECT_EQ(crl->check(bare, sub, at).kind, Answer::Kind::Revoked);
}

TEST(Crl, HandBuiltShapes) {
    const auto& p = pki();
    ASSERT_FALSE(p.dir.empty());
    const auto sub = p.cert("sub");
    const auto cert = p.cert("p256");
    const der::Time later{2030, 1, 1, 0, 0, 0};

    // No nextUpdate and no revokedCertificates, version left out.
    const auto bare = rev::CertificateList::parse(sub_crl({}, false));
    ASSERT_TRUE(bare) << bare.error().message();
    EXPECT_FALSE(bare->next_update);
    EXPECT_TRUE(bare->revoked.empty());
    // Without a nextUpdate the window has no end, so a time four years after thisUpdate still gets
    // an answer.
    EXPECT_EQ(bare->check(cert, sub, later), Answer::good());
    EXPECT_EQ(bare->check(cert, sub, der::Time{2025, 12, 31, 23, 59, 59}), Answer::none());

    // A listed serial with its leading 0x00 and without.
    const auto entry = [](Bytes serial) {
        // Writes the serial with der::tlv, which takes the content as given, so that a missing
        // sign byte stays missing.
        return der::seq({der::tlv(0x02, serial), der::Time{2026, 2, 3, 4, 5, 6}.encode()});
    };
    auto value = cert.serial;
    // Drops the leading 00, so the list and the certificate spell the same serial differently.
    value.erase(value.begin());
    const auto listed = rev::CertificateList::parse(sub_crl({der::seq({entry(value)})})).value();
    EXPECT_EQ(listed.check(cert, sub, later), Answer::revoked(der::Time{2026, 2, 3, 4, 5, 6}));

    const auto padded = [&](std::size_t pad, std::uint8_t fill) {
        // The padding sits in the [0] extensions slot as one OCTET STRING. Both its length and its
        // fill byte come from sized.
        return sub_crl({der::tlv(0xA0, der::tlv(0x04, Bytes(pad, fill)))});
    };
    auto largest = sized(rev::kMaxEvidence, padded);
    // Exactly the limit is still accepted.
    EXPECT_TRUE(rev::CertificateList::parse(largest));
    // One byte more is refused for its size before anything is read.
    largest.push_back(0);
    const auto over = rev::CertificateList::parse(largest);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message(),
              "malformed data: revocation: CRL is empty or exceeds the 2 MiB limit");

    // A revoked entry with a serial and no date.
    const auto short_entry =
        rev::CertificateList::parse(sub_crl({der::seq({der::seq({der::tlv(0x02, Bytes{1})})})}));
    ASSERT_FALSE(short_entry);
    EXPECT_EQ(short_entry.error().message(), "malformed data: revocation: revoked entry");
    // Two children, where a CertificateList has three: the signed part, the algorithm and the
    // signature.
    const auto two = rev::CertificateList::parse(der::seq({der::null(), der::null()}));
    ASSERT_FALSE(two);
    EXPECT_EQ(two.error().message(), "malformed data: revocation: CertificateList");
}

TEST(Revocation, VerifySignature) {
    const auto& p = pki();
    ASSERT_FALSE(p.dir.empty());
    const auto key = p.key("sub");
    const Bytes data = {1, 2, 3};
    const auto sig = key.sign(DigestAlg::Sha256, data).value();
    const auto alg = key.signature_algorithm(DigestAlg::Sha256);
    const auto sub = p.cert("sub");
    EXPECT_TRUE(rev::verify_signature(data, alg, sig, sub));
    // The signature is good but belongs to another key than the root's.
    EXPECT_FALSE(rev::verify_signature(data, alg, sig, p.cert("root")));
    auto trailing = alg;
    trailing.push_back(0);
    // verify_signature returns a plain bool, so an identifier that does not parse gives false, the
    // same as a wrong signature.
    EXPECT_FALSE(rev::verify_signature(data, trailing, sig, sub));
    // A bare key OID names no digest.
    EXPECT_FALSE(rev::verify_signature(data, der::algorithm("1.2.840.10045.2.1"), sig, sub));
}

} // namespace

}  // namespace revocation_test

} // namespace sign_test
