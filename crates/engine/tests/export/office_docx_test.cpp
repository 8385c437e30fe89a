// The DOCX writer over hand-built pages: runs, sections, the choice of layout, tables, pictures
// and their limits, the background, and every package part read back by xmllint.

#include "quorvant_export/as_docx.hpp"
#include "quorvant_testkit/tool.hpp"

#include "export/office_check.hpp"
#include "export/office_pages.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace office_docx_test {
namespace {

using namespace quorvant_export::layout;
using office_pages::blk;
using office_pages::bytes_of;
using office_pages::page_of;
using quorvant_export::as_docx::docx;
using quorvant_export::as_docx::hex;
using quorvant_export::as_docx::run_xml;
using quorvant_export::as_docx::section;
namespace as_html = quorvant_export::as_html;

constexpr std::string_view kLetterSection =
    "<w:sectPr><w:type w:val=\"nextPage\"/><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar "
    "w:top=\"1440\" "
    "w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\" "
    "w:gutter=\"0\"/></w:sectPr>";

// A written DOCX and its body.
class Package : public office_check::Package {
  public:
    explicit Package(const std::vector<Page>& pages,
                     std::uint64_t budget = quorvant_export::as_html::kPictureBudget,
                     std::string_view title = "T")
        : office_check::Package(docx(pages, title, budget), "out.docx") {}
    // The text inside w:body.
    std::string body() const {
        const std::string d = part("word/document.xml");
        const auto a = d.find("<w:body>"), b = d.rfind("</w:body>");
        return a == std::string::npos || b == std::string::npos ? "no body"
                                                                : d.substr(a + 8, b - a - 8);
    }
};

using office_check::count;

Image picture(Rect rect, std::size_t bytes = 10) {
    Image im;
    im.data = bytes_of(std::vector<std::uint8_t>(bytes, 7));
    im.rect = rect;
    im.width = rect[2] - rect[0];
    im.height = rect[3] - rect[1];
    return im;
}

TEST(OfficeDocx, RunsColoursAndSections) {
    EXPECT_EQ(hex({0, 0, 0}), "");
    EXPECT_EQ(hex({1, 0, 0.5}), "FF0080");
    EXPECT_EQ(hex({2, -1, NAN}), "FF0000");
    struct Case {
        const char* name;
        std::string xml;
        std::string expected;
    };
    const Case cases[] = {
        {"black, 12 points", run_xml("a", 12, false, false, {0, 0, 0}),
         "<w:r><w:rPr><w:sz w:val=\"24\"/></w:rPr><w:t xml:space=\"preserve\">a</w:t></w:r>"},
        {"bold italic pink", run_xml("b", 10.25, true, true, {1, 0, 0.5}),
         "<w:r><w:rPr><w:b/><w:i/><w:color w:val=\"FF0080\"/><w:sz w:val=\"21\"/></w:rPr>"
         "<w:t xml:space=\"preserve\">b</w:t></w:r>"},
        {"sizes clamp to 1–1638 points; not finite is 12",
         run_xml("", 0.1, false, false, {0, 0, 0}) + run_xml("", 5000, false, false, {0, 0, 0}) +
             run_xml("", NAN, false, false, {0, 0, 0}),
         "<w:r><w:rPr><w:sz w:val=\"2\"/></w:rPr><w:t xml:space=\"preserve\"></w:t></w:r>"
         "<w:r><w:rPr><w:sz w:val=\"3276\"/></w:rPr><w:t xml:space=\"preserve\"></w:t></w:r>"
         "<w:r><w:rPr><w:sz w:val=\"24\"/></w:rPr><w:t xml:space=\"preserve\"></w:t></w:r>"},
        // Twentieths of a point, rounded toward closer, at most a tenth of the size; a wider
        // or unknown tracking writes nothing.
        {"tracking: closer by 0.13 points, by a hair, by more than a tenth of the size",
         run_xml("t", 10, false, false, {0, 0, 0}, {}, -0.13) + run_xml("t", 10, false, false, {0, 0, 0}, {}, -0.01) +
             run_xml("t", 10, false, false, {0, 0, 0}, {}, -5),
         "<w:r><w:rPr><w:spacing w:val=\"-3\"/><w:sz w:val=\"20\"/></w:rPr><w:t xml:space=\"preserve\">t</w:t></w:r>"
         "<w:r><w:rPr><w:spacing w:val=\"-1\"/><w:sz w:val=\"20\"/></w:rPr><w:t xml:space=\"preserve\">t</w:t></w:r>"
         "<w:r><w:rPr><w:spacing w:val=\"-20\"/><w:sz w:val=\"20\"/></w:rPr><w:t xml:space=\"preserve\">t</w:t></w:r>"},
        {"tracking: wider, none, not finite",
         run_xml("t", 10, false, false, {0, 0, 0}, {}, 0.5) + run_xml("t", 10, false, false, {0, 0, 0}, {}, 0) +
             run_xml("t", 10, false, false, {0, 0, 0}, {}, NAN) + run_xml("t", NAN, false, false, {0, 0, 0}, {}, -1),
         "<w:r><w:rPr><w:sz w:val=\"20\"/></w:rPr><w:t xml:space=\"preserve\">t</w:t></w:r>"
         "<w:r><w:rPr><w:sz w:val=\"20\"/></w:rPr><w:t xml:space=\"preserve\">t</w:t></w:r>"
         "<w:r><w:rPr><w:sz w:val=\"20\"/></w:rPr><w:t xml:space=\"preserve\">t</w:t></w:r>"
         "<w:r><w:rPr><w:sz w:val=\"24\"/></w:rPr><w:t xml:space=\"preserve\">t</w:t></w:r>"},
        {"escaping: entities, a vertical tab dropped",
         run_xml("<&\"\x0B'", 12, false, false, {0, 0, 0}),
         "<w:r><w:rPr><w:sz w:val=\"24\"/></w:rPr><w:t "
         "xml:space=\"preserve\">&lt;&amp;&quot;'</w:t></w:r>"},
        {"Letter", section(612, 792), std::string(kLetterSection)},
        {"a small page: margins an eighth", section(100, 50),
         "<w:sectPr><w:type w:val=\"nextPage\"/><w:pgSz w:w=\"2000\" w:h=\"1000\"/><w:pgMar "
         "w:top=\"125\" "
         "w:right=\"250\" w:bottom=\"125\" w:left=\"250\" w:header=\"62\" w:footer=\"62\" "
         "w:gutter=\"0\"/></w:sectPr>"},
        {"sizes clamp to 144–31680 twips; not finite is 12240", section(1, INFINITY),
         "<w:sectPr><w:type w:val=\"nextPage\"/><w:pgSz w:w=\"144\" w:h=\"12240\"/><w:pgMar "
         "w:top=\"1440\" "
         "w:right=\"18\" w:bottom=\"1440\" w:left=\"18\" w:header=\"720\" w:footer=\"720\" "
         "w:gutter=\"0\"/></w:sectPr>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.xml, c.expected);
    }
}

// Flowing paragraphs keep the white the page leaves above them (less a line change's, at most two
// lines, none at a column's top) and no room below; runs and cells name their font.
TEST(OfficeDocx, ParagraphsKeepThePagesSpacingAndRunsTheirFont) {
    struct Case {
        const char* name;
        Block block;
        std::int64_t before;  // twips
    };
    Block mono = blk("First", 100, 700);
    mono.font = "Courier New";
    Block odd = blk("Odd & name", 100, 500);
    odd.font = "A&B";
    const Case cases[] = {
        {"the page's first", mono, 0},
        {"the next line, no white", blk("Close under", 100, 688), 0},
        {"eighteen points of white", blk("After a gap", 100, 660), 300},
        {"a column's white: two lines", blk("Far below", 100, 400), 400},
        {"the next column's top", blk("Column top", 400, 700), 0},
        {"under it again", odd, 0},
        {"a point under it", blk("Point under", 100, 489), 0},
        {"four points under it", blk("Four under", 100, 475), 20},
    };
    std::vector<Block> blocks;
    for (const Case& c : cases) blocks.push_back(c.block);
    const Package p({page_of(blocks)});
    const std::string body = p.body();
    std::size_t at = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = as_html::esc(c.block.text);
        const std::size_t found = body.find(">" + text + "</w:t>", at);
        ASSERT_NE(found, std::string::npos) << body;
        const std::size_t start = body.rfind("<w:p>", found);
        ASSERT_NE(start, std::string::npos);
        const std::string fonts = c.block.font.empty()
                                      ? std::string()
                                      : "<w:rFonts w:ascii=\"" + as_html::esc(c.block.font) + "\" w:hAnsi=\"" +
                                            as_html::esc(c.block.font) + "\" w:cs=\"" +
                                            as_html::esc(c.block.font) + "\"/>";
        EXPECT_EQ(body.substr(start, found + 1 - start),
                  "<w:p><w:pPr><w:spacing w:before=\"" + std::to_string(c.before) +
                      "\" w:after=\"0\"/></w:pPr><w:r><w:rPr>" + fonts +
                      "<w:sz w:val=\"20\"/></w:rPr><w:t xml:space=\"preserve\">");
        at = found;
    }
    EXPECT_EQ(count(body, "<w:rFonts "), 2u);

    // Table cells: no room below their paragraphs, the font of their block.
    auto grid = office_pages::grid_blocks();
    for (Block& b : grid) b.font = "Arial";
    const Package t({page_of(grid)});
    const std::string table = t.body();
    EXPECT_EQ(count(table, "<w:tc>"), 11u);  // one a filler
    EXPECT_EQ(count(table, "<w:p><w:pPr><w:spacing w:after=\"0\"/></w:pPr><w:r><w:rPr><w:rFonts "
                           "w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/>"),
              10u)
        << table;
}

// A page whose text stands in two columns keeps them: the part across its top is a section of
// its own, the columns a section of two columns of the page's widths on the same page, the
// reading goes on in the right column with a column break, paragraphs keep the page's leading
// and the white above them where a figure floats, and a label over a floating picture stays at
// its place over it.
TEST(OfficeDocx, TwoColumnPagesKeepTheirColumns) {
    const auto column = [](std::string text, double l, double top, double leading = 0) {
        Block b = blk(std::move(text), l, top);
        b.rect = {l, top - 30, l + 218, top};
        b.leading = leading;
        return b;
    };
    Block title = blk("A title across the page", 100, 740, 18);
    title.rect[2] = 500;
    const std::string words(300, 'w');
    std::vector<Block> blocks{title,
                              column("Left one " + words, 72, 700, 11),
                              column("Left two " + words, 72, 668),
                              column("Right one " + words, 322, 700),
                              column("Right after the figure " + words, 322, 500),
                              blk("label", 340, 600)};
    Page page = page_of(blocks);
    page.images.push_back(picture({330, 520, 530, 660}));
    const Package p({page});
    const std::string body = p.body();
    // The part across the page, then the columns.
    const std::size_t across = body.find("<w:sectPr><w:type w:val=\"nextPage\"/><w:pgSz w:w=\"12240\" "
                                         "w:h=\"15840\"/><w:pgMar w:top=\"1040\" w:right=\"1440\" "
                                         "w:bottom=\"1440\" w:left=\"1440\" w:header=\"520\" w:footer=\"720\" "
                                         "w:gutter=\"0\"/></w:sectPr>");
    ASSERT_NE(across, std::string::npos) << body;
    EXPECT_LT(body.find(">A title across the page</w:t>"), across);
    EXPECT_TRUE(body.ends_with("<w:sectPr><w:type w:val=\"continuous\"/><w:pgSz w:w=\"12240\" w:h=\"15840\"/>"
                               "<w:pgMar w:top=\"1040\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" "
                               "w:header=\"520\" w:footer=\"720\" w:gutter=\"0\"/><w:cols w:num=\"2\" "
                               "w:space=\"640\"/></w:sectPr>"))
        << body;
    EXPECT_EQ(count(body, "<w:cols "), 1u);
    // One column break, where the right column starts.
    EXPECT_EQ(count(body, "<w:br w:type=\"column\"/>"), 1u);
    EXPECT_NE(body.find("<w:br w:type=\"column\"/></w:r><w:r><w:rPr><w:sz w:val=\"20\"/></w:rPr><w:t "
                        "xml:space=\"preserve\">Right one "),
              std::string::npos)
        << body;
    // The leading of the page; under the part across the page 22 points of white, kept to two
    // lines less a line change's white (17 points); two points above the left column's second
    // paragraph, less than a line change's; the figure's white kept whole above the paragraph
    // after it (170 points less three).
    EXPECT_NE(body.find("<w:spacing w:before=\"340\" w:after=\"0\" w:line=\"220\" w:lineRule=\"exact\"/>"
                        "</w:pPr><w:r><w:rPr><w:sz w:val=\"20\"/></w:rPr><w:t xml:space=\"preserve\">Left one "),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("<w:spacing w:before=\"0\" w:after=\"0\"/></w:pPr><w:r><w:rPr><w:sz w:val=\"20\"/>"
                        "</w:rPr><w:t xml:space=\"preserve\">Left two "),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("<w:spacing w:before=\"3340\" w:after=\"0\"/></w:pPr><w:r><w:rPr><w:sz w:val=\"20\"/>"
                        "</w:rPr><w:t xml:space=\"preserve\">Right after the figure "),
              std::string::npos)
        << body;
    // The label is a text box over the floating picture, not a line of the column.
    EXPECT_EQ(count(body, "<v:rect "), 1u);
    EXPECT_NE(body.find("<w:txbxContent><w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\"/></w:pPr><w:r><w:rPr>"
                        "<w:sz w:val=\"20\"/></w:rPr><w:t xml:space=\"preserve\">label</w:t>"),
              std::string::npos)
        << body;
    EXPECT_EQ(count(body, "<wp:anchor "), 1u);

    // Text mostly across the page is one column, as is a page whose text crosses its middle.
    Page across_page = page_of({blk(words, 72, 700), column("left " + words, 72, 600)});
    across_page.blocks[0].rect[2] = 540;
    Page touching = page_of({column("left " + words, 72, 700), column("right " + words, 288, 700)});
    for (const Page& one : {across_page, touching}) {
        const std::string b = Package({one}).body();
        EXPECT_EQ(count(b, "<w:cols "), 0u) << b;
        EXPECT_TRUE(b.ends_with(std::string(kLetterSection))) << b;
    }
}

// A page full of lines stays one page in the office program: the flow keeps the page's own
// margins where its text needs more room than an inch leaves, with a few lines to spare at the
// foot; on a page of columns a table of the right column read among the left column's lines
// starts the right column instead of lengthening the left one.
TEST(OfficeDocx, FullPagesStayOnTheirPage) {
    if (!office_check::require_soffice()) GTEST_SKIP() << "soffice missing";
    const auto line = [](std::string text, double l, double top) {
        Block b = blk(std::move(text), l, top);
        b.leading = 10;
        return b;
    };
    // Seventy lines of 10 points, 22 points from the top to 70 from the bottom: taller than the
    // 648 points an inch at the head and at the foot leave.
    std::vector<Block> full;
    for (int i = 0; i < 70; ++i) full.push_back(line("Line " + std::to_string(i) + " of a full page", 60, 770 - 10 * i));
    // Two columns of paragraphs of seven lines, each line one word that fills the column's width
    // (so that the office program sets each paragraph in seven lines too), and a table of three
    // rows of three cells at the right column's top, which the reading places among the left
    // column's paragraphs by its height. The left column alone fills the page's 700 points.
    const std::string word(27, 'm');
    std::string seven;
    for (int i = 0; i < 7; ++i) seven += (i ? " " : "") + word;
    const auto paragraph = [&](double l, double top) {
        Block b = blk(seven, l, top);
        b.rect = {l, top - 70, l + 230, top};
        b.leading = 10;
        b.font = "Times New Roman";
        return b;
    };
    std::vector<Block> columns;
    for (int i = 0; i < 10; ++i) columns.push_back(paragraph(54, 740 - 70 * i));
    for (int i = 0; i < 6; ++i) columns.push_back(paragraph(320, 700 - 70 * i));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) columns.push_back(blk("cell" + std::to_string(r) + std::to_string(c), 320 + 80 * c, 735 - 12 * r));
    struct Case {
        const char* name;
        Page page;
        bool in_columns;
    };
    const Case cases[] = {{"a full page of one column", page_of(full), false},
                          {"two full columns and a table", page_of(columns), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Package p({c.page});
        const std::string body = p.body();
        if (c.in_columns) {
            // One break to the right column, and the table after it.
            EXPECT_EQ(count(body, "<w:cols "), 1u) << body;
            ASSERT_EQ(count(body, "<w:br w:type=\"column\"/>"), 1u) << body;
            EXPECT_LT(body.find("<w:br w:type=\"column\"/>"), body.find("<w:tbl>")) << body;
        }
        quorvant_testkit::TempDir dir;
        const std::string back = office_check::soffice_convert(p.path(), "pdf", dir.path());
        ASSERT_FALSE(back.empty());
        const auto info = quorvant_testkit::run_tool({"pdfinfo", back});
        EXPECT_NE(info.out.find("Pages:           1\n"), std::string::npos) << info.out;
    }
}

// A page of code whose typesetter placed each token on its own keeps its lines, and its page in
// the office program: each line one paragraph at the page's leading, none a table.
TEST(OfficeDocx, CodeKeepsItsLinesAndItsPage) {
    if (!office_check::require_soffice()) GTEST_SKIP() << "soffice missing";
    // Fifty lines of 10-point fixed-pitch type, 12 points apart, five points a character, each
    // line four tokens at columns of their own, every other line indented by four.
    std::vector<Block> blocks;
    const auto token = [&](std::string text, int col, double top) {
        const double l = 72 + 5.0 * col;
        Block b = blk(std::move(text), l, top);
        b.rect[2] = l + 5.0 * static_cast<double>(b.text.size());
        b.font = "Courier New";
        blocks.push_back(std::move(b));
    };
    for (int i = 0; i < 50; ++i) {
        const double top = 760 - 12.0 * i;
        const int in = i % 2 == 0 ? 0 : 4;
        const std::string x = "[x=" + std::to_string(i) + ",";
        token("data", in, top);
        token("point", in + 5, top);
        token(x, in + 11, top);
        token("set=a]", in + 12 + static_cast<int>(x.size()), top);
    }
    const Package p({page_of(blocks)});
    const std::string body = p.body();
    EXPECT_EQ(count(body, "<w:tbl>"), 0u);
    EXPECT_EQ(count(body, "w:line=\"240\" w:lineRule=\"exact\""), 50u) << body;
    // The second line indented by four spaces, its tokens a space apart.
    const std::size_t second = body.find(">    data</w:t>");
    ASSERT_NE(second, std::string::npos) << body;
    const std::size_t end = body.find("</w:p>", second);
    for (const char* piece : {"> point</w:t>", "> [x=1,</w:t>", "> set=a]</w:t>"})
        EXPECT_LT(body.find(piece, second), end) << piece;
    quorvant_testkit::TempDir dir;
    const std::string back = office_check::soffice_convert(p.path(), "pdf", dir.path());
    ASSERT_FALSE(back.empty());
    const auto info = quorvant_testkit::run_tool({"pdfinfo", back});
    EXPECT_NE(info.out.find("Pages:           1\n"), std::string::npos) << info.out;
}

// A figure's labels take the figure's height in the office program, not a line each: a row of
// them is one paragraph, each label at a tab stop at its place, the rows as far apart as on the
// page; the code or text beside the figure stands beside it (two cells of a table without
// borders). Each page is full, so a stack of one label a line sends its foot onto another page.
TEST(OfficeDocx, FigureLabelsTakeTheFiguresHeight) {
    if (!office_check::require_soffice()) GTEST_SKIP() << "soffice missing";
    const auto line = [](std::string text, double l, double top) {
        Block b = blk(std::move(text), l, top);
        b.leading = 12;
        return b;
    };
    struct Case {
        const char* name;
        std::vector<Block> blocks;
        bool side_by_side;
    };
    // Twenty lines of text, the figure from 520 to 400 (six rows of labels 24 points apart, their
    // places never in columns), then twenty-four lines more down to 112.
    const auto page = [&](int per_row, double step, double across, bool code) {
        std::vector<Block> blocks;
        for (int i = 0; i < 20; ++i) blocks.push_back(line("Line " + std::to_string(i) + " of the text", 60, 760 - 12.0 * i));
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < per_row; ++c)
                blocks.push_back(blk("T" + std::to_string(r * per_row + c), 70 + step * r + across * c, 520 - 24.0 * r));
        if (code)
            for (int i = 0; i < 10; ++i) {
                Block b = line("point " + std::to_string(i) + ";", 300, 520 - 12.0 * i);
                b.font = "Courier New";
                blocks.push_back(std::move(b));
            }
        for (int i = 0; i < 24; ++i) blocks.push_back(line("Line " + std::to_string(20 + i) + " of the text", 60, 388 - 12.0 * i));
        return blocks;
    };
    const Case cases[] = {
        {"a diagram's labels across the text", page(3, 53, 97, false), false},
        {"a plot's labels beside the code that draws it", page(2, 29, 53, true), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Package p({page_of(c.blocks)});
        const std::string body = p.body();
        // Six rows, each its labels at tab stops of their own.
        EXPECT_EQ(count(body, "<w:tabs>"), 6u) << body;
        EXPECT_EQ(count(body, "<w:tbl>"), c.side_by_side ? 1u : 0u) << body;
        if (c.side_by_side) {
            const std::size_t cell = body.find("</w:tc><w:tc>");
            ASSERT_NE(cell, std::string::npos) << body;
            EXPECT_LT(body.find(">T11</w:t>"), cell);
            EXPECT_GT(body.find(">point 9;</w:t>"), cell);
        }
        quorvant_testkit::TempDir dir;
        const std::string back = office_check::soffice_convert(p.path(), "pdf", dir.path());
        ASSERT_FALSE(back.empty());
        const auto info = quorvant_testkit::run_tool({"pdfinfo", back});
        EXPECT_NE(info.out.find("Pages:           1\n"), std::string::npos) << info.out;
        // Every label is read, a row's left to right.
        const std::string text = office_check::soffice_convert(p.path(), "txt", dir.path());
        ASSERT_FALSE(text.empty());
        const std::string read = quorvant_testkit::read_file(text);
        EXPECT_NE(read.find("T0\tT1"), std::string::npos) << read;
        EXPECT_NE(read.find("Line 43 of the text"), std::string::npos) << read;
    }
}

// The labels of a figure the page draws (a cluster of strokes holding small text) take no more
// of the office program's page than the figure takes of the PDF's, however they stand: twenty
// labels of a line plot, each a little below the one before it (no two share a row), would be
// twenty lines written one a line, taller than the figure, and the page is full.
TEST(OfficeDocx, ADrawnFigureTakesNoMoreThanItsHeight) {
    if (!office_check::require_soffice()) GTEST_SKIP() << "soffice missing";
    // Twenty lines of text at a leading of 12, the figure from 520 to 400, twenty-four lines
    // more down to 112.
    std::vector<Block> blocks;
    for (int i = 0; i < 44; ++i) {
        blocks.push_back(blk("Line " + std::to_string(i) + " of the text", 60, i < 20 ? 760 - 12.0 * i : 388 - 12.0 * (i - 20)));
        blocks.back().leading = 12;
        if (i == 19)
            for (int l = 0; l < 20; ++l) blocks.push_back(blk("P" + std::to_string(l), 70 + 20.0 * l, 520 - 6.0 * l, 8));
    }
    Page page = page_of(std::move(blocks));
    // Its axes and the nineteen strokes of the line through its points.
    page.drawings = {{60, 400, 61, 520}, {60, 400, 480, 401}};
    for (int i = 0; i + 1 < 20; ++i) page.drawings.push_back({76 + 20.0 * i, 510 - 6.0 * (i + 1), 96 + 20.0 * i, 510 - 6.0 * i});
    const Package p({page});
    EXPECT_EQ(count(p.body(), "w:hRule=\"exact\""), 1u) << p.body();
    quorvant_testkit::TempDir dir;
    const std::string back = office_check::soffice_convert(p.path(), "pdf", dir.path());
    ASSERT_FALSE(back.empty());
    EXPECT_NE(quorvant_testkit::run_tool({"pdfinfo", back}).out.find("Pages:           1\n"), std::string::npos);
    // Every label is read, in the page's order, between the text above and below the figure.
    const std::string text = office_check::soffice_convert(p.path(), "txt", dir.path());
    ASSERT_FALSE(text.empty());
    const std::string read = quorvant_testkit::read_file(text);
    std::size_t at = read.find("Line 19 of the text");
    for (int i = 0; i < 20 && at != std::string::npos; ++i) at = read.find("P" + std::to_string(i), at);
    ASSERT_NE(at, std::string::npos) << read;
    EXPECT_NE(read.find("Line 43 of the text", at), std::string::npos) << read;
}

// What stands on one line of the page takes one line in the office program: a key and its note
// set flush right are one paragraph, the note at a tab stop at its place; a figure's label the
// reading took up out of its place goes on the line read before it; the code beside a figure
// whose first line stands a little above the figure's top label stands beside it. Each page is
// full, so a line more sends its foot onto another page.
TEST(OfficeDocx, WhatSharesALineTakesOneLine) {
    if (!office_check::require_soffice()) GTEST_SKIP() << "soffice missing";
    const auto line = [](std::string text, double l, double top) {
        Block b = blk(std::move(text), l, top);
        b.leading = 12;
        return b;
    };
    struct Case {
        const char* name;
        std::vector<Block> blocks;
        const char* joined;  // two texts one paragraph holds
        const char* with;
        const char* read;    // as LibreOffice reads them back
    };
    // Sixty lines of 10-point text 12 points apart from 760 down to 52, ten of them keys with a
    // note at the right margin.
    std::vector<Block> keys;
    for (int i = 0; i < 60; ++i) {
        keys.push_back(line("Key " + std::to_string(i) + " of the list", 60, 760 - 12.0 * i));
        if (i % 6 == 0) keys.push_back(line("(no default)", 480, 760 - 12.0 * i));
    }
    // Fifty-six lines down to 100; after every sixth, a label read there that stands at 90, below
    // them all (nine labels).
    std::vector<Block> strays;
    for (int i = 0; i < 56; ++i) {
        strays.push_back(line("Line " + std::to_string(i) + " of the text", 60, 760 - 12.0 * i));
        if (i % 6 == 5) strays.push_back(blk("L" + std::to_string(i), 60 + 4.0 * i, 90));
    }
    // Twenty lines, a plot's six rows of two tick labels from 520 down, the code beside it from
    // 531 (a line above the top label), then lines down to 76.
    std::vector<Block> figure;
    for (int i = 0; i < 20; ++i) figure.push_back(line("Line " + std::to_string(i) + " of the text", 60, 760 - 12.0 * i));
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 2; ++c) figure.push_back(blk("T" + std::to_string(r * 2 + c), 70 + 29 * r + 53 * c, 520 - 24.0 * r));
    for (int i = 0; i < 12; ++i) {
        Block b = line("point " + std::to_string(i) + ";", 300, 531 - 12.0 * i);
        b.font = "Courier New";
        figure.push_back(std::move(b));
    }
    for (int i = 0; i < 26; ++i) figure.push_back(line("Line " + std::to_string(20 + i) + " of the text", 60, 388 - 12.0 * i));
    const Case cases[] = {
        {"keys and their notes", keys, ">Key 54 of the list</w:t>", ">(no default)</w:t>", "Key 54 of the list\t(no default)"},
        {"labels read out of their place", strays, ">Line 53 of the text</w:t>", ">L53</w:t>", "Line 53 of the text\tL53"},
        {"code a line above the figure's top label", figure, ">T11</w:t>", ">point 11;</w:t>", "T10\tT11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Package p({page_of(c.blocks)});
        const std::string body = p.body();
        const std::size_t a = body.find(c.joined);
        ASSERT_NE(a, std::string::npos) << body;
        const std::size_t b = body.find(c.with, body.rfind("<w:p>", a));
        ASSERT_NE(b, std::string::npos) << body;
        if (std::string_view(c.name).starts_with("code"))
            EXPECT_EQ(count(body, "<w:tbl>"), 1u) << body;  // the figure and the code side by side
        else
            EXPECT_LT(b, body.find("</w:p>", a)) << body;  // in one paragraph
        quorvant_testkit::TempDir dir;
        const std::string back = office_check::soffice_convert(p.path(), "pdf", dir.path());
        ASSERT_FALSE(back.empty());
        const auto info = quorvant_testkit::run_tool({"pdfinfo", back});
        EXPECT_NE(info.out.find("Pages:           1\n"), std::string::npos) << info.out;
        const std::string text = office_check::soffice_convert(p.path(), "txt", dir.path());
        ASSERT_FALSE(text.empty());
        const std::string read = quorvant_testkit::read_file(text);
        EXPECT_NE(read.find(c.read), std::string::npos) << read;
    }
}

// A chart across the top of a page of columns (its bars pictures that float, its tick labels at the
// left column's edge) and its caption across the page go before the columns: the labels do not
// open the columns, the caption keeps its measure, the labels stay at their places beside the
// bars, and the bars share one carrier paragraph instead of taking a line each.
TEST(OfficeDocx, AChartAcrossTheTopOfColumnsStaysAcross) {
    std::vector<Block> blocks;
    for (int i = 0; i < 6; ++i) blocks.push_back(blk(std::to_string(5 * i), 54, 560 + 30.0 * i, 8));
    Block caption = blk("Figure 1. A caption across the page under the chart, long enough for two lines of it", 54, 500);
    caption.rect = {54, 476, 558, 500};
    caption.leading = 12;
    blocks.push_back(caption);
    const std::string words = "words of a column set in its lines one after another";
    for (int i = 0; i < 8; ++i) {
        Block left = blk(words, 54, 460 - 50.0 * i);
        left.rect = {54, 420 - 50.0 * i, 294, 460 - 50.0 * i};
        left.leading = 10;
        blocks.push_back(left);
    }
    for (int i = 0; i < 8; ++i) {
        Block right = blk(words, 318, 460 - 50.0 * i);
        right.rect = {318, 420 - 50.0 * i, 558, 460 - 50.0 * i};
        right.leading = 10;
        blocks.push_back(right);
    }
    Page page = page_of(blocks);
    for (int i = 0; i < 40; ++i) page.images.push_back(picture({80.0 + 11 * i, 540, 92.0 + 11 * i, 712.0 + 2 * (i % 5)}));
    const Package p({page});
    const std::string body = p.body();
    const std::size_t across = body.find("<w:sectPr>");
    ASSERT_NE(across, std::string::npos) << body;
    EXPECT_EQ(count(body, "<w:sectPr>"), 2u) << body;
    EXPECT_EQ(body.substr(across, body.find("</w:sectPr>", across) - across).find("<w:cols "), std::string::npos) << body;
    EXPECT_LT(body.find(">Figure 1. A caption"), across) << body;
    EXPECT_GT(body.find(">" + words), across) << body;
    EXPECT_EQ(count(body, "<wp:anchor "), 40u) << body;
    EXPECT_EQ(count(body, "</wp:anchor></w:drawing></w:r></w:p>"), 1u) << body;
    EXPECT_EQ(count(body, "<v:rect id=\"Text"), 6u) << body;
}

// A page's number standing apart under its text follows the text with no white above it, so that
// a page the office program sets a little taller than its own keeps its number; a line closer
// under the text, or a last line of words, keeps the page's white.
TEST(OfficeDocx, APagesNumberFollowsItsTextWithoutWhite) {
    const auto line = [](std::string text, double l, double top) {
        Block b = blk(std::move(text), l, top);
        b.leading = 12;
        return b;
    };
    struct Case {
        const char* name;
        std::string last;
        double top;          // of the last line; the text above ends at 64
        const char* before;  // its room above, in twips
    };
    const Case cases[] = {{"a page number 16 points under the text", "961", 48, "0"},
                          {"a page number 19 points under the text", "961", 45, "0"},
                          {"a page number 8 points under the text", "961", 56, "100"},
                          {"a last line of words 16 points under the text", "The last line of words on the page", 48, "260"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Block> blocks;
        for (int i = 0; i < 59; ++i) blocks.push_back(line("Line " + std::to_string(i) + " of a full page", 60, 770 - 12.0 * i));
        blocks.push_back(line(c.last, 100, c.top));
        const Package p({page_of(blocks)});
        const std::string body = p.body();
        const std::size_t at = body.find(">" + c.last + "</w:t>");
        ASSERT_NE(at, std::string::npos) << body;
        const std::size_t start = body.rfind("<w:p>", at);
        EXPECT_NE(body.substr(start, at - start).find(std::string("w:before=\"") + c.before + "\""), std::string::npos)
            << body.substr(start, at - start);
    }
}

TEST(OfficeDocx, EmptyDocuments) {
    {
        SCOPED_TRACE("no pages");
        const Package p({});
        EXPECT_EQ(p.body(), "");
        EXPECT_EQ(p.names(),
                  (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels",
                                            "docProps/core.xml", "word/document.xml",
                                            "word/styles.xml", "word/_rels/document.xml.rels"}));
    }
    {
        SCOPED_TRACE("a page without content");
        const Package p({page_of({})}, quorvant_export::as_html::kPictureBudget, "A & B");
        EXPECT_EQ(p.body(), "<w:p><w:pPr><w:spacing w:after=\"0\" w:line=\"20\" "
                            "w:lineRule=\"exact\"/></w:pPr></w:p>" +
                                std::string(kLetterSection));
        EXPECT_NE(p.part("docProps/core.xml").find("<dc:title>A &amp; B</dc:title>"),
                  std::string::npos);
        const std::string doc = p.part("word/document.xml");
        EXPECT_TRUE(doc.starts_with(
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document "));
        EXPECT_NE(doc.find("xmlns:w10=\"urn:schemas-microsoft-com:office:word\""),
                  std::string::npos);
    }
}

TEST(OfficeDocx, LayoutChoice) {
    const auto turned = [](double angle) {
        Block b = blk("turned", 100, 500);
        b.angle = angle;
        return page_of({b, blk("plain", 100, 300)});
    };
    Block heading = blk("Large heading", 100, 520, 30);
    const Block under = blk(std::string(200, 'x'), 100, 510, 10);
    const Block beside = blk("beside", 400, 700, 30);
    Page pictured = page_of({blk("text under a picture", 100, 500)});
    pictured.images.push_back(picture({90, 450, 300, 600}));
    Page apart = page_of({blk("text apart", 100, 300)});
    apart.images.push_back(picture({90, 450, 300, 600}));
    // A figure: labels over a picture, body text above and below it.
    Page figure = page_of({blk("body text above", 100, 700), blk("label", 120, 500),
                           blk("body text below", 100, 300)});
    figure.images.push_back(picture({90, 450, 300, 600}));
    figure.images.push_back(picture({400, 100, 500, 150}));
    Page turned_figure = turned(0.5);
    turned_figure.images.push_back(picture({90, 450, 300, 600}));
    struct Case {
        const char* name;
        Page page;
        bool positioned;
        std::size_t floating;  // pictures anchored to the page
        std::size_t in_line;   // pictures in the flow of the text
    };
    const Case cases[] = {
        {"angle 0.2", turned(0.2), true, 0, 0},
        {"angle 0.05", turned(0.05), false, 0, 0},
        {"large type over a paragraph", page_of({heading, under}), true, 0, 0},
        {"large type beside a paragraph", page_of({beside, under}), false, 0, 0},
        {"a picture over text: the text flows, the picture floats", pictured, false, 1, 0},
        {"a picture apart", apart, false, 0, 1},
        {"a figure with a label and a picture apart", figure, false, 1, 1},
        {"a picture on a page of turned text", turned_figure, true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Package p({c.page});
        const std::string body = p.body();
        EXPECT_EQ(body.find("<v:rect") != std::string::npos, c.positioned) << body;
        EXPECT_EQ(
            body.starts_with("<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"20\" "
                             "w:lineRule=\"exact\"/></w:pPr><w:r><w:pict>"),
            c.positioned);
        EXPECT_EQ(count(body, "<wp:anchor "), c.floating) << body;
        EXPECT_EQ(count(body, "<wp:inline>"), c.in_line) << body;
        if (c.positioned) continue;
        // Every block is a paragraph of the flow, in reading order, none in a text box.
        std::size_t at = 0;
        for (const Block& b : c.page.blocks) {
            const auto found = body.find(">" + b.text + "</w:t>", at);
            EXPECT_NE(found, std::string::npos) << b.text;
            if (found != std::string::npos) at = found;
        }
        EXPECT_EQ(count(body, "<w:txbxContent>"), 0u);
    }
}

TEST(OfficeDocx, PositionedShapes) {
    Block heading = blk("Large heading", 100, 520, 30);
    heading.rect[2] = 300;
    Block under = blk(std::string(200, 'x'), 100, 510, 10);
    under.rect[2] = 500;
    Block turned = blk("turned", 200, 300, 10);
    turned.angle = -90; // reading downwards on the page
    turned.rect = {200, 200, 210, 300};
    Page page = page_of({heading, under, turned});
    page.images.push_back(picture({50, 100, 150, 150}));
    page.images.back().angle = 30;
    const Package p({page});
    const std::string body = p.body();
    EXPECT_NE(
        body.find("<v:rect id=\"Text1\" "
                  "style=\"position:absolute;margin-left:100.000pt;margin-top:272.000pt;"
                  "width:200.000pt;height:30.000pt;rotation:0.000;z-index:-2;"
                  "mso-position-horizontal-relative:page;mso-position-vertical-relative:page\" "
                  "filled=\"f\" stroked=\"f\"><v:textbox inset=\"0,0,0,0\" "
                  "style=\"mso-fit-shape-to-text:t\">"
                  "<w:txbxContent><w:p><w:pPr><w:spacing w:before=\"0\" "
                  "w:after=\"0\"/></w:pPr><w:r><w:rPr>"
                  "<w:sz w:val=\"60\"/></w:rPr><w:t xml:space=\"preserve\">Large "
                  "heading</w:t></w:r></w:p>"
                  "</w:txbxContent></v:textbox><w10:wrap type=\"none\"/></v:rect>"),
        std::string::npos)
        << body;
    EXPECT_NE(
        body.find(
            "id=\"Text2\" style=\"position:absolute;margin-left:100.000pt;margin-top:282.000pt;"
            "width:400.000pt;height:10.000pt;rotation:0.000;z-index:1;"),
        std::string::npos);
    // Turned by 90 degrees the box is one line high and as long as the block is tall.
    EXPECT_NE(
        body.find(
            "id=\"Text3\" style=\"position:absolute;margin-left:155.000pt;margin-top:537.000pt;"
            "width:100.000pt;height:10.000pt;rotation:90.000;z-index:1;"),
        std::string::npos)
        << body;
    EXPECT_NE(
        body.find(
            "<wp:anchor distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\" simplePos=\"0\" "
            "relativeHeight=\"2\" "
            "behindDoc=\"1\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\"><wp:simplePos "
            "x=\"0\" y=\"0\"/>"
            "<wp:positionH relativeFrom=\"page\"><wp:posOffset>635000</wp:posOffset></wp:positionH>"
            "<wp:positionV "
            "relativeFrom=\"page\"><wp:posOffset>8153400</wp:posOffset></wp:positionV>"
            "<wp:extent cx=\"1270000\" cy=\"635000\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" "
            "b=\"0\"/>"
            "<wp:wrapNone/><wp:docPr id=\"1\" name=\"Picture 1\"/>"),
        std::string::npos)
        << body;
    EXPECT_NE(body.find("<a:xfrm rot=\"19800000\"><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1270000\" "
                        "cy=\"635000\"/>"),
              std::string::npos);
    EXPECT_NE(p.part("word/_rels/document.xml.rels")
                  .find("Id=\"rIdImg1\" Type=\"http://schemas.openxmlformats.org/"
                        "officeDocument/2006/relationships/image\" Target=\"media/image1.png\""),
              std::string::npos);
    EXPECT_EQ(p.part("word/media/image1.png"), std::string(10, '\x07'));
}

TEST(OfficeDocx, FlowTablesAndPictures) {
    // Two tables in a row, the second last on the page.
    auto blocks = office_pages::grid_blocks();
    for (Block b : office_pages::grid_blocks()) {
        b.rect[1] -= 200;
        b.rect[3] -= 200;
        blocks.push_back(b);
    }
    Page tables = page_of(blocks);
    const Package p({tables});
    const std::string body = p.body();
    EXPECT_EQ(count(body, "<w:tbl>"), 2u);
    EXPECT_NE(body.find("</w:tbl><w:p/><w:tbl>"), std::string::npos) << body;
    EXPECT_TRUE(body.ends_with(
        "</w:tbl><w:p><w:pPr><w:spacing w:after=\"0\" w:line=\"20\" w:lineRule=\"exact\"/>"
        "</w:pPr></w:p>" +
        std::string(kLetterSection)))
        << body;
    EXPECT_NE(body.find("<w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/><w:gridCol "
                        "w:w=\"800\"/></w:tblGrid>"),
              std::string::npos)
        << body;
    // The heading row: one cell over two columns and one filler.
    EXPECT_NE(
        body.find(
            "<w:tc><w:tcPr><w:tcW w:w=\"4000\" w:type=\"dxa\"/><w:gridSpan w:val=\"2\"/></w:tcPr>"),
        std::string::npos)
        << body;
    EXPECT_NE(body.find("Title across</w:t></w:r></w:p></w:tc><w:tc><w:tcPr><w:tcW w:w=\"0\" "
                        "w:type=\"auto\"/></w:tcPr><w:p/></w:tc></w:tr>"),
              std::string::npos)
        << body;

    // A 1000-point picture on a Letter page is scaled to the text width, 468 points.
    Page wide = page_of({blk("Caption.", 72, 720)});
    wide.images.push_back(picture({0, 100, 1000, 600}));
    const Package q({wide, page_of({blk("Next.", 72, 720)})});
    const std::string flow = q.body();
    EXPECT_NE(flow.find("<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"5943600\" "
                        "cy=\"2971800\"/><wp:docPr id=\"1\" "
                        "name=\"Picture 1\"/>"),
              std::string::npos)
        << flow;
    EXPECT_NE(
        flow.find(
            "<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"5943600\" cy=\"2971800\"/></a:xfrm>"),
        std::string::npos);
    // The first page ends in a section break; the last page's section closes the body.
    EXPECT_NE(flow.find("<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"20\" "
                        "w:lineRule=\"exact\"/>" +
                        std::string(kLetterSection) + "</w:pPr></w:p>"),
              std::string::npos);
    EXPECT_TRUE(flow.ends_with("Next.</w:t></w:r></w:p>" + std::string(kLetterSection)));
}

TEST(OfficeDocx, PictureLimits) {
    // 1001 pictures, one a page: the last is left out without a trace.
    std::vector<Page> pages;
    for (int i = 0; i < 1001; ++i) {
        Page p = page_of({});
        p.images.push_back(picture({100, 100, 200, 200}, 1));
        pages.push_back(std::move(p));
    }
    const auto bytes = docx(pages, "T");
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("many.docx"), std::string(bytes.begin(), bytes.end()));
    const auto names = office_check::zip_names(dir.file("many.docx"));
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) { return n.starts_with("word/media/"); }),
              1000);
    EXPECT_EQ(names.back(), "word/media/image1000.png");
    office_check::expect_xml_parts_valid(dir.file("many.docx"));
    EXPECT_EQ(
        count(office_check::zip_entry(dir.file("many.docx"), "word/document.xml"), "<w:drawing>"),
        1000u);

