// The verdicts on the signed corpus files beside pdfsig's: the same fields, signed state,
// signer names and hash algorithms, and our status and sentences where pdfsig finds a digest
// mismatch, an unreadable signature, an impossible byte range or a valid signature.

#include "quorvant_sign/pdf/listing.hpp"

#include "sign_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace signature_corpus_test {

namespace {

using quorvant_sign::SignatureInfo;
using quorvant_sign::SignatureStatus;
using quorvant_testkit::run_tool;

struct Seen {
    std::string field;
    std::string signer;
    std::string hash;
};

std::string after(const std::string& block, const std::string& label) {
    const auto at = block.find(label);
    if (at == std::string::npos) return {};
    const auto start = at + label.size();
    return block.substr(start, block.find('\n', start) - start);
}

std::vector<Seen> pdfsig(const std::string& path) {
    const auto r = run_tool({"pdfsig", "-nocert", "-no-ocsp", path});
    std::vector<Seen> out;
    std::size_t at = r.out.find("Signature #");
    while (at != std::string::npos) {
        const auto next = r.out.find("Signature #", at + 1);
        const std::string block =
            r.out.substr(at, next == std::string::npos ? std::string::npos : next - at);
        out.push_back({after(block, "Signature Field Name: "),
                       after(block, "Signer Certificate Common Name: "),
                       after(block, "Signing Hash Algorithm: ")});
        at = next;
    }
    return out;
}

std::string plain_hash(std::string s) {
    std::erase(s, '-');
    return s;
}

enum class Expect : std::uint8_t {
    Valid,
    ValidUnreadByPeer,
    Altered,
    BadRange,
    NotExcluded,
    NoSignatures
};

struct Row {
    std::string file;
    Expect expect;
};

TEST(SignatureCorpus, AgreesWithPdfsig) {
    QV_REQUIRE_TOOLS_AND_CORPUS();
    const std::vector<Row> rows = {
        {"pdfjs/160F-2019.pdf", Expect::NoSignatures},
        {"pdfjs/prefilled_f1040.pdf", Expect::NoSignatures},
        {"pdfjs/bug854315.pdf", Expect::Valid},
        {"pdfjs/issue16553.pdf", Expect::Valid},
        {"qpdf/digitally-signed.pdf", Expect::Valid},
        {"qpdf/minimal-signed-restricted.pdf", Expect::Valid},
        // Its byte range leaves the angle brackets of /Contents inside the signed bytes; pdfsig
        // hashes them and finds a digest mismatch, we refuse the range itself.
        {"pdfjs/signed_verified.pdf", Expect::NotExcluded},
        // Rewritten after signing: its byte range no longer brackets /Contents at all.
        {"pdfjs/xfa_filled_imm1344e.pdf", Expect::NotExcluded},
        // Damaged: its byte range points into stream data.
        {"pdfjs/poppler-395-0-fuzzed.pdf", Expect::NotExcluded},
        {"verapdf/"
         "PDF_A-2b_6.1_File_structure_6.1.12_Permissions_veraPDF_test_suite_6-1-12-t02-fail-b.pdf",
         Expect::Altered},
        // Encrypted: pdfsig reads /Contents decrypted and cannot parse it; the file's own
        // bytes hold a CMS that verifies (so says openssl cms -verify -noverify too).
        {"pdfjs/issue17069.pdf", Expect::ValidUnreadByPeer},
        // No /AcroForm: its signature field is found by its widget on the page.
        {"verapdf/"
         "PDF_A-2b_6.1_File_structure_6.1.12_Permissions_veraPDF_test_suite_6-1-12-t01-pass-a.pdf",
         Expect::BadRange},
        {"verapdf/"
         "PDF_A-4_6.1_File_structure_6.1.11_Permissions_veraPDF_test_suite_6-1-11-t01-pass-a.pdf",
         Expect::BadRange},
    };
    const std::string identity_unknown =
        "The signer's identity is unknown because it has not been included in your list of "
        "trusted certificates and none of its parent certificates are trusted certificates.";
    const std::string altered =
        "The document has been altered or corrupted since the signature was applied.";
    for (const auto& row : rows) {
        const auto bytes = sign_test::corpus_bytes(row.file);
        const auto doc = sign_test::open_bytes(bytes);
        ASSERT_TRUE(doc) << row.file;
        const auto shared = std::make_shared<const std::vector<std::uint8_t>>(bytes);
        const auto list = quorvant_sign::pdf::listing::list(*doc, shared, {});
        std::vector<const SignatureInfo*> signed_ones;
        for (const auto& info : list)
            if (info.is_signed) signed_ones.push_back(&info);
        const auto theirs = pdfsig((quorvant_testkit::corpus_dir() / row.file).string());
        ASSERT_EQ(signed_ones.size(), theirs.size()) << row.file;
        if (row.expect == Expect::NoSignatures) continue;
        ASSERT_EQ(signed_ones.size(), 1u) << row.file;
        const SignatureInfo& ours = *signed_ones[0];
        EXPECT_EQ(ours.field_name, theirs[0].field) << row.file;
        std::vector<std::string> said;
        for (const auto& d : ours.details)
            said.push_back(d.english);
        const bool says_altered = std::ranges::find(said, altered) != said.end();
        switch (row.expect) {
        case Expect::BadRange:
            EXPECT_EQ(ours.status, SignatureStatus::Invalid) << row.file;
            EXPECT_EQ(
                said,
                std::vector<std::string>{"The signature's byte range does not match the file."})
                << row.file;
            continue;
        case Expect::NotExcluded:
            EXPECT_EQ(ours.status, SignatureStatus::Invalid) << row.file;
            EXPECT_EQ(said,
                      std::vector<std::string>{
                          "The signature's byte range does not exclude exactly its contents."})
                << row.file;
            continue;
        case Expect::Altered:
            EXPECT_EQ(ours.status, SignatureStatus::Invalid) << row.file;
            EXPECT_TRUE(says_altered) << row.file;
            break;
        case Expect::Valid:
        case Expect::ValidUnreadByPeer:
            EXPECT_EQ(ours.status, SignatureStatus::Unknown) << row.file;
            EXPECT_FALSE(says_altered) << row.file;
            EXPECT_NE(std::ranges::find(said, identity_unknown), said.end()) << row.file;
            EXPECT_EQ(ours.modification.kind,
                      quorvant_sign::pdf::types::Modification::Kind::Unchanged)
                << row.file;
            break;
        default:
            break;
        }
        if (row.expect == Expect::ValidUnreadByPeer) {
            EXPECT_TRUE(ours.signer_name) << row.file;
            continue;
        }
        EXPECT_EQ(ours.signer_name.value_or(""), theirs[0].signer) << row.file;
        ASSERT_TRUE(ours.digest) << row.file;
        EXPECT_EQ(plain_hash(std::string(ours.digest->name())), plain_hash(theirs[0].hash))
            << row.file;
    }
}

// The root certificate a signature carries, once trusted, vouches for it: the certificates
// were valid when it was signed.
TEST(SignatureCorpus, TrustingTheCarriedRoot) {
    QV_REQUIRE_TOOLS_AND_CORPUS();
    const auto bytes = sign_test::corpus_bytes("pdfjs/bug854315.pdf");
    const auto doc = sign_test::open_bytes(bytes);
    ASSERT_TRUE(doc);
    const auto shared = std::make_shared<const std::vector<std::uint8_t>>(bytes);
    auto list = quorvant_sign::pdf::listing::list(*doc, shared, {});
    ASSERT_EQ(list.size(), 1u);
    ASSERT_GE(list[0].chain.size(), 2u);
    ASSERT_TRUE(list[0].chain.back().is_self_signed());
    quorvant_sign::TrustStore trust;
    trust.certificates.push_back(list[0].chain.back().der);
    list = quorvant_sign::pdf::listing::list(*doc, shared, trust);
    EXPECT_EQ(list[0].status, SignatureStatus::Valid);
    std::vector<std::string> said;
    for (const auto& d : list[0].details)
        said.push_back(d.english);
    EXPECT_NE(std::ranges::find(said, "The signer's identity is valid."), said.end());
}

} // namespace

}  // namespace signature_corpus_test
