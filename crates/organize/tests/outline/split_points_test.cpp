// Splitting at the top-level bookmarks of a real book, checked against qpdf's reading of its
// outline.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_organize/import/combine_item.hpp"
#include "quorvant_organize/outline.hpp"
#include "quorvant_organize/pages.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "support.hpp"

namespace split_points_test {

namespace {

using namespace quorvant_organize;
namespace tk = quorvant_testkit;

constexpr auto kAll = std::numeric_limits<std::uint64_t>::max();

// The split points of a list of top-level targets: a part starts at each page that a bookmark
// opens, once per page; a bookmark that opens no page (a web address) starts nothing, as there
// is no page to cut before.
std::vector<std::uint64_t> points_of(std::vector<std::optional<std::uint64_t>> targets) {
    std::vector<std::uint64_t> out;
    for (const auto& t : targets)
        if (t) out.push_back(*t);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// freeculture.pdf has 17 top-level bookmarks: 13 chapters, each opening a page, and four last
// ones ("*get it", "*free-culture.cc", "*lessig.org", "*donate to creative commons") that are
// URI actions with no page destination (qpdf gives them no destpageposfrom1). A split at the
// bookmarks cuts before pages, so only the 13 that lead to a page can start a part; the four
// web links have nowhere to cut. The first chapter ("COVER") opens page 1, which starts the
// first part anyway, so the 13 points make 13 parts, not 17.
TEST(SplitPoints, TopLevelBookmarksOfABookMakeOnePartPerPageTheyOpen) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    const auto path = (tk::corpus_dir() / "pdfjs/freeculture.pdf").string();
    auto peer = tk::run_tool({"qpdf", "--json", "--json-key=outlines", path});
    ASSERT_EQ(peer.exit_code, 0) << peer.err;
    const auto json = nlohmann::json::parse(peer.out);
    std::vector<std::optional<std::uint64_t>> theirs;
    for (const auto& item : json["outlines"]) {
        const auto& page = item["destpageposfrom1"];
        theirs.push_back(page.is_number() ? std::optional(page.get<std::uint64_t>() - 1)
                                          : std::nullopt);
    }
    ASSERT_EQ(theirs.size(), 17u);
    EXPECT_EQ(std::count(theirs.begin(), theirs.end(), std::nullopt), 4);
    EXPECT_TRUE(std::all_of(theirs.end() - 4, theirs.end(), [](const auto& t) { return !t; }));

    auto doc = outline_test::open_bytes(tk::read_file(path));
    const auto top = outline::list(doc, 0, 0, kAll).second;
    std::vector<std::optional<std::uint64_t>> ours;
    for (const auto& b : top) ours.push_back(b.page);
    EXPECT_EQ(ours, theirs);

    const auto points = points_of(ours);
    EXPECT_EQ(points, points_of(theirs));
    ASSERT_EQ(points.size(), 13u);
    EXPECT_EQ(points.front(), 0u);
    const auto count = pages::page_count(doc);
    ASSERT_TRUE(count);
    const auto parts = import::combine::split_ranges(*count, SplitRule{points});
    ASSERT_EQ(parts.size(), 13u);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(parts[i].first, points[i]);
        EXPECT_EQ(parts[i].second, i + 1 < points.size() ? points[i + 1] : *count);
    }
}

}  // namespace

}  // namespace split_points_test
