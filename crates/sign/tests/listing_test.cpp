#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_forms/field_walk.hpp"
#include "quorvant_sign/available.hpp"
#include "quorvant_sign/pdf/cache.hpp"
#include "quorvant_sign/service.hpp"
#include "quorvant_sign/testing/listing.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace listing_test {

namespace {

using quorvant_sign::testing::same_listing;

using quorvant_cos::document::Document;

std::optional<Document> open_text(const std::string& text) {
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!doc) return std::nullopt;
    return *doc;
}

// Signed fields (a /V dictionary with /ByteRange) are signed; empty signature fields are listed
// unsigned; fields of other types are not listed. /FT is inherited from a parent.
TEST(Listing, SignedFieldsOfTheStore) {
    auto doc = open_text(quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R 7 0 R] >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj
4 0 obj << /FT /Sig /T (Approval) /V 8 0 R /Rect [0 0 10 10] /Subtype /Widget >> endobj
5 0 obj << /FT /Sig /T (Empty) /Rect [0 0 10 10] /Subtype /Widget >> endobj
6 0 obj << /FT /Tx /T (Name) /V (x) >> endobj
7 0 obj << /FT /Sig /T (group) /Kids [9 0 R] >> endobj
8 0 obj << /Type /Sig /Filter /Adobe.PPKLite /ByteRange [0 10 20 30] /Contents <00> /Name (A. Signer) >> endobj
9 0 obj << /T (inner) /Parent 7 0 R /V << /ByteRange [0 1 2 3] >> >> endobj
)"));
    ASSERT_TRUE(doc);
    auto list = quorvant_sign::list_signed_fields(*doc);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].field_name, "Approval");
    EXPECT_TRUE(list[0].is_signed);
    EXPECT_EQ(list[0].signer_name, "A. Signer");
    EXPECT_EQ(list[1].field_name, "Empty");
    EXPECT_FALSE(list[1].is_signed);
    EXPECT_EQ(list[2].field_name, "group.inner");
    EXPECT_TRUE(list[2].is_signed);

    auto service = quorvant_sign::default_service();
    quorvant_sign::DigestCache digests;
    // The validating listing walks the signature fields as signing does: the named parent of
    // a signed kid is a field of its own, unsigned.
    const auto full = service->list_cached(*doc, nullptr, {}, digests);
    std::vector<std::pair<std::string, bool>> seen;
    for (const auto& x : full) seen.emplace_back(x.field_name, x.is_signed);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{
                        {"Approval", true}, {"Empty", false}, {"group", false}, {"group.inner", true}}));
    EXPECT_TRUE(quorvant_sign::available(*service));
}

// A signed widget on a page that no /AcroForm lists still counts.
TEST(Listing, SignedWidgetOutsideTheFieldList) {
    auto doc = open_text(quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >> endobj
4 0 obj << /Type /Annot /Subtype /Widget /FT /Sig /T (Lonely) /Rect [0 0 0 0] /V << /ByteRange [0 1 2 3] >> >> endobj
)"));
    ASSERT_TRUE(doc);
    auto list = quorvant_sign::list_signed_fields(*doc);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].field_name, "Lonely");
    EXPECT_TRUE(list[0].is_signed);
}

TEST(Listing, ACyclicFieldTreeEnds) {
    auto doc = open_text(quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj
4 0 obj << /FT /Sig /T (a) /Kids [5 0 R] >> endobj
5 0 obj << /T (b) /Kids [4 0 R 5 0 R] >> endobj
)"));
    ASSERT_TRUE(doc);
    EXPECT_TRUE(quorvant_sign::list_signed_fields(*doc).empty());
}

std::string manifest_password(const quorvant_testkit::CorpusFile& f) {
    if (f.password.size() < 2 || f.password[0] != '\'') return {};
    return f.password.substr(1, f.password.find('\'', 1) - 1);
}

// A corpus file's bytes, opened by the store with the manifest's password; no document when the
// store refuses it.
struct CorpusDoc {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::string password;
    std::optional<Document> doc;
};
CorpusDoc open_corpus(const quorvant_testkit::CorpusFile& f) {
    CorpusDoc out;
    const std::string file_text = quorvant_testkit::read_file(f.path.string());
    out.bytes =
        std::make_shared<const std::vector<std::uint8_t>>(file_text.begin(), file_text.end());
    out.password = manifest_password(f);
    quorvant_cos::document::Credentials cred;
    if (!out.password.empty()) cred.password = out.password;
    if (auto doc = Document::open_as(out.bytes, cred, Document::kMaxDecodeLimit)) out.doc = std::move(*doc);
    return out;
}

