// The space audit on small documents built here and on corpus files: which kind of content
// keeps a shared object, and how the rows add up against the file.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_optimize/audit.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

namespace audit_test {

namespace {

using namespace quorvant_optimize::audit;
using quorvant_cos::document::Document;

Document open_bytes(const std::string& text) {
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    EXPECT_TRUE(doc.has_value());
    return std::move(*doc);
}

std::uint64_t bytes_of(const std::vector<SpaceRow>& rows, SpaceCategory c) {
    return rows.at(static_cast<std::size_t>(c)).bytes;
}

void expect_sums_to(const std::vector<SpaceRow>& rows, std::uint64_t total) {
    ASSERT_EQ(rows.size(), kCategoryCount);
    std::uint64_t sum = 0;
    double percent = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].category, static_cast<SpaceCategory>(i));
        sum += rows[i].bytes;
        percent += rows[i].percent;
    }
    EXPECT_EQ(sum, total);
    EXPECT_NEAR(percent, 100.0, 1e-6);
}

// A page and the form it draws share font 6: the page's resources reach it first, so it is
// counted once, as a font; the form and its content stream, the page's contents, the outline
// and a comment each land in their own row.
TEST(SpaceAudit, SharedObjectsCountOnceUnderTheFirstKindThatReachesThem) {
    const std::string pdf = quorvant_testkit::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj << /Type /Catalog /Pages 2 0 R /Outlines 9 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << /F1 6 0 R >> >> >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R"
        " /Resources << /Font << /F1 6 0 R >> /XObject << /X1 5 0 R >> >> /Annots [8 0 R] >> endobj\n"
        "4 0 obj << /Length 8 >> stream\n/X1 Do  \nendstream endobj\n"
        "5 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 5"
        " /Resources << /Font << /F1 6 0 R >> >> >> stream\nBT ET\nendstream endobj\n"
        "6 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Widths 7 0 R >> endobj\n"
        "7 0 obj [500 500 500] endobj\n"
        "8 0 obj << /Type /Annot /Subtype /Text /Rect [0 0 10 10] /P 3 0 R /Contents (note) >> endobj\n"
        "9 0 obj << /Type /Outlines /Count 0 >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    const Document doc = open_bytes(pdf);
    const auto rows = audit_space(doc, pdf.size());
    expect_sums_to(rows, pdf.size());
    const auto font = bytes_of(rows, SpaceCategory::FontResources);
    EXPECT_GT(font, 0u);
    EXPECT_GT(bytes_of(rows, SpaceCategory::XObjectForms), 0u);
    EXPECT_GT(bytes_of(rows, SpaceCategory::ContentStreams), 0u);
    EXPECT_GT(bytes_of(rows, SpaceCategory::Comments), 0u);
    EXPECT_GT(bytes_of(rows, SpaceCategory::Bookmarks), 0u);
    EXPECT_EQ(bytes_of(rows, SpaceCategory::Images), 0u);
    // Fonts hold objects 6 and 7 exactly once each: less than two copies of the font's share.
    const Document twice = open_bytes(pdf);
    EXPECT_EQ(bytes_of(audit_space(twice, pdf.size()), SpaceCategory::FontResources), font);
    EXPECT_LT(font, 2 * (40 + 120u));
}

// A catalog without pages, a /Resources that is no dictionary and a reference cycle claim
// nothing they cannot reach; the file's bytes fall to the overhead.
TEST(SpaceAudit, MalformedEntriesClaimNothing) {
    const std::string pdf = quorvant_testkit::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj << /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R 2 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /Resources 7 /Annots 5 >> endobj\n"
        "4 0 obj << /First 6 0 R >> endobj\n"
        "6 0 obj << /Next 6 0 R /Parent 4 0 R >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    const Document doc = open_bytes(pdf);
    const auto rows = audit_space(doc, pdf.size());
    expect_sums_to(rows, pdf.size());
    EXPECT_GT(bytes_of(rows, SpaceCategory::Bookmarks), 0u) << "the cycle is walked once";
    EXPECT_EQ(bytes_of(rows, SpaceCategory::FontResources), 0u);
    // A file length below what the objects measure makes the measured sum the total.
    const auto small = audit_space(doc, 1);
    EXPECT_EQ(bytes_of(small, SpaceCategory::DocumentOverhead), 0u);
    expect_sums_to(small, std::accumulate(small.begin(), small.end(), std::uint64_t{0},
                                          [](std::uint64_t s, const SpaceRow& r) { return s + r.bytes; }));
}

