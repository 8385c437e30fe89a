// Page operations on real files, read back by peer tools.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "quorvant_cos/writer/full.hpp"
#include "quorvant_organize/pages.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "support.hpp"

namespace {

using namespace organize_test;
namespace pages = quorvant_organize::pages;
namespace tk = quorvant_testkit;

// `pdfinfo -box` per page: every "Page N …" line of page N without its number, in order.
std::map<int, std::vector<std::string>> boxes_by_page(const std::string& path, std::size_t n) {
    auto r = tk::run_tool({"pdfinfo", "-box", "-f", "1", "-l", std::to_string(n), path});
    std::map<int, std::vector<std::string>> out;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string page;
        int number = 0;
        if (!(words >> page >> number) || page != "Page") continue;
        std::string rest;
        std::getline(words, rest);
        out[number].push_back(rest);
    }
    return out;
}

// 0 no problem, 2 errors, 3 warnings.
int qpdf_check(const std::string& path) {
    return tk::run_tool({"qpdf", "--check", path}).exit_code;
}

TEST(MovePages, LastPageToTheFrontOfEveryCorpusFile) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf") || !tk::tool_exists("pdfinfo")) GTEST_SKIP() << "peer tools";
    tk::TempDir dir;
    int tried = 0;
    for (const auto& file : tk::corpus_files()) {
        const auto bytes = tk::read_file(file.path.string());
        auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
        auto opened = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
        if (!opened) continue;
        auto n = pages::page_count(*opened);
        if (!n || *n < 2) continue;
        // Files whose pages peer tools count otherwise show nothing about our tree.
        auto before = boxes_by_page(file.path.string(), *n);
        if (before.size() != *n) continue;
        SCOPED_TRACE(file.rel);
        ++tried;
        auto doc = opened->clone();
        ASSERT_TRUE(pages::move_pages(doc, {*n - 1}, 0));
        auto written = quorvant_cos::writer::write_full(doc, {});
        ASSERT_TRUE(written) << written.error().message();
        const auto out = dir.file("moved.pdf");
        tk::write_file(out, std::string(written->begin(), written->end()));

        if (qpdf_check(file.path.string()) != 2) {
            EXPECT_NE(qpdf_check(out), 2);
        }
        auto npages = tk::run_tool({"qpdf", "--show-npages", out});
        EXPECT_EQ(npages.out, std::to_string(*n) + "\n");
        auto after = boxes_by_page(out, *n);
        ASSERT_EQ(after.size(), *n);
        for (int p = 1; p <= static_cast<int>(*n); ++p) {
            const int was = p == 1 ? static_cast<int>(*n) : p - 1;
            ASSERT_EQ(after[p], before[was]) << "page " << p;
        }
    }
    EXPECT_GT(tried, 40);
}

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
