// Page operations on real files, read back by peer tools.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "quorvant_cos/document/xref.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_organize/deletion.hpp"
#include "quorvant_organize/pages.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "support.hpp"

namespace corpus_test {

namespace {

using namespace organize_test;
namespace pages = quorvant_organize::pages;
namespace tk = quorvant_testkit;

// `pdfinfo -box` per page: every "Page N …" line of page N without its number, in order.
std::map<int, std::vector<std::string>> boxes_by_page(const std::string& path, std::size_t n) {
    // A range from 1 to n makes pdfinfo print a "Page N" line for each box and size; without -f
    // and -l it reports the first page alone, and its lines carry no page number.
    auto r = tk::run_tool({"pdfinfo", "-box", "-f", "1", "-l", std::to_string(n), path});
    std::map<int, std::vector<std::string>> out;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string page;
        int number = 0;
        // "Page    3 size: 612 x 792 pts" gives "Page" and 3, so it is kept. "Pages: 12" also
        // parses as a word and a number, and only the comparison with "Page" turns it away.
        if (!(words >> page >> number) || page != "Page") continue;
        std::string rest;
        std::getline(words, rest);
        // The rest keeps its leading blank. The number is gone, so the lines of page 1 after a
        // move can be compared directly with those the page had under its old number.
        out[number].push_back(rest);
    }
    return out;
}

// 0 no problem, 2 errors, 3 warnings.
int qpdf_check(const std::string& path) {
    // The exit code alone is returned, so callers decide whether a warning (3) is acceptable: the
    // move test tolerates it, the deletion tests demand 0.
    return tk::run_tool({"qpdf", "--check", path}).exit_code;
}

// For each usable corpus file, moves the last page to the front, writes the whole document anew
// and compares every page's boxes with those of the page it came from.
TEST(MovePages, LastPageToTheFrontOfEveryCorpusFile) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf") || !tk::tool_exists("pdfinfo")) GTEST_SKIP() << "peer tools";
    tk::TempDir dir;
    int tried = 0;
    for (const auto& file : tk::corpus_files()) {
        const auto bytes = tk::read_file(file.path.string());
        auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
        auto opened = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
        // A file that does not open, or that has fewer than two pages, has nothing to move and is
        // passed over without counting as tried.
        if (!opened) continue;
        auto n = pages::page_count(*opened);
        if (!n || *n < 2) continue;
        // Files whose pages peer tools count otherwise show nothing about our tree.
        auto before = boxes_by_page(file.path.string(), *n);
        if (before.size() != *n) continue;
        SCOPED_TRACE(file.rel);
        // Counted only once all filters are passed, so the total at the end says how many files
        // were really moved.
        ++tried;
        auto doc = opened->clone();
        // Indices count from 0 here: with 5 pages this moves index 4 to position 0. The peer tools
        // below count from 1.
        ASSERT_TRUE(pages::move_pages(doc, {*n - 1}, 0));
        auto written = quorvant_cos::writer::write_full(doc, {});
        ASSERT_TRUE(written) << written.error().message();
        const auto out = dir.file("moved.pdf");
        tk::write_file(out, std::string(written->begin(), written->end()));

        // Some corpus files are already in error for qpdf. The written file is held to having no
        // errors only if its source had none, and warnings are accepted either way.
        if (qpdf_check(file.path.string()) != 2) {
            EXPECT_NE(qpdf_check(out), 2);
        }
        auto npages = tk::run_tool({"qpdf", "--show-npages", out});
        EXPECT_EQ(npages.out, std::to_string(*n) + "\n");
        auto after = boxes_by_page(out, *n);
        ASSERT_EQ(after.size(), *n);
        for (int p = 1; p <= static_cast<int>(*n); ++p) {
            // With 5 pages, page 1 of the result was page 5, page 2 was page 1, and page 5 was
            // page 4.
            const int was = p == 1 ? static_cast<int>(*n) : p - 1;
            ASSERT_EQ(after[p], before[was]) << "page " << p;
        }
    }
    // Without this floor the test would still pass if nearly every file were skipped by the
    // filters above.
    EXPECT_GT(tried, 40);
}

// The subsections of the newest cross-reference section of `bytes`; 0 when it cannot tell.
std::size_t newest_subsections(const std::vector<std::uint8_t>& bytes) {
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes);
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!doc) return 0;
    // get_if yields null when the index holds another alternative than a list of sections, and
    // that counts as "cannot tell".
    const auto* s = std::get_if<quorvant_cos::document::XrefIndex::Sections>(&doc->xref().value);
    if (!s || s->sections.empty()) return 0;
    // Sections are listed newest first, so the front one of a document saved as an update is the
    // section that the update added.
    return s->sections.front().section.ranges.size();
}

