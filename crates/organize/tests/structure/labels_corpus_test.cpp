// Page labels of real files, and of documents after pages were inserted, against what qpdf
// reads from them.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "pages/support.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_organize/duplicate.hpp"
#include "quorvant_organize/import/import.hpp"
#include "quorvant_organize/labels.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace labels_corpus_test {

namespace {

using namespace organize_test;
namespace labels = quorvant_organize::labels;
namespace pages = quorvant_organize::pages;
namespace tk = quorvant_testkit;
using labels::LabelStyle;

// Compares the page label ranges that the library reads with the ones qpdf reports in its JSON
// output. One test walks the corpus and reads each file as it stands; the other edits a small
// document in memory, saves it through qpdf_ranges and also checks the library's own reading of
// it. Both turn qpdf's entries into LabelRange values with style_of and prefix_of, so whole
// vectors compare with ==. An unknown or missing style counts as None on this side, which matches
// the library's reader. Both tests skip when qpdf is not installed.
labels::LabelStyle style_of(const nlohmann::json& label) {
    auto s = label.find("/S");
    if (s == label.end()) return LabelStyle::None;
    if (*s == "/D") return LabelStyle::Decimal;
    if (*s == "/R") return LabelStyle::UpperRoman;
    if (*s == "/r") return LabelStyle::LowerRoman;
    if (*s == "/A") return LabelStyle::UpperLetters;
    if (*s == "/a") return LabelStyle::LowerLetters;
    return LabelStyle::None;
}

// qpdf writes text strings as "u:text" (or "b:hex" for bytes that are no text).
std::string prefix_of(const nlohmann::json& label) {
    // A missing or non-string /P gives an empty prefix, the same value a range without a prefix
    // has. Only the "u:" marker is cut off, so "u:A-" becomes "A-"; text with another marker comes
    // back whole.
    auto p = label.find("/P");
    if (p == label.end() || !p->is_string()) return {};
    const std::string text = *p;
    return text.rfind("u:", 0) == 0 ? text.substr(2) : text;
}

TEST(CheckedRanges, EveryCorpusFileReadsAsQpdfDoes) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    // A refusal is an accepted outcome for a real file, but only with one of these texts after the
    // common heading. A new or reworded limit message in the reader has to be added here too.
    const std::set<std::string> reasons{
        "a raw prefix exceeds 2050 bytes",
        "a decoded prefix exceeds 1024 UTF-8 bytes",
        "decoded prefixes exceed 4 MiB in total",
        "a first number exceeds the supported integer range",
        "a number tree reference is cyclic or too deeply nested",
        "the number tree repeats a node or contains a cycle",
        "the number tree has too many entries",
        "the number tree is too deep",
    };
    // Counts the files where both readers delivered ranges. The loop has many ways to move on
    // early, and without this count the test would pass even if it compared nothing.
    int compared = 0;
    for (const auto& file : tk::corpus_files()) {
        if (file.rel.rfind("long/", 0) == 0) continue;
        const auto bytes = tk::read_file(file.path.string());
        auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
        // A file that does not open is left out, since only label reading is judged here.
        auto opened = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
        if (!opened) continue;
        SCOPED_TRACE(file.rel);
        auto read = labels::checked_ranges(*opened);
        if (!read) {
            const std::string text = read.error().message();
            const std::string head = "Page labels could not be processed: ";
            ASSERT_EQ(text.rfind(head, 0), 0u) << text;
            EXPECT_TRUE(reasons.contains(text.substr(head.size()))) << text;
            continue;
        }
        // Only a catalog with PageLabels is worth asking qpdf about.
        auto root = opened->root();
        // Without a PageLabels entry the reader must succeed with an empty list, not fail. This
        // also avoids starting a qpdf process for such files.
        if (!root || !dict(*opened, root->num).get("PageLabels")) {
            EXPECT_TRUE(read->empty());
            continue;
        }
        auto peer = tk::run_tool({"qpdf", "--json", "--json-key=pagelabels", file.path.string()});
        // The last argument turns exceptions off: output that is not JSON gives a discarded value,
        // and the file is passed over instead of ending the test.
        const auto json = nlohmann::json::parse(peer.out, nullptr, false);
        if (json.is_discarded() || !json.contains("pagelabels")) continue;
        auto count = quorvant_organize::pages::page_count(*opened);
        ASSERT_TRUE(count);
        // qpdf lists the ranges that begin on a page of the document.
        std::vector<labels::LabelRange> ours;
        // checked_ranges keeps ranges that start past the last page, so they are dropped before
        // comparing. In a document of 3 pages, starts 0 to 2 stay and a start of 3 goes.
        for (const auto& r : *read)
            if (r.start < *count) ours.push_back(r);
        std::vector<labels::LabelRange> theirs;
        for (const auto& entry : json.at("pagelabels")) {
            const auto& label = entry.at("label");
            // A label without /St counts from 1, so the default must be filled in before the
            // vectors are compared.
            std::uint32_t first = 1;
            if (auto st = label.find("/St"); st != label.end() && st->is_number_integer())
                first = st->get<std::uint32_t>();
            theirs.push_back({prefix_of(label), entry.at("index").get<std::uint64_t>(), first,
                              style_of(label)});
        }
        // The comparison is by position, so the order of the ranges has to agree as well as their
        // contents.
        EXPECT_EQ(ours, theirs);
        ++compared;
    }
    EXPECT_GE(compared, 10);
}