// On a real file the images and fonts take most of the bytes, and the rows add up to it.
TEST(SpaceAudit, CorpusFileAddsUpToItsSize) {
    const auto path = quorvant_testkit::corpus_dir() / "pdfjs" / "tracemonkey.pdf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus missing";
    const std::string bytes = quorvant_testkit::read_file(path.string());
    const Document doc = open_bytes(bytes);
    const auto rows = audit_space(doc, bytes.size());
    expect_sums_to(rows, std::max<std::uint64_t>(bytes.size(),
                                                 std::accumulate(rows.begin(), rows.end() - 1, std::uint64_t{0},
                                                                 [](std::uint64_t s, const SpaceRow& r) { return s + r.bytes; })));
    EXPECT_GT(bytes_of(rows, SpaceCategory::FontResources), 0u);
    EXPECT_GT(bytes_of(rows, SpaceCategory::ContentStreams), 0u);
    EXPECT_EQ(label(SpaceCategory::Patterns), "Patterns (graphics objects)");
}

// The rows divide the file: what the categories claim, measured as stored (object-stream
// members by their share of the stream), never passes the file's size, so the total is the
// file and the overhead is what is left.
TEST(SpaceAudit, RowsDivideTheFileAsStored) {
    const char* files[] = {"pdfjs/tracemonkey.pdf", "pdfjs/tracemonkey_with_editable_annotations.pdf",
                           "qpdf/good17.pdf"};
    for (const char* name : files) {
        SCOPED_TRACE(name);
        const auto path = quorvant_testkit::corpus_dir() / name;
        if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus missing";
        const std::string bytes = quorvant_testkit::read_file(path.string());
        const Document doc = open_bytes(bytes);
        const auto rows = audit_space(doc, bytes.size());
        const std::uint64_t claimed = std::accumulate(
            rows.begin(), rows.end() - 1, std::uint64_t{0},
            [](std::uint64_t s, const SpaceRow& r) { return s + r.bytes; });
        EXPECT_LE(claimed, bytes.size());
        EXPECT_GT(claimed, 0u);
        expect_sums_to(rows, bytes.size());
    }
}


// Told of every step, the audit answers what it answers untold, reports steps within its
// total, and ends at the first refusal wherever it comes: no step is reported after it and
// nothing is answered.
TEST(SpaceAudit, ProgressReportsEveryStepAndARefusalStopsTheWalk) {
    const char* files[] = {"pdfjs/tracemonkey.pdf", "qpdf/good17.pdf"};
    for (const char* name : files) {
        SCOPED_TRACE(name);
        const auto path = quorvant_testkit::corpus_dir() / name;
        if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus missing";
        const std::string bytes = quorvant_testkit::read_file(path.string());
        const Document doc = open_bytes(bytes);
        const auto untold = audit_space(doc, bytes.size());

        std::uint64_t steps = 0, last_done = 0, last_total = 0;
        const auto told = audit_space(doc, bytes.size(), [&](std::uint64_t done, std::uint64_t total) {
            ++steps;
            EXPECT_LE(done, total);
            last_done = done;
            last_total = total;
            return true;
        });
        ASSERT_TRUE(told.has_value());
        ASSERT_EQ(told->size(), untold.size());
        for (std::size_t i = 0; i < untold.size(); ++i) {
            EXPECT_EQ((*told)[i].bytes, untold[i].bytes) << label(untold[i].category);
            EXPECT_EQ((*told)[i].percent, untold[i].percent);
        }
        // Each object is measured as a step of its own, after the walk that claims them.
        const std::uint64_t objects = doc.object_numbers().size();
        EXPECT_GE(steps, 2 * objects);
        EXPECT_EQ(last_total, 3 * objects);
        EXPECT_EQ(last_done + 1, last_total);

        for (const std::uint64_t refuse_at : {std::uint64_t{0}, steps / 3, steps / 2, steps - 1}) {
            SCOPED_TRACE(refuse_at);
            std::uint64_t calls = 0;
            const auto stopped = audit_space(doc, bytes.size(), [&](std::uint64_t, std::uint64_t) {
                return calls++ < refuse_at;
            });
            EXPECT_FALSE(stopped.has_value());
            EXPECT_EQ(calls, refuse_at + 1) << "steps went on after the refusal";
        }
        // An empty callback never stops.
        EXPECT_TRUE(audit_space(doc, bytes.size(), AuditProgress{}).has_value());
    }
}

}  // namespace

}  // namespace audit_test
