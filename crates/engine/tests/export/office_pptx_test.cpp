// The PPTX writer over hand-built pages: the slide size, the title, stacked text boxes, tables
// and pictures, and every package part read back by xmllint.

#include "quorvant_export/pptx.hpp"
#include "quorvant_testkit/tool.hpp"

#include "export/office_check.hpp"
#include "export/office_pages.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace office_pptx_test {
namespace {

using namespace quorvant_export::layout;
using office_pages::blk;
using office_pages::bytes_of;
using office_pages::page_of;
using quorvant_export::pptx::pptx;
using quorvant_export::pptx::run_drawingml;

class Package : public office_check::Package {
  public:
    explicit Package(const std::vector<Page>& pages,
                     std::uint64_t budget = quorvant_export::as_html::kPictureBudget)
        : office_check::Package(pptx(pages, "Deck", budget), "out.pptx") {}
    std::string slide(int n) const { return part("ppt/slides/slide" + std::to_string(n) + ".xml"); }
};

using office_check::count;

// The names of the slide's shapes in order ("Title 2", "TextBox 3", …).
std::vector<std::string> shapes(const std::string& slide) {
    std::vector<std::string> out;
    for (auto at = slide.find(" name=\""); at != std::string::npos;
         at = slide.find(" name=\"", at + 1)) {
        const auto end = slide.find('"', at + 7);
        if (end > at + 7) out.push_back(slide.substr(at + 7, end - at - 7));
    }
    return out;
}

TEST(OfficePptx, Runs) {
    EXPECT_EQ(run_drawingml("a<b", 12, false, false, {0, 0, 0}),
              "<a:r><a:rPr sz=\"1200\"/><a:t>a&lt;b</a:t></a:r>");
    EXPECT_EQ(run_drawingml("x", 0.5, true, true, {1, 0, 0.5}),
              "<a:r><a:rPr sz=\"100\" b=\"1\" i=\"1\"><a:solidFill><a:srgbClr "
              "val=\"FF0080\"/></a:solidFill></a:rPr>"
              "<a:t>x</a:t></a:r>");
    EXPECT_EQ(run_drawingml("", NAN, false, false, {0, 0, 0}),
              "<a:r><a:rPr sz=\"1200\"/><a:t></a:t></a:r>");
}

TEST(OfficePptx, NoPagesGiveOneEmptySlide) {
    const Package p({});
    const std::string presentation = p.part("ppt/presentation.xml");
    EXPECT_NE(
        presentation.find(
            "<p:sldIdLst><p:sldId id=\"256\" r:id=\"rIdSld1\"/></p:sldIdLst>"
            "<p:sldSz cx=\"9144000\" cy=\"6858000\"/><p:notesSz cx=\"6858000\" cy=\"9144000\"/>"),
        std::string::npos)
        << presentation;
    EXPECT_EQ(shapes(p.slide(1)), std::vector<std::string>{});
    EXPECT_EQ(
        p.names(),
        (std::vector<std::string>{
            "[Content_Types].xml", "_rels/.rels", "docProps/core.xml", "ppt/presentation.xml",
            "ppt/_rels/presentation.xml.rels", "ppt/slideMasters/slideMaster1.xml",
            "ppt/slideMasters/_rels/slideMaster1.xml.rels", "ppt/slideLayouts/slideLayout1.xml",
            "ppt/slideLayouts/_rels/slideLayout1.xml.rels", "ppt/theme/theme1.xml",
            "ppt/slides/slide1.xml", "ppt/slides/_rels/slide1.xml.rels"}));
}

TEST(OfficePptx, LetterSlideTitleAndTextBoxes) {
    Block big = blk("Big title", 72, 700, 24);
    Block also = blk("Second big", 72, 600, 24);
    Block para = blk(std::string(130, 'w'), 72, 500, 12);
    const Package p({page_of({big, also, para}), page_of({blk("small", 72, 700, 8)})});
    EXPECT_NE(p.part("ppt/presentation.xml").find("<p:sldSz cx=\"7772400\" cy=\"10058400\"/>"),
              std::string::npos);
    const std::string s = p.slide(1);
    // The later of two equal largest blocks is the title.
    EXPECT_EQ(shapes(s), (std::vector<std::string>{"Title 2", "TextBox 3"}));
    EXPECT_NE(
        s.find("<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Title 2\"/><p:cNvSpPr "
               "txBox=\"1\"/><p:nvPr/></p:nvSpPr>"
               "<p:spPr><a:xfrm><a:off x=\"485775\" y=\"628650\"/><a:ext cx=\"6800850\" "
               "cy=\"457200\"/></a:xfrm>"
               "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/></p:spPr><p:txBody>"
               "<a:bodyPr wrap=\"square\" "
               "rtlCol=\"0\"><a:spAutoFit/></a:bodyPr><a:lstStyle/><a:p><a:r>"
               "<a:rPr sz=\"2400\"/><a:t>Second big</a:t></a:r></a:p></p:txBody></p:sp>"),
        std::string::npos)
        << s;
    // "Big title" and the 130 bytes at 12 points share one box: 1 line of 31.2 points + 6, and
    // 3 lines of 15.6 points + 6 = 52.8 points.
    const std::int64_t cy = std::llround((31.2 + 6 + 52.8) * 12700);
    EXPECT_NE(s.find("<a:off x=\"485775\" y=\"" + std::to_string(628650 + 457200 + 228600) +
                     "\"/><a:ext cx=\"6800850\" cy=\"" + std::to_string(cy) + "\"/>"),
              std::string::npos)
        << s;
    EXPECT_EQ(count(s, "<a:p>"), 3u);
    // Every slide has the first page's size; a slide of its own lays out the same way.
    EXPECT_EQ(shapes(p.slide(2)), (std::vector<std::string>{"Title 2"}));
    const std::string rels = p.part("ppt/slides/_rels/slide1.xml.rels");
    EXPECT_NE(
        rels.find("Id=\"rIdLayout\" "
                  "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                  "slideLayout\" Target=\"../slideLayouts/slideLayout1.xml\""),
        std::string::npos);
}

TEST(OfficePptx, ParagraphsTablesAndPictures) {
    auto blocks =
        std::vector<Block>{blk("Slide title", 72, 780, 20), blk("First paragraph", 72, 760),
                           blk("Second paragraph", 72, 730)};
    for (const Block& b : office_pages::grid_blocks())
        blocks.push_back(b);
    blocks.push_back(blk("After the table", 72, 400));
    Page page = page_of(blocks);
    Image im;
    im.data = bytes_of(std::vector<std::uint8_t>(10, 1));
    im.rect = {100, 100, 1100, 300}; // wider than the content: scaled
    page.images = {im, im};
    page.images[1].rect = {100, 0, 150, 50};
    const Package p({page, page});
    const std::string s = p.slide(1);
    EXPECT_EQ(shapes(s), (std::vector<std::string>{"Title 2", "TextBox 3", "Table 4", "TextBox 5",
                                                   "Picture 6", "Picture 7"}))
        << s;
    // The spanning heading cell is followed by its covered cell; borders are single lines.
    EXPECT_NE(
        s.find(
            "<a:tc gridSpan=\"2\"><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr sz=\"1000\"/>"
            "<a:t>Title across</a:t></a:r></a:p></a:txBody><a:tcPr><a:lnL w=\"12700\" cmpd=\"sng\">"
            "<a:solidFill><a:srgbClr val=\"999999\"/></a:solidFill></a:lnL>"),
        std::string::npos)
        << s;
    EXPECT_NE(s.find("</a:tc><a:tc "
                     "hMerge=\"1\"><a:txBody><a:bodyPr/><a:lstStyle/><a:p/></a:txBody><a:tcPr>"),
              std::string::npos);
    EXPECT_EQ(count(s, "cmpd=\""), count(s, "cmpd=\"sng\""));
    EXPECT_EQ(count(s, "<a:tr h=\"304800\">"), 4u);
    // The heading row: its cell, the covered cell and one empty cell.
    EXPECT_EQ(count(s, "</a:tc>"), 12u);
    // Columns of 100, 100 and 40 points fit: no scaling.
    EXPECT_NE(s.find("<a:tblGrid><a:gridCol w=\"1270000\"/><a:gridCol w=\"1270000\"/><a:gridCol "
                     "w=\"508000\"/></a:tblGrid>"),
              std::string::npos)
        << s;
    // The wide picture is scaled to the content width; the small one is centred.
    EXPECT_NE(s.find("<a:ext cx=\"6800850\" cy=\"1360170\"/>"), std::string::npos) << s;
    EXPECT_NE(s.find("<a:off x=\"" + std::to_string(485775 + (6800850 - 635000) / 2) + "\""),
              std::string::npos);
    // Image relationships restart on every slide; media numbers do not.
    const std::string rels2 = p.part("ppt/slides/_rels/slide2.xml.rels");
    EXPECT_NE(
        rels2.find("Id=\"rIdImg1\" "
                   "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                   "image\" Target=\"../media/image3.png\""),
        std::string::npos)
        << rels2;
    EXPECT_NE(p.slide(2).find("<p:cNvPr id=\"2\" name=\"Title 2\"/>"), std::string::npos);
    EXPECT_EQ(p.part("ppt/media/image4.png"), std::string(10, '\x01'));
}

TEST(OfficePptx, ColumnsKeepTheirReadingOrder) {
    // A two-column page whose right column starts a little higher: its paragraphs stay after
    // the left column's, as the page's text came in; a picture between them by position.
    std::vector<Block> blocks{blk("Heading of the slide", 72, 780, 20), blk("left one", 72, 700),
                              blk("left two", 72, 600), blk("right one", 320, 710),
                              blk("right two", 320, 610)};
    Page page = page_of(blocks);
    Image im;
    im.data = bytes_of(std::vector<std::uint8_t>(4, 1));
    im.rect = {72, 640, 100, 650};
    page.images = {im};
    const std::string s = Package({page}).slide(1);
    EXPECT_EQ(shapes(s),
              (std::vector<std::string>{"Title 2", "TextBox 3", "Picture 4", "TextBox 5"}))
        << s;
    const auto at = [&](std::string_view t) {
        return s.find(std::string("<a:t>") + std::string(t) + "</a:t>");
    };
    EXPECT_LT(at("left one"), s.find("<p:pic>"));
    EXPECT_LT(s.find("<p:pic>"), at("left two"));
    EXPECT_LT(at("left two"), at("right one"));
    EXPECT_LT(at("right one"), at("right two"));
}

// The page's largest text is the slide's title only where the page reads no smaller text before
// it: a heading further down, after a running header, or at the top of a column read after
// another, keeps its place among the paragraphs and the slide has no title.
TEST(OfficePptx, ATitleKeepsTheReadingOrder) {
    struct Case {
        const char* name;
        std::vector<Block> blocks;
        bool titled;
        std::vector<std::string> order;  // the texts as the slide holds them
    };
    Block tall = blk("Left column body", 72, 700);
    tall.rect[1] = 300;
    const std::vector<Case> cases{
        {"the heading first", {blk("Heading", 72, 740, 20), blk("Body text", 72, 700)}, true,
         {"Heading", "Body text"}},
        {"a running header above it", {blk("Running header", 72, 770, 8), blk("Heading", 72, 740, 20),
                                       blk("Body text", 72, 700)},
         false, {"Running header", "Heading", "Body text"}},
        {"a heading down the page", {blk("Body text", 72, 700), blk("Heading", 72, 500, 20), blk("More text", 72, 460)},
         false, {"Body text", "Heading", "More text"}},
        {"a heading atop the column read second", {tall, blk("Heading", 320, 700, 20), blk("Right body", 320, 660)},
         false, {"Left column body", "Heading", "Right body"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string s = Package({page_of(c.blocks)}).slide(1);
        const auto names = shapes(s);
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names.front() == "Title 2", c.titled) << s;
        std::vector<std::size_t> at;
        for (const std::string& t : c.order) at.push_back(s.find("<a:t>" + t + "</a:t>"));
        for (std::size_t i = 0; i < at.size(); ++i) {
            EXPECT_NE(at[i], std::string::npos) << c.order[i];
            if (i > 0) {
                EXPECT_LT(at[i - 1], at[i]) << c.order[i];
            }
        }
    }
}

TEST(OfficePptx, NarrowColumnsAndTablePages) {
    // Columns squeezed to the content width never go under 127000 EMU; a page whose only text
    // is a table has no title.
    std::vector<Block> blocks;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 12; ++c)
            blocks.push_back(blk(std::to_string(c), 10 + 100 * c, 700 - 20 * r));
    Page page = page_of(blocks);
    page.width = 50; // the smallest slide: 914400 EMU, 194400 of content
    const Package p({page});
    const std::string s = p.slide(1);
    EXPECT_EQ(shapes(s), (std::vector<std::string>{"Table 2"})) << s;
    EXPECT_EQ(count(s, "<a:gridCol w=\"127000\"/>"), 12u) << s;
}

TEST(OfficePptx, PictureBudget) {
    Page page = page_of({blk("Text", 72, 720)});
    Image im;
    im.data = bytes_of(std::vector<std::uint8_t>(100, 1));
    im.rect = {100, 100, 200, 200};
    page.images = {im, im, im};
    for (const auto& [budget, kept] :
         {std::pair<std::uint64_t, std::size_t>{300, 3}, {250, 2}, {99, 0}}) {
        SCOPED_TRACE(budget);
        const Package p({page}, budget);
        EXPECT_EQ(count(p.slide(1), "<p:pic>"), kept);
        const auto names = p.names();
        EXPECT_EQ(static_cast<std::size_t>(std::count_if(
                      names.begin(), names.end(),
                      [](const std::string& n) { return n.starts_with("ppt/media/"); })),
                  kept);
        EXPECT_EQ(count(p.part("ppt/slides/_rels/slide1.xml.rels"), "relationships/image\""), kept);
    }
}

} // namespace
} // namespace office_pptx_test
