// Moving, reversing and inserting pages.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "quorvant_organize/pages.hpp"
#include "support.hpp"

namespace operations_test {

namespace {

using namespace organize_test;
namespace pages = quorvant_organize::pages;
using Nums = std::vector<std::uint32_t>;

// Pages 0…5 are objects 10…15, under an intermediate node so that every operation flattens.
Document six_pages() {
    // Page 10 hangs straight from the root and pages 11 to 15 from node 3. No page names a Parent
    // and node 3 has no Count, so a test that later finds these right knows the operation wrote
    // them.
    std::string body = "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                       "2 0 obj << /Type /Pages /Kids [10 0 R 3 0 R] /Count 6 >> endobj\n"
                       "3 0 obj << /Type /Pages /Parent 2 0 R /Kids [11 0 R 12 0 R 13 0 R 14 0 R"
                       " 15 0 R] >> endobj\n";
    for (int n = 10; n < 16; ++n)
        body += std::to_string(n) + " 0 obj << /Type /Page >> endobj\n";
    return open_body(body);
}

// Turns page indices into the object numbers that page_nums gives: page i of six_pages is object
// 10 + i, so order({2, 3}) is {12, 13}.
Nums order(std::initializer_list<std::uint32_t> indices) {
    Nums out;
    for (auto i : indices) out.push_back(10 + i);
    return out;
}

TEST(MovePages, PlacesTheBlockAmongTheUnmovedPages) {
    struct Row {
        // Taken as a set: {3, 2} moves the same block as {2, 3}, in document order, and {1, 1}
        // moves page 1 once.
        std::vector<std::uint64_t> list;
        // Counted among the pages that stay, not in the old order. Moving {2, 3} to 4 leaves 0, 1,
        // 4, 5, and place 4 there is the end. A larger value, such as 99, also means the end.
        std::uint64_t to;
        Nums want;
    };
    const Row rows[] = {
        {{2, 3}, 0, order({2, 3, 0, 1, 4, 5})},
        {{2, 3}, 4, order({0, 1, 4, 5, 2, 3})},
        {{3, 2}, 99, order({0, 1, 4, 5, 2, 3})},
        {{5}, 0, order({5, 0, 1, 2, 3, 4})},
        {{1, 1}, 2, order({0, 2, 1, 3, 4, 5})},
        {{0, 1, 2, 3, 4, 5}, 3, order({0, 1, 2, 3, 4, 5})},
        {{}, 0, order({0, 1, 2, 3, 4, 5})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.list) + " to " + std::to_string(row.to));
        // Each row needs a fresh document, since a move edits the one it is given.
        auto doc = six_pages();
        ASSERT_TRUE(pages::move_pages(doc, row.list, row.to));
        EXPECT_EQ(page_nums(doc), row.want);
        EXPECT_EQ(dict(doc, 2).integer("Count"), 6);
        // Page 14 started under node 3 without a Parent, so naming the root shows that the tree
        // was flattened. This holds even for the row that moves nothing.
        EXPECT_EQ(dict(doc, 14).reference("Parent"), (ObjRef{2, 0}));
    }
}

// The selected positions trade pages among themselves and the others stay put. {4, 1, 3} means
// positions 1, 3 and 4, which then hold pages 4, 3 and 1; the order given has no effect.
TEST(ReversePages, ReversesTheSelectedPositions) {
    auto doc = six_pages();
    ASSERT_TRUE(pages::reverse_pages(doc, {4, 1, 3}));
    EXPECT_EQ(page_nums(doc), order({0, 4, 2, 3, 1, 5}));
    auto all = six_pages();
    ASSERT_TRUE(pages::reverse_pages(all, {0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(page_nums(all), order({5, 4, 3, 2, 1, 0}));
}

// Drops the new page's reference so that the insertion fits the result type of Row::op. Index 0 is
// valid in any document, which leaves the size as the thing under test.
quorvant_core::Result<void, quorvant_organize::OrganizeError> blank(Document& doc, double w,
                                                                    double h) {
    auto added = pages::insert_blank_page(doc, 0, w, h);
    if (!added) return std::unexpected(added.error());
    return {};
}

constexpr const char* kBadSize = "the page size must be between 1 and 14,400 points on each side";

TEST(PageOperations, RefuseBeforeChangingAnything) {
    // The index check comes first, in the order given; then the operation's own checks.
    struct Row {
        const char* what;
        std::function<quorvant_core::Result<void, quorvant_organize::OrganizeError>(Document&)> op;
        // Page numbers in messages start at 1, so index 6 is "page 7". That row also lists 9, but
        // the first bad index is the one reported.
        std::string message;
    };
    // Some rows fail two checks to pin down their order: reversing {7} selects a single page yet
    // reports the missing page, and a height of minus infinity is called not finite rather than
    // out of range.
    const Row rows[] = {
        {"move past the end", [](Document& d) { return pages::move_pages(d, {1, 6, 9}, 0); },
         "page 7 does not exist"},
        {"reverse one page", [](Document& d) { return pages::reverse_pages(d, {2}); },
         "reversing needs at least two pages"},
        {"reverse one page twice", [](Document& d) { return pages::reverse_pages(d, {2, 2}); },
         "reversing needs at least two pages"},
        {"reverse nothing", [](Document& d) { return pages::reverse_pages(d, {}); },
         "reversing needs at least two pages"},
        {"reverse past the end", [](Document& d) { return pages::reverse_pages(d, {7}); },
         "page 8 does not exist"},
        {"blank page NaN wide", [](Document& d) { return blank(d, std::nan(""), 10); },
         "the page size must be a finite number of points"},
        {"blank page infinitely high",
         [](Document& d) { return blank(d, 10, -std::numeric_limits<double>::infinity()); },
         "the page size must be a finite number of points"},
        {"blank page of width 0", [](Document& d) { return blank(d, 0, 10); }, kBadSize},
        {"blank page of negative height", [](Document& d) { return blank(d, 10, -792); },
         kBadSize},
        {"blank page just under a point", [](Document& d) { return blank(d, 0.999, 10); },
         kBadSize},
        {"blank page just over 200 inches", [](Document& d) { return blank(d, 10, 14400.01); },
         kBadSize},
        {"blank page 1e308 wide", [](Document& d) { return blank(d, 1e308, 10); }, kBadSize},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto doc = six_pages();
        auto r = row.op(doc);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), row.message);
        // An empty change map shows that the refusal came before the first write, not after a
        // partial one.
        EXPECT_TRUE(doc.edits().empty());
    }
}

}  // namespace

namespace {

TEST(InsertBlankPage, AddsAnEmptyPageOfTheGivenSize) {
    // Front, middle, just past the last page, and far beyond it; 99 lands where 6 does.
    for (std::uint64_t at : {0u, 3u, 6u, 99u}) {
        SCOPED_TRACE(at);
        auto doc = six_pages();
        auto added = pages::insert_blank_page(doc, at, 300.5, 400);
        ASSERT_TRUE(added) << added.error().message();
        auto nums = page_nums(doc);
        // Must stop the test on a mismatch, because the next line indexes up to 6.
        ASSERT_EQ(nums.size(), 7u);
        EXPECT_EQ(nums[std::min<std::uint64_t>(at, 6)], added->num);
        Dict page = dict(doc, added->num);
        EXPECT_EQ(page.name("Type"), "Page");
        EXPECT_EQ(page.reference("Parent"), (ObjRef{2, 0}));
        EXPECT_EQ(*page.get("MediaBox"),
                  Object(quorvant_cos::Array{Object::integer(0), Object::integer(0),
                                             Object::real(300.5), Object::real(400)}));
        // Present though empty: Resources can be inherited, so a page without its own would take
        // those of a node above.
        EXPECT_EQ(*page.get("Resources"), Object(Dict{}));
        EXPECT_EQ(page.get("Contents"), nullptr);
    }
    // The bounds themselves are sizes a page may have.
    for (const double side : {pages::kMinPageSide, pages::kMaxPageSide}) {
        auto doc = six_pages();
        // Both limits are inclusive, while 0.999 and 14400.01 are refused above.
        EXPECT_TRUE(pages::insert_blank_page(doc, 0, side, side)) << side;
    }
}

TEST(PageOperations, AnEmptyPageListIsADamagedFile) {
    auto doc = open_body("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                         "2 0 obj << /Type /Pages /Kids [] >> endobj\n");
    const std::string damaged = "the document's page tree lists no pages: the file is damaged";
    // With no pages, index 0 is out of range too, but moving and reversing report the damaged tree
    // instead. page_rotation gives the plain index message.
    EXPECT_EQ(pages::move_pages(doc, {0}, 0).error().message(), damaged);
    EXPECT_EQ(pages::reverse_pages(doc, {0, 1}).error().message(), damaged);
    EXPECT_EQ(pages::page_rotation(doc, 0).error().message(), "page 1 does not exist");
    // Nothing listed, nothing refused; a blank page makes the tree whole again.
    EXPECT_TRUE(pages::move_pages(doc, {}, 0));
    // Position 5 is past the end of an empty list, so the page becomes the first and only one.
    ASSERT_TRUE(pages::insert_blank_page(doc, 5, 10, 10));
    EXPECT_EQ(pages::page_count(doc).value(), 1u);
}

}  // namespace

}  // namespace operations_test
