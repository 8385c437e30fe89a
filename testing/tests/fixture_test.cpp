/*
 * Checks the PDF template builder and the splitting of the corpus into shards. The builder tests
 * search the finished text for the offsets, lengths and tables that should have replaced the
 * placeholders. The shard test walks the shards for several shard counts and compares what they
 * visit with the whole manifest.
 */
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace fixture_test {

namespace {

TEST(Fixture, ComputesOffsetsLengthsAndXref) {
    auto pdf = quorvant_testkit::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
        "2 0 obj\n<< /Length {{len}} >>\nstream\nhello\nendstream\nendobj\n"
        "{{xref}}trailer\n<< /Size {{size}} /Root 1 0 R /X {{off:2}} >>\nstartxref\n"
        "{{startxref}}\n%%EOF\n");
    auto o1 = pdf.find("1 0 obj");
    auto o2 = pdf.find("2 0 obj");
    // "startxref" ends in the same characters, but the table stands before it, so the first match
    // is the table.
    auto xref = pdf.find("xref\n");
    // The stream is "hello", five bytes: the line break before endstream is not counted.
    EXPECT_NE(pdf.find("/Length 5 "), std::string::npos);
    // Two objects and the free entry 0 make three rows, numbered from 0.
    EXPECT_NE(pdf.find("0 3\n0000000000 65535 f\r\n"), std::string::npos);
    char row[32];
    std::snprintf(row, sizeof row, "%010zu 00000 n", o1);
    EXPECT_NE(pdf.find(row), std::string::npos) << pdf;
    EXPECT_NE(pdf.find("/Size 3 "), std::string::npos);
    EXPECT_NE(pdf.find("startxref\n" + std::to_string(xref) + "\n"), std::string::npos);
    char buf[16];
    // An {{off:2}} outside the table is also written as ten digits with leading zeros.
    std::snprintf(buf, sizeof buf, "/X %010zu", o2);
    EXPECT_NE(pdf.find(buf), std::string::npos);
}

TEST(Fixture, IncrementalSectionsChainWithPrev) {
    auto pdf = quorvant_testkit::build_pdf(
        "%PDF-1.4\n1 0 obj\n<< >>\nendobj\n{{xref}}trailer\n<< /Size {{size}} >>\n"
        "startxref\n{{startxref}}\n%%EOF\n"
        "1 0 obj\n<< /New true >>\nendobj\n{{xref}}trailer\n<< /Size {{size}} /Prev {{prev}} >>\n"
        "startxref\n{{startxref}}\n%%EOF\n");
    auto first = pdf.find("xref\n");
    auto second = pdf.find("xref\n", first + 1);
    EXPECT_NE(pdf.find("/Prev " + std::to_string(first)), std::string::npos);
    // The second section lists just the object redefined since the first: one row, starting at
    // number 1.
    EXPECT_NE(pdf.find("xref\n1 1\n"), std::string::npos) << pdf;
    EXPECT_NE(second, std::string::npos);
}

// The shards of a corpus loop together visit every manifest row once, each shard in manifest
// order; a shard number out of range visits none.
TEST(CorpusShard, EveryRowIsInExactlyOneShard) {
    QV_REQUIRE_CORPUS();
    const auto& files = quorvant_testkit::corpus_files();
    ASSERT_GT(files.size(), 8u);
    // With three more shards than files, at least three shards must come out empty.
    for (const int shards : {1, 2, 7, 16, static_cast<int>(files.size()) + 3}) {
        SCOPED_TRACE(shards);
        std::set<const quorvant_testkit::CorpusFile*> seen;
        for (int s = 0; s < shards; ++s) {
            const quorvant_testkit::CorpusFile* last = nullptr;
            for (const quorvant_testkit::CorpusFile& f : quorvant_testkit::corpus_shard(s, shards)) {
                // Rows are told apart by address, so two rows with equal contents still count as
                // two.
                EXPECT_TRUE(seen.insert(&f).second) << f.rel << " in two shards";
                if (last) {
                    EXPECT_LT(last, &f) << "out of manifest order";
                }
                last = &f;
            }
        }
        // No row came twice, so a full count means that none was left out.
        EXPECT_EQ(seen.size(), files.size());
    }
    // Shards of four run from 0 to 3: -1 and 4 lie just outside, and zero shards have no valid
    // number.
    for (const auto& [shard, shards] : {std::pair{-1, 4}, std::pair{4, 4}, std::pair{0, 0}}) {
        EXPECT_TRUE(quorvant_testkit::corpus_shard(shard, shards).empty()) << shard << "/" << shards;
    }
}

}  // namespace

}  // namespace fixture_test