// The ranges qpdf reads from `doc` once saved.
std::vector<labels::LabelRange> qpdf_ranges(const Document& doc) {
    const auto bytes = quorvant_cos::writer::write_incremental(doc, {});
    EXPECT_TRUE(bytes.has_value());
    tk::TempDir dir;
    const std::string path = dir.path() + "/labels.pdf";
    tk::write_file(path, std::string(bytes->begin(), bytes->end()));
    const auto peer = tk::run_tool({"qpdf", "--json", "--json-key=pagelabels", path});
    const auto json = nlohmann::json::parse(peer.out, nullptr, false);
    std::vector<labels::LabelRange> theirs;
    // An empty list stands for unusable qpdf output. It cannot pass unnoticed, because each
    // expected list in the table below has at least one range.
    if (json.is_discarded() || !json.contains("pagelabels")) return theirs;
    for (const auto& entry : json.at("pagelabels")) {
        const auto& label = entry.at("label");
        std::uint32_t first = 1;
        if (auto st = label.find("/St"); st != label.end() && st->is_number_integer())
            first = st->get<std::uint32_t>();
        theirs.push_back({prefix_of(label), entry.at("index").get<std::uint64_t>(), first,
                          style_of(label)});
    }
    return theirs;
}

// Six pages (objects 10 …): i, ii, then 1 … 4.
Document front_matter_doc() {
    std::string kids, body;
    for (int i = 0; i < 6; ++i) {
        kids += std::to_string(10 + i) + " 0 R ";
        body += std::to_string(10 + i) +
                " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj\n";
    }
    // Keys in /Nums are zero-based page indexes: the lower roman range covers indexes 0 and 1, the
    // decimal one indexes 2 to 5. So index 3 is the page labelled "2", which the cases below rely
    // on.
    return open_body("1 0 obj << /Type /Catalog /Pages 2 0 R /PageLabels 3 0 R >> endobj\n"
                     "2 0 obj << /Type /Pages /Kids [" + kids + "] /Count 6 >> endobj\n"
                     "3 0 obj << /Nums [0 << /S /r >> 2 << /S /D >>] >> endobj\n" + body);
}

