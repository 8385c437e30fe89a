/*
 * Builds small PDFs from literal object text and checks how the page functions read and change a
 * page tree: which nodes count as pages, what rotation a page ends up with, and what a rotation
 * request writes or refuses. open() turns a body into a parsed Document, and kTree is the shared
 * sample, whose pages are objects 3, 5, 6 and 8 at indexes 0 to 3. Indexes passed in start at 0,
 * while error messages count pages from 1.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/pages.hpp"
#include "quorvant_testkit/fixture.hpp"

namespace pages_test {

namespace {

using namespace quorvant_organize;
using quorvant_cos::document::Document;

// The body must define object 1 as the catalog, because the trailer names 1 0 R as /Root.
Document open(const std::string& body) {
    auto text = quorvant_testkit::build_pdf("%PDF-1.7\n" + body +
                                            "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\n"
                                            "startxref\n{{startxref}}\n%%EOF\n");
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    EXPECT_TRUE(doc.has_value());
    return std::move(*doc);
}

// A tree with Rotate 90 on the root, an intermediate node without Type, a page listed twice,
// a direct dictionary in Kids, a Pages node without Kids, a Page with Kids and a cycle.
const char* kTree =
    "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
    "2 0 obj << /Type /Pages /Rotate 90 /Count 99 /Kids [3 0 R << /Type /Page >> 4 0 R 3 0 R"
    " 7 0 R 8 0 R] >> endobj\n"
    "3 0 obj << /Type /Page /Rotate -90 >> endobj\n"
    "4 0 obj << /Kids [5 0 R 6 0 R 2 0 R] >> endobj\n"
    "5 0 obj << /Rotate 45.5 >> endobj\n"
    "6 0 obj << /Type /Page /Kids [9 0 R] >> endobj\n"
    "7 0 obj << /Type /Pages >> endobj\n"
    "8 0 obj << /Type /Page /Rotate 180.0 >> endobj\n"
    "9 0 obj << /Type /Page >> endobj\n";

// Object 4 has /Kids but no /Type and is walked as a node; 5 has neither and counts as a page. 6
// says /Page, so its /Kids are ignored and 9 is never reached.
TEST(PageWalk, ListsPagesDepthFirstSkippingMalformedNodes) {
    auto doc = open(kTree);
    auto list = pages::walk(doc);
    ASSERT_TRUE(list);
    std::vector<std::uint32_t> nums;
    for (auto& e : *list) nums.push_back(e.page.num);
    EXPECT_EQ(nums, (std::vector<std::uint32_t>{3, 5, 6, 8}));
    // The count comes from the walk; /Count 99 on the root has no say.
    EXPECT_EQ(pages::page_count(doc).value(), 4u);
    // Rotations: own -90, own 45.5 (counts as 0), inherited 90, own real 180.
    std::vector<int> turns;
    for (std::uint64_t i = 0; i < 4; ++i) turns.push_back(pages::page_rotation(doc, i).value());
    EXPECT_EQ(turns, (std::vector<int>{270, 0, 90, 180}));
    EXPECT_EQ(pages::page_rotation(doc, 4).error().message(), "page 5 does not exist");
}

TEST(PageWalk, PagesThatIsNotAReferenceIsNoTree) {
    auto doc = open("1 0 obj << /Type /Catalog /Pages << /Type /Pages /Kids [] >> >> endobj\n");
    EXPECT_EQ(pages::page_count(doc).error().message(), "the document has no page tree");
}

TEST(RotatePages, WritesTheTurnOnListedPagesOnly) {
    auto doc = open(kTree);
    // Each mention of an index adds a turn: index 2 goes 90 + 90 + 90 = 270, and index 0 goes 270
    // + 90 = 360, which reads back as 0.
    ASSERT_TRUE(pages::rotate_pages(doc, {0, 2, 3, 2}, 90));
    std::vector<int> turns;
    for (std::uint64_t i = 0; i < 4; ++i) turns.push_back(pages::page_rotation(doc, i).value());
    // Page 2 inherited 90 and was listed twice; page 1 is untouched.
    EXPECT_EQ(turns, (std::vector<int>{0, 0, 270, 270}));
    EXPECT_EQ(doc.get(6)->as_dict()->get("Rotate")->as_int(), 270);
    EXPECT_EQ(doc.get(8)->as_dict()->get("Rotate")->as_int(), 270);
    // The root keeps its own Rotate for the other pages.
    EXPECT_EQ(doc.get(2)->as_dict()->get("Rotate")->as_int(), 90);
    ASSERT_TRUE(pages::rotate_pages(doc, {1}, -90));
    EXPECT_EQ(pages::page_rotation(doc, 1).value(), 270);
    ASSERT_TRUE(pages::rotate_pages(doc, {1}, 360));
    EXPECT_EQ(pages::page_rotation(doc, 1).value(), 270);
}

TEST(RotatePages, RefusesBeforeChangingAnything) {
    auto doc = open(kTree);
    EXPECT_EQ(pages::rotate_pages(doc, {0}, 45).error().message(),
              "rotation must be a multiple of 90 degrees");
    // Index 0 is valid and comes first, so the empty edit list below shows that indexes are
    // checked before the first write.
    EXPECT_EQ(pages::rotate_pages(doc, {0, 9}, 90).error().message(), "page 10 does not exist");
    EXPECT_TRUE(doc.edits().empty());
    auto empty = open("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                      "2 0 obj << /Type /Pages /Kids [] >> endobj\n");
    EXPECT_EQ(pages::rotate_pages(empty, {0}, 90).error().message(),
              "the document's page tree lists no pages: the file is damaged");
}

}  // namespace

}  // namespace pages_test