    // The same picture shown three times is embedded three times, within the budget.
    Page shared = page_of({blk("a", 72, 720), blk("b", 72, 500), blk("c", 72, 300)});
    const Image im = picture({100, 600, 200, 700}, 10);
    for (int i = 0; i < 3; ++i) {
        shared.images.push_back(im);
        shared.images.back().rect[1] -= 200 * i;
        shared.images.back().rect[3] -= 200 * i;
    }
    for (const auto& [budget, kept] :
         {std::pair<std::uint64_t, std::size_t>{30, 3}, {29, 2}, {9, 0}}) {
        SCOPED_TRACE(budget);
        const Package p({shared}, budget);
        EXPECT_EQ(count(p.body(), "<w:drawing>"), kept);
        EXPECT_EQ(count(p.part("word/_rels/document.xml.rels"), "relationships/image\""), kept);
    }
    // A picture without bytes is never embedded.
    Page empty = page_of({blk("a", 72, 720)});
    empty.images.push_back(picture({100, 100, 200, 200}, 0));
    EXPECT_EQ(count(Package({empty}).body(), "<w:drawing>"), 0u);
}

TEST(OfficeDocx, Background) {
    const auto filled = [](std::optional<Rgb> c) {
        Page p = page_of({blk("text", 72, 720)});
        p.background = c;
        return p;
    };
    struct Case {
        const char* name;
        std::vector<Page> pages;
        std::string color; // "" for none
    };
    const Case cases[] = {
        {"every page the same", {filled(Rgb{1, 0, 0.5}), filled(Rgb{1, 0, 0.5})}, "FF0080"},
        {"black counts", {filled(Rgb{0, 0, 0})}, "000000"},
        {"white is the default", {filled(Rgb{1, 1, 1}), filled(Rgb{1, 1, 1})}, ""},
        {"one page without", {filled(Rgb{1, 0, 0}), filled(std::nullopt)}, ""},
        {"two colours", {filled(Rgb{1, 0, 0}), filled(Rgb{0, 1, 0})}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Package p(c.pages);
        const std::string doc = p.part("word/document.xml");
        const auto names = p.names();
        const bool settings =
            std::find(names.begin(), names.end(), "word/settings.xml") != names.end();
        EXPECT_EQ(settings, !c.color.empty());
        if (c.color.empty()) {
            EXPECT_EQ(doc.find("<w:background"), std::string::npos);
            continue;
        }
        EXPECT_NE(doc.find("<w:background w:color=\"" + c.color + "\"/><w:body>"),
                  std::string::npos);
        EXPECT_EQ(p.part("word/settings.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\" "
                                               "standalone=\"yes\"?>\n<w:settings xmlns:w=\"http://"
                                               "schemas.openxmlformats.org/wordprocessingml/2006/"
                                               "main\"><w:displayBackgroundShape/></w:settings>");
        EXPECT_NE(p.part("word/_rels/document.xml.rels").find("Id=\"rIdSettings\""),
                  std::string::npos);
        EXPECT_NE(p.part("[Content_Types].xml").find("/word/settings.xml"), std::string::npos);
    }
}

} // namespace
} // namespace office_docx_test
