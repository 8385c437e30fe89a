// The page records an open reads from the store's page-tree walk (listed_record), and the ones
// a turn's refresh reads from the working document (walked_records), equal the ones the
// rasteriser reads page by page (page_record): on hand-made pages with the entries that need
// care, and on every corpus file.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_cos/document/document.hpp"
#include "raster/mupdf.hpp"
#include "raster/touched.hpp"

namespace page_records_test {

namespace {

using namespace quorvant_render::raster;

SharedBytes as_bytes(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

SharedBytes read_bytes(const std::filesystem::path& path) {
    const std::string file_text = quorvant_testkit::read_file(path.string());
    return std::make_shared<const std::vector<std::uint8_t>>(file_text.begin(), file_text.end());
}

// Two pages under a node holding `node` entries; the first page holds `page` entries, the
// second none of its own (the first's /Parent is 2 0 R unless `page` names one). Object 9 is an array for entries that refer to it.
SharedBytes two_pages(const std::string& node, const std::string& page) {
    return as_bytes(quorvant_testkit::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
        "2 0 obj\n<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 " + node + " >>\nendobj\n"
        "3 0 obj\n<< /Type /Page " +
        (page.find("/Parent") == std::string::npos ? std::string("/Parent 2 0 R ") : "") + page +
        " >>\nendobj\n"
        "4 0 obj\n<< /Type /Page /Parent 2 0 R >>\nendobj\n"
        "5 0 obj\n<< /Type /Pages /MediaBox [0 0 111 222] /Rotate 270 >>\nendobj\n"
        "9 0 obj\n[0 0 300 400]\nendobj\n"
        "{{xref}}trailer\n<< /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n"));
}

void expect_same(const PageRecord& a, const PageRecord& b) {
    EXPECT_EQ(a.media, b.media);
    EXPECT_EQ(a.crop, b.crop);
    EXPECT_EQ(a.user_unit, b.user_unit);
    EXPECT_EQ(a.rotation, b.rotation);
}

std::optional<quorvant_cos::document::Document> store_of(const SharedBytes& bytes,
                                                         const std::string* password) {
    quorvant_cos::document::Credentials credentials;
    if (password) credentials.password = *password;
    auto doc = quorvant_cos::document::Document::open_as(
        bytes, credentials, quorvant_cos::document::Document::kMaxDecodeLimit);
    if (!doc) return std::nullopt;
    return std::move(*doc);
}

// Every page's record both ways, and the store's records of the same pages when it reads them
// itself; how many pages were compared.
std::size_t compare_pages(const SharedBytes& bytes, const std::string* password,
                          std::uint32_t most = 100'000) {
    auto parsed = open(bytes, password);
    if (!parsed) return 0;
    const std::uint32_t count = page_count(**parsed);
    const std::uint32_t n = std::min(count, most);
    std::vector<std::uint32_t> indices;
    for (std::uint32_t i = 0; i < n; ++i) indices.push_back(i);
    const auto store = store_of(bytes, password);
    const auto walked = store ? walked_records(*store, count, indices) : std::nullopt;
    if (walked) {
        EXPECT_EQ(walked->size(), indices.size());
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        SCOPED_TRACE("page " + std::to_string(i));
        auto listed = listed_record(**parsed, i);
        auto own = page_record(**parsed, i);
        EXPECT_EQ(listed.has_value(), own.has_value());
        if (listed && own) expect_same(*listed, *own);
        if (walked && i < walked->size()) {
            EXPECT_TRUE(own.has_value());
            if (own) {
                expect_same((*walked)[i], *own);
            }
        }
    }
    return n;
}

TEST(PageRecords, TheWalkReadsPagesAsTheRasteriserDoes) {
    struct Row {
        const char* what;
        std::string node;
        std::string page;
    };
    const std::vector<Row> rows = {
        {"own boxes", "", "/MediaBox [0 0 612 792] /CropBox [10 20 500 700]"},
        {"inherited boxes and turn", "/MediaBox [0 0 420 595] /Rotate 90", ""},
        {"own turn over an inherited one", "/Rotate 90 /MediaBox [0 0 200 300]", "/Rotate 180"},
        {"turns that are not quarter turns", "/MediaBox [0 0 200 300]", "/Rotate -90"},
        {"a turn past a whole one", "/MediaBox [0 0 200 300]", "/Rotate 450"},
        {"a turn between quarters", "/MediaBox [0 0 200 300]", "/Rotate 44"},
        {"a real turn", "/MediaBox [0 0 200 300]", "/Rotate 90.0"},
        {"a turn of another kind", "/MediaBox [0 0 200 300]", "/Rotate /Ninety"},
        {"flipped boxes", "", "/MediaBox [612 792 0 0] /CropBox [500 700 10 20]"},
        {"real corners", "", "/MediaBox [0.5 0 595.2756 841.8898] /CropBox [1.1 2.2 3.3 4.4]"},
        {"no media box", "", "/CropBox [0 0 100 100]"},
        {"an empty media box", "", "/MediaBox [0 0 0 792]"},
        {"a box of five numbers", "", "/MediaBox [0 0 300 400 9]"},
        {"a box of three numbers", "", "/MediaBox [0 0 300]"},
        {"a box with a name in it", "", "/MediaBox [0 0 /W 400]"},
        {"a box by reference", "", "/MediaBox 9 0 R"},
        {"a crop box that is a name", "/MediaBox [0 0 300 400]", "/CropBox /Full"},
        {"a user unit", "/MediaBox [0 0 300 400]", "/UserUnit 2.5"},
        {"a user unit below nothing", "/MediaBox [0 0 300 400]", "/UserUnit -1"},
        {"a user unit that is a name", "/MediaBox [0 0 300 400]", "/UserUnit /Big"},
        {"a huge number", "", "/MediaBox [0 0 99999999999999999999999 400]"},
        {"a huge real", "", "/MediaBox [0 0 99999999999999999999999.5 400]"},
        {"a number past 32 bits", "", "/MediaBox [0 0 4294967596 400]"},
        {"a long real", "", "/MediaBox [0 0 612.00000000000000000001 792.123456789012345]"},
        {"a null turn over an inherited one", "/MediaBox [0 0 200 300] /Rotate 90", "/Rotate null"},
        {"a parent that is not the node listing the page", "/MediaBox [0 0 300 400]",
         "/Parent 5 0 R"},
        {"a box given twice", "", "/MediaBox [0 0 100 100] /MediaBox [0 0 300 400]"},
        {"a parent that is a name", "/MediaBox [0 0 300 400]", "/Parent /Up"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(compare_pages(two_pages(row.node, row.page), nullptr), 2u);
    }
}

// A long page list whose object numbers run against the page order, each page a width of its
// own: every page is found by number, in any order, and finding one parses that page and at most
// a few beside it, not every page listed before it.
TEST(PageRecords, FindingAPageParsesFewOthers) {
    constexpr int kPages = 70;
    // Objects 1 (catalog) and 2 (the one node); page i is object kPages + 2 - i, so page 0 has
    // the highest number.
    std::string body = "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                       "2 0 obj\n<< /Type /Pages /Count " + std::to_string(kPages) + " /Kids [";
    for (int i = 0; i < kPages; ++i) body += std::to_string(kPages + 2 - i) + " 0 R ";
    body += "] >>\nendobj\n";
    for (int i = kPages - 1; i >= 0; --i) {
        body += std::to_string(kPages + 2 - i) + " 0 obj\n<< /Type /Page /Parent 2 0 R " +
                "/MediaBox [0 0 " + std::to_string(100 + i) + " 500] >>\nendobj\n";
    }
    body += "{{xref}}trailer\n<< /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n";
    const auto bytes = as_bytes(quorvant_testkit::build_pdf(body));
    auto parsed = open(bytes, nullptr);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(page_count(**parsed), static_cast<std::uint32_t>(kPages));

    const std::size_t before = held_objects(**parsed);
    auto rec31 = page_record(**parsed, 31);
    ASSERT_TRUE(rec31);
    EXPECT_EQ(rec31->media[2], 131.0);
    // The page itself and a few of its neighbours, not the 31 pages before it.
    EXPECT_LE(held_objects(**parsed), before + 5);

    for (int i : {0, kPages - 1, 35, 1, kPages - 2, 12}) {
        SCOPED_TRACE("page " + std::to_string(i));
        auto rec = page_record(**parsed, static_cast<std::uint32_t>(i));
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->media[2], 100.0 + i);
    }
    EXPECT_FALSE(page_record(**parsed, kPages));
    EXPECT_EQ(compare_pages(bytes, nullptr), static_cast<std::size_t>(kPages));
}

// The store reads only plain entries itself and walks no further than the page asked for; for
// anything else the caller goes to the rasteriser.
TEST(PageRecords, TheStoreReadsTurnedPagesOnlyWhenItCanReadThemAsTheRasteriserDoes) {
    struct Row {
        const char* what;
        std::string page;
        std::vector<std::uint32_t> pages;
        bool read;
    };
    const std::vector<Row> rows = {
        {"plain boxes and a turn", "/MediaBox [0.0 0.0 612.0 792.0] /Rotate 90", {0, 1}, true},
        {"no pages asked for", "/MediaBox 9 0 R", {}, true},
        {"the second page only", "/MediaBox 9 0 R", {1}, true},
        {"a box by reference", "/MediaBox 9 0 R", {0}, false},
        {"a real turn", "/Rotate 90.0", {0}, false},
        {"a user unit that is a name", "/UserUnit /Big", {1, 0}, false},
        {"a page past the tree", "", {2}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto bytes = two_pages("/MediaBox [0 0 300 400]", row.page);
        const auto store = store_of(bytes, nullptr);
        ASSERT_TRUE(store);
        const auto walked = walked_records(*store, 2, row.pages);
        ASSERT_EQ(walked.has_value(), row.read);
        if (!walked) continue;
        ASSERT_EQ(walked->size(), row.pages.size());
        auto parsed = open(bytes, nullptr);
        ASSERT_TRUE(parsed);
        for (std::size_t i = 0; i < row.pages.size(); ++i) {
            auto own = page_record(**parsed, row.pages[i]);
            ASSERT_TRUE(own);
            expect_same((*walked)[i], *own);
        }
    }
    // A tree shorter than the count the caller holds: the walk ends before the page.
    const auto store = store_of(two_pages("/MediaBox [0 0 300 400]", ""), nullptr);
    ASSERT_TRUE(store);
    EXPECT_FALSE(walked_records(*store, 5, {3}));
}

TEST(PageRecords, TheWalkReadsEveryCorpusPageAsTheRasteriserDoes) {
    QV_REQUIRE_CORPUS();
    std::size_t pages = 0;
    for (const auto& f : quorvant_testkit::corpus_files()) {
        SCOPED_TRACE(f.rel);
        std::string password;
        if (f.password.size() > 1 && f.password.front() == '\'') {
            auto end = f.password.find_first_of(" '", 1);
            password = f.password.substr(1, end == std::string::npos ? end : end - 1);
        }
        // At most 200 pages a file: the long manuals would only repeat their first pages.
        pages += compare_pages(read_bytes(f.path), password.empty() ? nullptr : &password, 200);
    }
    EXPECT_GT(pages, 1000u);
}

}  // namespace

}  // namespace page_records_test