// The names of the signed signature fields the peer reports.
std::multiset<std::string> peer_signed(const std::string& path, const std::string& password) {
    std::vector<std::string> argv = {"pdfsig", "-nocert", "-no-ocsp"};
    if (!password.empty()) {
        argv.push_back("-upw");
        argv.push_back(password);
    }
    argv.push_back(path);
    auto r = quorvant_testkit::run_tool(argv);
    std::multiset<std::string> names;
    std::istringstream lines(r.out);
    std::string line, pending;
    bool have = false;
    auto flush = [&] {
        if (have) names.insert(pending);
        have = false;
    };
    const std::string key = "  - Signature Field Name: ";
    while (std::getline(lines, line)) {
        if (line.starts_with("Signature #")) flush();
        else if (line.starts_with(key)) {
            pending = line.substr(key.size());
            have = true;
        } else if (line.find("is not signed") != std::string::npos) {
            have = false;
        }
    }
    flush();
    return names;
}

TEST(Listing, AgreesWithThePeerOnTheCorpus) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("pdfsig")) {
        if (std::getenv("CI")) FAIL() << "pdfsig missing";
        GTEST_SKIP() << "pdfsig missing";
    }
    // Files where the two readings differ for a reason of their own: none known.
    const std::set<std::string> known = {};
    int compared = 0, with_signatures = 0;
    for (const auto& f : quorvant_testkit::corpus_files()) {
        SCOPED_TRACE(f.rel);
        auto [buf, password, doc] = open_corpus(f);
        if (!doc) continue;  // the store refuses it; nothing to list
        std::multiset<std::string> ours;
        for (const auto& s : quorvant_sign::list_signed_fields(*doc))
            if (s.is_signed) ours.insert(s.field_name);
        const auto theirs = peer_signed(f.path.string(), password);
        ++compared;
        if (!theirs.empty()) ++with_signatures;
        if (known.contains(f.rel)) continue;
        EXPECT_EQ(ours, theirs);
    }
    EXPECT_GT(compared, 200);
    EXPECT_GE(with_signatures, 8);
}

// The listing told ahead which objects are widgets (all of them asked, or every other one, the
// rest read as usual) lists what the listing that reads each page annotation itself lists, on
// every file of the corpus the store opens: signed, damaged and encrypted ones among them.
TEST(Listing, AWidgetIndexListsTheSame) {
    QV_REQUIRE_CORPUS();
    auto service = quorvant_sign::default_service();
    int compared = 0, listed = 0;
    for (const auto& f : quorvant_testkit::corpus_files()) {
        if (f.bytes > (8 << 20)) continue;
        SCOPED_TRACE(f.rel);
        auto [buf, password, doc] = open_corpus(f);
        if (!doc) continue;
        quorvant_sign::WidgetIndex all, half;
        const auto numbers = doc->object_numbers();
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            const quorvant_cos::ObjRef ref{numbers[i], doc->generation(numbers[i])};
            const bool widget = quorvant_forms::store::page_widget(*doc, quorvant_cos::Object(ref));
            all.emplace(ref, widget);
            if (i % 2 == 0) half.emplace(ref, widget);
        }
        const auto plain = quorvant_sign::list_signed_fields(*doc);
        EXPECT_TRUE(same_listing(quorvant_sign::list_signed_fields(*doc, &all), plain));
        EXPECT_TRUE(same_listing(quorvant_sign::list_signed_fields(*doc, &half), plain));
        // The service's indexed listing is its full one.
        quorvant_sign::DigestCache digests, fresh;
        EXPECT_TRUE(same_listing(service->list_indexed(*doc, buf, {}, digests, all),
                                 service->list_cached(*doc, buf, {}, fresh)));
        ++compared;
        if (!plain.empty()) ++listed;
    }
    EXPECT_GT(compared, 200);
    EXPECT_GE(listed, 8) << "the corpus holds files with signature fields";
}

}  // namespace

}  // namespace listing_test