// Inserting pages must leave the labels of the old pages as they were. That takes a new range
// wherever the numbering is interrupted: a blank page at index 1 splits "i, ii" into a roman range
// from 1 at index 0 and one from 2 at index 2.
TEST(InsertedPages, LabelsShiftAndTheBlockKeepsItsOwn) {
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    using R = labels::LabelRange;
    constexpr auto D = LabelStyle::Decimal;
    constexpr auto r = LabelStyle::LowerRoman;
    // A source of two pages labelled "A-1", "A-2".
    const Document source = open_body(
        "1 0 obj << /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [0 << /S /D /P (A-) >>] >> "
        ">> endobj\n2 0 obj << /Type /Pages /Kids [10 0 R 11 0 R] /Count 2 >> endobj\n"
        "10 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >> endobj\n"
        "11 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >> endobj\n");
    struct Case {
        const char* name;
        // The operations have different result types, so each lambda reduces its result to a bool
        // and all of them fit one signature.
        std::function<bool(Document&)> op;
        // The fields are prefix, zero-based start, first number and style. For the copies of pages
        // 0 and 3 the last range is {"", 5, 2, D}: the copy of "2" sits at index 5, and "3" and
        // "4" at 6 and 7 continue from it, so one range serves all three.
        std::vector<R> want;
    } cases[] = {
        // The old title page still reads "i" and body page 1 still "1".
        {"blank page at the front",
         [](Document& d) { return pages::insert_blank_page(d, 0, 100, 100).has_value(); },
         {{"", 0, 1, D}, {"", 1, 1, r}, {"", 3, 1, D}}},
        {"blank page inside the front matter",
         [](Document& d) { return pages::insert_blank_page(d, 1, 100, 100).has_value(); },
         {{"", 0, 1, r}, {"", 1, 1, D}, {"", 2, 2, r}, {"", 3, 1, D}}},
        // Copies of "i" and "2" go after page "2"; "3" and "4" follow them.
        {"duplicate pages 1 and 4",
         [](Document& d) { return pages::duplicate_pages(d, {0, 3}, std::nullopt).has_value(); },
         {{"", 0, 1, r}, {"", 2, 1, D}, {"", 4, 1, r}, {"", 5, 2, D}}},
        {"duplicate the body's first page to the front",
         [](Document& d) { return pages::duplicate_pages(d, {2}, 0).has_value(); },
         {{"", 0, 1, D}, {"", 1, 1, r}, {"", 3, 1, D}}},
        // The copy of "4" reads "4"; nothing follows it.
        {"duplicate the last page to the end",
         [](Document& d) { return pages::duplicate_pages(d, {5}, 6).has_value(); },
         {{"", 0, 1, r}, {"", 2, 1, D}, {"", 6, 4, D}}},
        {"another file's pages inside the body",
         [&](Document& d) {
             // Both source pages go in at index 3 and keep "A-1" and "A-2" through their own
             // range. The body page "2" moves from index 3 to 5 and needs a decimal range that
             // starts at 2.
             const std::vector<std::uint64_t> both{0, 1};
             return quorvant_organize::import::insert_file_pages(d, source, "src", both, 3, true)
                 .has_value();
         },
         {{"", 0, 1, r}, {"", 2, 1, D}, {"A-", 3, 1, D}, {"", 5, 2, D}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh document for each case, so that no case sees the edits of the one before.
        Document doc = front_matter_doc();
        ASSERT_TRUE(c.op(doc));
        auto read = labels::checked_ranges(doc);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, c.want);
        // The second check goes through a saved file and a separate reader, so an error shared by
        // the library's label writer and reader would still show.
        EXPECT_EQ(qpdf_ranges(doc), c.want);
    }

    // A document without labels stays without.
    Document plain = open_body(
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [10 0 R] /Count 1 >> endobj\n"
        "10 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >> endobj\n");
    // Both ways of adding pages run on the same document, and neither may create a label tree
    // where the catalog had none.
    ASSERT_TRUE(pages::insert_blank_page(plain, 0, 100, 100));
    ASSERT_TRUE(pages::duplicate_pages(plain, {0}, std::nullopt));
    EXPECT_FALSE(dict(plain, 1).get("PageLabels"));
}

}  // namespace

}  // namespace labels_corpus_test