// Every second page deleted (the first kept) from each file whose newest cross-reference
// section is a stream, saved as an update: qpdf takes the freed objects' entries without a
// warning, and the update lists its entries in a few subsections.
TEST(DeletePages, UpdatesOfCrossReferenceStreamFilesPassQpdf) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    tk::TempDir dir;
    int tried = 0;
    for (const auto& file : tk::corpus_files()) {
        // rfind with position 0 matches only at the start of the path, so this leaves out the
        // files under long/; one of them has a test of its own below.
        if (file.rel.rfind("long/", 0) == 0) continue;
        const auto bytes = tk::read_file(file.path.string());
        auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
        auto opened = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
        if (!opened || opened->revisions().empty() || !opened->revisions().back().is_stream)
            continue;
        if (opened->read_handler()) continue;
        auto n = pages::page_count(*opened);
        // The source must pass qpdf without even a warning. Any complaint about the result then
        // comes from the update and not from the original file.
        if (!n || *n < 2 || qpdf_check(file.path.string()) != 0) continue;
        SCOPED_TRACE(file.rel);
        ++tried;
        auto doc = opened->clone();
        std::vector<std::uint64_t> gone;
        // With 5 pages this collects indices 1 and 3, which leaves pages 1, 3 and 5; index 0 is
        // never taken, so at least one page stays.
        for (std::uint64_t p = 1; p < *n; p += 2) gone.push_back(p);
        ASSERT_TRUE(pages::delete_pages(doc, gone));
        auto written = quorvant_cos::writer::write_incremental(doc, {});
        ASSERT_TRUE(written) << written.error().message();
        const auto out = dir.file("deleted.pdf");
        tk::write_file(out, std::string(written->begin(), written->end()));
        const auto checked = tk::run_tool({"qpdf", "--check", out});
        EXPECT_EQ(checked.exit_code, 0) << checked.out << checked.err;
        auto npages = tk::run_tool({"qpdf", "--show-npages", out});
        EXPECT_EQ(npages.out, std::to_string(*n - gone.size()) + "\n");
        // Deleting alternate pages can free objects scattered over the file. The bound fails if
        // the update lists them as a separate subsection for each.
        EXPECT_LE(newest_subsections(*written), 64u);
    }
    EXPECT_GE(tried, 5);
}

// The long manual after a move and after deleting half its pages, saved as updates: each
// update's section has a few subsections, and qpdf and pdfinfo read the intended pages.
TEST(LongDocument, MoveAndDeleteHalfSaveWithFewSubsections) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf") || !tk::tool_exists("pdftotext")) GTEST_SKIP() << "peer tools";
    const std::string source = (tk::corpus_dir() / "long/pgfmanual.pdf").string();
    const auto bytes = tk::read_file(source);
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    auto opened = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    ASSERT_TRUE(opened);
    const auto n = pages::page_count(*opened).value();
    // Equal first and last page numbers select one page, and the final "-" sends its text to
    // standard output, where run_tool picks it up.
    const auto text = [](const std::string& path, std::uint64_t page) {
        const auto p = std::to_string(page);
        return tk::run_tool({"pdftotext", "-f", p, "-l", p, path, "-"}).out;
    };
    tk::TempDir dir;
    // In the first case index 0 goes to index 9: old pages 2 to 10 move up by one, old page 1
    // becomes page 10, and page 11 onward is untouched. The pairs sample both sides of that
    // boundary.
    struct Case {
        const char* name;
        std::function<bool(Document&)> op;
        std::uint64_t pages;
        // (page of the result, page of the original), counted from 1.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> same;
    } cases[] = {
        {"first page moved to position 10",
         [](Document& d) { return pages::move_pages(d, {0}, 9).has_value(); }, n,
         {{1, 2}, {9, 10}, {10, 1}, {11, 11}}},
        {"every second page deleted",
         [&](Document& d) {
             // For an odd n such as 5, indices 1 and 3 go and (5 + 1) / 2 = 3 pages remain; for n
             // = 6, three go and three remain.
             std::vector<std::uint64_t> gone;
             for (std::uint64_t p = 1; p < n; p += 2) gone.push_back(p);
             return pages::delete_pages(d, gone).has_value();
         },
         (n + 1) / 2, {{1, 1}, {2, 3}, {3, 5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case edits its own clone, so the deletion starts from the untouched manual and not
        // from the result of the move.
        auto doc = opened->clone();
        ASSERT_TRUE(c.op(doc));
        auto written = quorvant_cos::writer::write_incremental(doc, {});
        ASSERT_TRUE(written) << written.error().message();
        // Zero means that the written bytes could not be read back, so it must be ruled out before
        // the upper bound means anything.
        const std::size_t subsections = newest_subsections(*written);
        EXPECT_GT(subsections, 0u);
        EXPECT_LE(subsections, 64u);
        const auto out = dir.file("long.pdf");
        tk::write_file(out, std::string(written->begin(), written->end()));
        const auto checked = tk::run_tool({"qpdf", "--check", out});
        EXPECT_EQ(checked.exit_code, 0) << checked.err;
        EXPECT_EQ(tk::run_tool({"qpdf", "--show-npages", out}).out,
                  std::to_string(c.pages) + "\n");
        for (const auto& [now, was] : c.same) EXPECT_EQ(text(out, now), text(source, was)) << now;
    }
}

// The catalog's /Pages leads straight to a page instead of a tree node. The walk must then list
// that one object, so the page found and the root are the same reference.
TEST(PageWalk, ACatalogWhosePagesIsAPage) {
    QV_REQUIRE_CORPUS();
    const auto bytes = tk::read_file((tk::corpus_dir() / "qpdf/pages-is-page.pdf").string());
    auto doc = open_bytes(bytes);
    auto list = pages::walk(doc);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ(list->front().page, pages::pages_root(doc).value());
}

}  // namespace

}  // namespace corpus_test
