// The office export entry: page geometry, fonts, pictures under the budget and titles over
// stand-in readers; then real documents exported to HTML and read back beside pdftotext.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_edit/testing/fake.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/export_office.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_export/as_docx.hpp"
#include "quorvant_export/layout.hpp"
#include "quorvant_export/testing/fake.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "export/office_check.hpp"

namespace office_entry_test {
namespace {

using ::testing::_;
using ::testing::NiceMock;
using quorvant_engine::Services;
using quorvant_engine::Session;
namespace doc = quorvant_engine::document;
namespace layout = quorvant_export::layout;
using quorvant_edit::text::blocks::ReadingBlocks;
using quorvant_edit::text::blocks::TextBlock;
using quorvant_edit::images::PageImage;

// `pages` letter pages; the first turned by `rotation`.
std::string pdf_of(std::size_t pages, int rotation) {
    std::string kids;
    std::string objects;
    for (std::size_t i = 0; i < pages; ++i) {
        const std::size_t num = 3 + i;
        kids += std::to_string(num) + " 0 R ";
        objects += std::to_string(num) + " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]" +
                   (i == 0 && rotation ? " /Rotate " + std::to_string(rotation) : std::string()) +
                   " >> endobj\n";
    }
    return quorvant_testkit::build_pdf("%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                                       "2 0 obj << /Type /Pages /Kids [" + kids + "] /Count " +
                                       std::to_string(pages) + " >> endobj\n" + objects +
                                       "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\n"
                                       "startxref\n{{startxref}}\n%%EOF\n");
}

quorvant_engine::doc_state::Bytes as_bytes(const std::string& s) {
    return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}

class EditFake : public quorvant_edit::testing::FakeService {
public:
    std::vector<PageImage> images;
    std::atomic<int> image_lists{0};
    quorvant_edit::Result<std::vector<PageImage>> reading_images(const quorvant_edit::Doc&,
                                                                 std::uint64_t) override {
        ++image_lists;
        return images;
    }
};

TextBlock text_block(std::string text, std::string font, std::array<double, 4> bounds) {
    TextBlock t;
    t.text = text;
    t.line_text = std::move(text);
    t.font_name = std::move(font);
    t.bounds = bounds;
    t.size = 10;
    return t;
}

PageImage placed(std::uint32_t num) {
    PageImage im;
    im.xobject = quorvant_cos::ObjRef{num, 0};
    im.bounds = {100, 100, 300, 200};
    im.matrix = {200, 0, 0, 100, 100, 100};
    return im;
}

quorvant_export::ImageFile file_of(std::size_t n, std::string kind = "png") {
    quorvant_export::ImageFile f;
    f.kind = std::move(kind);
    f.bytes.assign(n, 1);
    return f;
}

struct Rig {
    std::shared_ptr<NiceMock<EditFake>> edit = std::make_shared<NiceMock<EditFake>>();
    std::shared_ptr<NiceMock<quorvant_export::testing::FakeService>> exporting =
        std::make_shared<NiceMock<quorvant_export::testing::FakeService>>();
    std::unique_ptr<Session> session;
    quorvant_engine::doc_state::DocId id;

    explicit Rig(std::size_t pages = 1, int rotation = 0, std::string name = "report.pdf", std::string pdf = {}) {
        auto services = Services::defaults();
        services.edit = edit;
        services.exporting = exporting;
        session = std::make_unique<Session>(services);
        id = session->open(std::move(name), {}, as_bytes(pdf.empty() ? pdf_of(pages, rotation) : pdf), {}).value();
        ON_CALL(*edit, reading_blocks_checked(_, _)).WillByDefault([](auto&, auto) {
            return quorvant_edit::Result<ReadingBlocks>(ReadingBlocks{});
        });
        ON_CALL(*edit, page_background(_, _)).WillByDefault([](auto&, auto) {
            return quorvant_edit::Result<std::optional<quorvant_edit::Rgb>>(std::nullopt);
        });
    }
    doc::Document& document() { return **session->find(id); }
    doc::ExportPages gather(bool images = true, doc::GatherControl control = {}) {
        auto out = doc::export_pages_checked(document(), session->services(), images, control);
        EXPECT_TRUE(out.has_value());
        return out ? std::move(*out) : doc::ExportPages{};
    }
};

TEST(OfficeEntry, TurnedPageFontsAndBlankParagraphs) {
    Rig rig(1, 90);
    ReadingBlocks read;
    read.blocks = {text_block("Top line", "ABCDEF+Helvetica-BoldOblique", {100, 700, 200, 712}),
                   text_block(" \n  ", "Helvetica", {100, 600, 200, 612}),
                   text_block("Black", "Arial-Black", {100, 500, 200, 512}),
                   text_block("Roman ", "Times-Roman", {100, 400, 200, 412})};
    read.blocks[0].angle = 0;
    read.blocks[3].line_text = " Roman\n";
    read.truncated = true;
    EXPECT_CALL(*rig.edit, reading_blocks_checked(_, 0)).WillOnce([read](auto&, auto) {
        return quorvant_edit::Result<ReadingBlocks>(read);
    });
    const auto got = rig.gather();
    ASSERT_EQ(got.pages.size(), 1u);
    EXPECT_EQ(got.flagged, std::vector<std::uint64_t>{0});
    const layout::Page& page = got.pages[0];
    EXPECT_EQ(page.width, 792);
    EXPECT_EQ(page.height, 612);
    ASSERT_EQ(page.blocks.size(), 3u);  // the blank paragraph is dropped
    // Near the top of the unturned page is near the right edge of the displayed one.
    const auto& top = page.blocks[0];
    EXPECT_NEAR(top.rect[0], 700, 0.01);
    EXPECT_NEAR(top.rect[2], 712, 0.01);
    EXPECT_NEAR(top.rect[1], 412, 0.01);
    EXPECT_NEAR(top.rect[3], 512, 0.01);
    EXPECT_EQ(top.angle, -90);
    struct Style {
        bool bold, italic;
    };
    const Style styles[] = {{true, true}, {true, false}, {false, false}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(page.blocks[i].text);
        EXPECT_EQ(page.blocks[i].bold, styles[i].bold);
        EXPECT_EQ(page.blocks[i].italic, styles[i].italic);
    }
    EXPECT_TRUE(page.blocks[2].space_before);
    EXPECT_TRUE(page.blocks[2].space_after);
    EXPECT_FALSE(page.blocks[0].space_before);
}

// Each paragraph's face: slanted from the reader's flags or from the ways font names mark a slant,
// and the family an office program sets it in, by the kind of the page's font.
TEST(OfficeEntry, FontsGiveTheirSlantAndAnOfficeFamily) {
    struct Case {
        const char* font;
        bool flagged_italic;  // as the reader's descriptor flags say
        bool italic;
        bool bold;
        const char* family;
    };
    const Case cases[] = {
        {"ABCDEF+NimbusRomNo9L-ReguItal", false, true, false, "Times New Roman"},
        {"NimbusRomNo9L-MediItal", false, true, true, "Times New Roman"},
        {"NimbusRomNo9L-Regu", false, false, false, "Times New Roman"},
        {"MinionPro-BoldIt", false, true, true, "Times New Roman"},
        {"Arial,BoldItalic", false, true, true, "Arial"},
        {"Helvetica-Oblique", false, true, false, "Arial"},
        {"CMTI10", false, true, false, "Times New Roman"},
        {"CMMI10", false, true, false, "Times New Roman"},
        {"CMSL12", false, true, false, "Times New Roman"},
        {"CMR10", false, false, false, "Times New Roman"},
        {"CMTT10", false, false, false, "Courier New"},
        {"ABCDEF+NimbusMonL-Regu", false, false, false, "Courier New"},
        {"Courier-Oblique", false, true, false, "Courier New"},
        {"DejaVuSansMono", false, false, false, "Courier New"},
        {"LinLibertineT", true, true, false, "Times New Roman"},
        {"FrutigerLTStd", true, true, false, "Arial"},
        {"Digital-Regular", false, false, false, "Arial"},  // no closing "It"
        {"CMBX10", false, false, true, "Times New Roman"},
        {"", false, false, false, ""},
    };
    Rig rig;
    ReadingBlocks read;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const double y = 700.0 - 20.0 * static_cast<double>(i);
        read.blocks.push_back(text_block("line " + std::to_string(i), cases[i].font, {100, y, 200, y + 10}));
        read.blocks.back().italic = cases[i].flagged_italic;
    }
    EXPECT_CALL(*rig.edit, reading_blocks_checked(_, 0)).WillOnce([read](auto&, auto) {
        return quorvant_edit::Result<ReadingBlocks>(read);
    });
    const auto got = rig.gather();
    ASSERT_EQ(got.pages.at(0).blocks.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const layout::Block& b = got.pages[0].blocks[i];
        SCOPED_TRACE(cases[i].font);
        EXPECT_EQ(b.italic, cases[i].italic);
        EXPECT_EQ(b.bold, cases[i].bold);
        EXPECT_EQ(b.font, cases[i].family);
    }
}

// A word in another face amid a paragraph, which the reading made a block of its own, goes back
// into the paragraph at its place in the text layer, in its own face; the paragraph's leading
// comes from its lines in the layer. A block beside the paragraph, or one the layer reads apart
// from it, stays a paragraph of its own.
TEST(OfficeEntry, WordsInAnotherFaceGoBackIntoTheirParagraph) {
    const std::string pdf = quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << "
        "/F1 5 0 R /F2 6 0 R >> >> >> endobj\n"
        "4 0 obj << >> stream\n"
        "BT /F1 12 Tf 100 700 Td (alpha ) Tj /F2 12 Tf (beta) Tj /F1 12 Tf ( gamma) Tj ET\n"
        "BT /F1 12 Tf 100 600 Td (first line) Tj 0 -14 Td (second line) Tj 0 -14 Td (third) Tj ET\n"
        "BT /F2 12 Tf 400 600 Td (aside) Tj ET\n"
        "endstream endobj\n"
        "5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n"
        "6 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Oblique >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    Rig rig(1, 0, "faces.pdf", pdf);
    ReadingBlocks read;
    // "beta" runs from 132.7 to 156.0; "aside" lies right of the three lines' block.
    read.blocks = {text_block("alpha gamma", "Helvetica", {99, 696, 200, 712}),
                   text_block("beta", "Helvetica-Oblique", {131, 697, 158, 711}),
                   text_block("first line second line third", "Helvetica", {99, 568, 200, 612}),
                   text_block("aside", "Helvetica-Oblique", {399, 597, 430, 611})};
    for (auto& b : read.blocks) b.size = 12;
    EXPECT_CALL(*rig.edit, reading_blocks_checked(_, 0)).WillOnce([read](auto&, auto) {
        return quorvant_edit::Result<ReadingBlocks>(read);
    });
    const auto got = rig.gather(false);
    const auto& blocks = got.pages.at(0).blocks;
    struct Expected {
        std::string text;
        bool italic;
        bool joins;
    };
    // A space between two faces goes with the piece before it.
    const std::vector<Expected> expected{{"alpha ", false, false},
                                         {"beta ", true, true},
                                         {"gamma", false, true},
                                         {"first line second line third", false, false},
                                         {"aside", true, false}};
    ASSERT_EQ(blocks.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(blocks[i].text, expected[i].text);
        EXPECT_EQ(blocks[i].italic, expected[i].italic);
        EXPECT_EQ(blocks[i].joins_previous, expected[i].joins);
    }
    // The pieces stand at the paragraph's top, with no height; the first keeps its bounds.
    EXPECT_NEAR(blocks[0].rect[0], 99, 0.01);
    EXPECT_NEAR(blocks[0].rect[1], 696, 0.01);
    EXPECT_NEAR(blocks[1].rect[1], 712, 0.01);
    EXPECT_NEAR(blocks[1].rect[3], 712, 0.01);
    EXPECT_NEAR(blocks[3].leading, 14, 0.01);
    EXPECT_NEAR(blocks[0].leading, 14, 0.01);  // one line: the page's leading of its size
    // In the DOCX the paragraph is one, its runs in their faces.
    const auto docx = quorvant_export::as_docx::docx(got.pages, "T");
    const office_check::Package package(docx, "faces.docx");
    const std::string body = package.part("word/document.xml");
    EXPECT_NE(body.find(">alpha </w:t></w:r><w:r><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" "
                        "w:cs=\"Arial\"/><w:i/><w:sz w:val=\"24\"/></w:rPr><w:t xml:space=\"preserve\">beta </w:t>"
                        "</w:r><w:r><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/>"
                        "<w:sz w:val=\"24\"/></w:rPr><w:t xml:space=\"preserve\">gamma</w:t></w:r></w:p>"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("w:line=\"280\" w:lineRule=\"exact\"/></w:pPr><w:r><w:rPr><w:rFonts w:ascii=\"Arial\" "
                        "w:hAnsi=\"Arial\" w:cs=\"Arial\"/><w:sz w:val=\"24\"/></w:rPr><w:t "
                        "xml:space=\"preserve\">first line second line third</w:t>"),
              std::string::npos)
        << body;
}

// A paragraph whose full lines the page sets closer than the font's own word spaces gets the
// difference as tracking, spread over its characters and spaces; a ragged one gets none. A
// paragraph of one line takes the leading of the page's paragraphs of its size.
TEST(OfficeEntry, LinesSetCloserThanTheFontGetTrackingAndOneLineTheirPagesPitch) {
    // Times-Roman at 12 points: "a" is 5.328 wide, the space 3; the page sets the spaces at 2
    // (-1 Tw), so each full line is 16 x 5.328 + 3 x 2 = 91.248 where the font gives 94.248:
    // 3 points closer over 16 letters and 3 spaces.
    const std::string line = "(aaaa aaaa aaaa aaaa) Tj 0 -14 Td ";
    const std::string pdf = quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << "
        "/F1 5 0 R >> >> >> endobj\n"
        "4 0 obj << >> stream\n"
        "BT /F1 12 Tf -1 Tw 100 700 Td " + line + line + line + "(aaaa) Tj ET\n"
        "BT /F1 12 Tf 100 600 Td (aaaa aaaa aaaa aaaa) Tj 0 -14 Td (aaaa aaaa aaaa aaaa) Tj 0 -14 Td (aa) Tj ET\n"
        "BT /F1 12 Tf 100 500 Td (one line) Tj ET\n"
        "BT /F1 20 Tf 100 400 Td (larger) Tj ET\n"
        "endstream endobj\n"
        "5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    Rig rig(1, 0, "tight.pdf", pdf);
    ReadingBlocks read;
    read.blocks = {text_block("tight", "Times-Roman", {99, 644, 192, 712}),
                   text_block("natural", "Times-Roman", {99, 568, 196, 612}),
                   text_block("one line", "Times-Roman", {99, 496, 150, 510}),
                   text_block("larger", "Times-Roman", {99, 394, 170, 416})};
    for (auto& b : read.blocks) b.size = 12;
    read.blocks[3].size = 20;
    EXPECT_CALL(*rig.edit, reading_blocks_checked(_, 0)).WillOnce([read](auto&, auto) {
        return quorvant_edit::Result<ReadingBlocks>(read);
    });
    const auto got = rig.gather(false);
    const auto& blocks = got.pages.at(0).blocks;
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_NEAR(blocks[0].tracking, -3.0 / 19.0, 0.02);
    EXPECT_EQ(blocks[1].tracking, 0);  // set at the font's own spaces
    EXPECT_EQ(blocks[2].tracking, 0);  // too short a line to judge by
    EXPECT_NEAR(blocks[0].leading, 14, 0.01);
    EXPECT_NEAR(blocks[2].leading, 14, 0.01);
    EXPECT_EQ(blocks[3].leading, 0);  // no paragraph of its size has a leading
    const auto docx = quorvant_export::as_docx::docx(got.pages, "T");
    const office_check::Package package(docx, "tight.docx");
    const std::string body = package.part("word/document.xml");
    EXPECT_NE(body.find("<w:spacing w:val=\"-4\"/><w:sz w:val=\"24\"/></w:rPr><w:t xml:space=\"preserve\">aaaa aaaa"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("w:line=\"280\" w:lineRule=\"exact\"/></w:pPr><w:r><w:rPr><w:rFonts w:ascii=\"Times New Roman\" "
                        "w:hAnsi=\"Times New Roman\" w:cs=\"Times New Roman\"/><w:sz w:val=\"24\"/></w:rPr><w:t "
                        "xml:space=\"preserve\">one line</w:t>"),
              std::string::npos)
        << body;
}

// A paragraph the reading ran on into the next (its last line the next one's first, further
// down) keeps the page's line pitch as its leading, not the gap between the two; a paragraph of
// one line of its size takes that pitch too, every step of the page counted.
TEST(OfficeEntry, ARunOnParagraphKeepsThePagesPitch) {
    const std::string pdf = quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << "
        "/F1 5 0 R >> >> >> endobj\n"
        "4 0 obj << >> stream\n"
        "BT /F1 10 Tf 100 700 Td (first line) Tj 0 -12 Td (second line) Tj 0 -18 Td (next one) Tj ET\n"
        "BT /F1 10 Tf 100 500 Td (one line) Tj ET\n"
        "endstream endobj\n"
        "5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    Rig rig(1, 0, "run-on.pdf", pdf);
    ReadingBlocks read;
    read.blocks = {text_block("run on", "Times-Roman", {99, 664, 200, 712}),
                   text_block("one line", "Times-Roman", {99, 496, 150, 510})};
    for (auto& b : read.blocks) b.size = 10;
    EXPECT_CALL(*rig.edit, reading_blocks_checked(_, 0)).WillOnce([read](auto&, auto) {
        return quorvant_edit::Result<ReadingBlocks>(read);
    });
    const auto got = rig.gather(false);
    const auto& blocks = got.pages.at(0).blocks;
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_NEAR(blocks[0].leading, 12, 0.01);
    EXPECT_NEAR(blocks[1].leading, 12, 0.01);
}

// A justified paragraph squeezes some lines more than others: its tracking is its tightest full
// line's, so that the office program's lines, broken where they fill, hold as much as the page's
// and the paragraph takes no more lines than it has.
TEST(OfficeEntry, TrackingFollowsTheTightestFullLine) {
    // Times-Roman at 12 points: "a" 5.328 wide, the space 3. Two lines set their spaces at 2
    // (-1 Tw: 3 points closer over 16 letters and 3 spaces) and one at 1 (-2 Tw: 6 points).
    const std::string pdf = quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << "
        "/F1 5 0 R >> >> >> endobj\n"
        "4 0 obj << >> stream\n"
        "BT /F1 12 Tf -1 Tw 100 700 Td (aaaa aaaa aaaa aaaa) Tj 0 -14 Td -2 Tw (aaaa aaaa aaaa aaaa) Tj "
        "0 -14 Td -1 Tw (aaaa aaaa aaaa aaaa) Tj 0 -14 Td (aaaa) Tj ET\n"
        "endstream endobj\n"
        "5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    Rig rig(1, 0, "squeezed.pdf", pdf);
    ReadingBlocks read;
    read.blocks = {text_block("squeezed", "Times-Roman", {99, 644, 190, 712})};
    read.blocks[0].size = 12;
    EXPECT_CALL(*rig.edit, reading_blocks_checked(_, 0)).WillOnce([read](auto&, auto) {
        return quorvant_edit::Result<ReadingBlocks>(read);
    });
    const auto got = rig.gather(false);
    const auto& blocks = got.pages.at(0).blocks;
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_NEAR(blocks[0].tracking, -6.0 / 19.0, 0.02);
}

// Glyphs of the text layer that no paragraph of the reading holds (a figure's labels) are
// paragraphs of their own, one a line, after the paragraph read before them; turned ones stay
// out, as the page keeps flowing.
TEST(OfficeEntry, GlyphsNoParagraphHoldsAreParagraphsOfTheirOwn) {
    const std::string pdf = quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << "
        "/F1 5 0 R >> >> >> endobj\n"
        "4 0 obj << >> stream\n"
        "BT /F1 12 Tf 100 700 Td (Before) Tj ET\n"
        "BT /F1 12 Tf 300 650 Td (label one) Tj 0 -20 Td (label two) Tj ET\n"
        "BT /F1 12 Tf 0 1 -1 0 500 300 Tm (turned) Tj ET\n"
        "BT /F1 12 Tf 100 600 Td (After) Tj ET\n"
        "endstream endobj\n"
        "5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    Rig rig(1, 0, "labels.pdf", pdf);
    ReadingBlocks read;
    read.blocks = {text_block("Before", "Times-Roman", {99, 696, 150, 712}),
                   text_block("After", "Times-Roman", {99, 596, 150, 612})};
    for (auto& b : read.blocks) b.size = 12;
    EXPECT_CALL(*rig.edit, reading_blocks_checked(_, 0)).WillOnce([read](auto&, auto) {
        return quorvant_edit::Result<ReadingBlocks>(read);
    });
    const auto got = rig.gather(false);
    const auto& blocks = got.pages.at(0).blocks;
    std::vector<std::string> texts;
    for (const auto& b : blocks) texts.push_back(b.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Before", "label one", "label two", "After"}));
    ASSERT_EQ(blocks.size(), 4u);
    const auto& label = blocks[1];
    EXPECT_NEAR(label.rect[0], 300, 1.0);
    EXPECT_GT(label.rect[2], 330);
    EXPECT_NEAR((label.rect[1] + label.rect[3]) / 2, 654, 4.0);
    EXPECT_NEAR(label.size, 12, 3.0);
    EXPECT_EQ(label.font, "Times New Roman");  // the kind of the paragraph before it
    EXPECT_EQ(label.angle, 0);
}

// A mark no paragraph holds that the page sets smaller, raised or lowered, touching the end or
// the start of a held word (a degree sign, an exponent, a subscript) is read with that word, as
// the text export reads it, not as a paragraph of its own; level, full-size or distant glyphs
// stay paragraphs of their own.
TEST(OfficeEntry, SmallRaisedOrLoweredMarksJoinTheWordTheyTouch) {
    struct Case {
        const char* name;
        const char* mark;  // drawn beside "90" (12 pt Times at 100 700, 12 pt wide)
        bool first;        // drawn before it
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases{
        {"raised after", "BT /F1 7 Tf 112.3 706 Td (o) Tj ET", false, {"90o"}},
        {"lowered after", "BT /F1 7 Tf 112 697 Td (2) Tj ET", false, {"902"}},
        {"raised before", "BT /F1 7 Tf 95.8 706 Td (+) Tj ET", true, {"+90"}},
        {"level, full size", "BT /F1 12 Tf 112 700 Td (cm) Tj ET", false, {"90", "cm"}},
        {"raised, far", "BT /F1 7 Tf 140 706 Td (o) Tj ET", false, {"90", "o"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = "BT /F1 12 Tf 100 700 Td (90) Tj ET\n";
        const std::string mark = std::string(c.mark) + "\n";
        const std::string content = c.first ? mark + base : base + mark;
        const std::string pdf = quorvant_testkit::build_pdf(
            "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
            "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
            "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << "
            "/F1 5 0 R >> >> >> endobj\n"
            "4 0 obj << >> stream\n" + content +
            "endstream endobj\n"
            "5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >> endobj\n"
            "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
        Rig rig(1, 0, "marks.pdf", pdf);
        ReadingBlocks read;
        read.blocks = {text_block("90", "Times-Roman", {99, 696, 113, 710})};
        read.blocks[0].size = 12;
        EXPECT_CALL(*rig.edit, reading_blocks_checked(_, 0)).WillOnce([read](auto&, auto) {
            return quorvant_edit::Result<ReadingBlocks>(read);
        });
        const auto got = rig.gather(false);
        std::vector<std::string> texts;
        for (const auto& b : got.pages.at(0).blocks) texts.push_back(b.text);
        EXPECT_EQ(texts, c.texts);
    }
}

// A word broken with a hyphen at the end of one paragraph and going on at the start of the next
// (a paragraph running on into the next column) is one word again; a dash after a digit or a
// space, a break before a capital and a paragraph turned otherwise stay as they are.
TEST(OfficeEntry, AWordBrokenAcrossParagraphsIsOneWordAgain) {
    struct Case {
        const char* name;
        std::string head, tail;
        double tail_angle;
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases{
        {"runs on", "in a low-level intermedi-", "ate representation", 0, {"in a low-level intermediate", "representation"}},
        {"the tail is all", "Design, Measurement, Perfor-", "mance.", 0, {"Design, Measurement, Performance."}},
        {"white after the hyphen", "a compiler intermedi- ", "  ate form", 0, {"a compiler intermediate", "form"}},
        {"a range", "pages 10-", "20 follow", 0, {"pages 10-", "20 follow"}},
        {"a dash", "first -", "and then", 0, {"first -", "and then"}},
        {"a capital", "see Trace-", "Monkey runs", 0, {"see Trace-", "Monkey runs"}},
        {"turned", "in a low-level intermedi-", "ate form", 90, {"in a low-level intermedi-", "ate form"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        ReadingBlocks read;
        read.blocks = {text_block(c.head, "Times-Roman", {100, 700, 300, 712}),
                       text_block(c.tail, "Times-Roman", {320, 700, 500, 712})};
        read.blocks[1].angle = c.tail_angle;
        EXPECT_CALL(*rig.edit, reading_blocks_checked(_, 0)).WillOnce([read](auto&, auto) {
            return quorvant_edit::Result<ReadingBlocks>(read);
        });
        const auto got = rig.gather(false);
        std::vector<std::string> texts;
        for (const auto& b : got.pages.at(0).blocks) texts.push_back(b.text);
        EXPECT_EQ(texts, c.texts);
    }
}

// One letter page showing `content`, with /F1 Helvetica in WinAnsiEncoding and /F2 Courier.
std::string page_showing(const std::string& content) {
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << "
        "/F1 5 0 R /F2 6 0 R >> >> >> endobj\n"
        "4 0 obj << >> stream\n" + content + "endstream endobj\n"
        "5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> endobj\n"
        "6 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Courier >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

// Within a paragraph a hyphen that ends a line after a letter of any script goes and the word
// is whole again; after a digit (a range, a date, an address) it stays and the line goes on with
// no space; a dash after a space stays with its space. In fixed pitch the same holds for a
// paragraph, while a block of code keeps its hyphen on its line.
TEST(OfficeEntry, AHyphenEndingALineWithinAParagraph) {
    struct Case {
        const char* name;
        const char* font;
        std::string first, second;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"a Latin letter", "/F1", "an intermedi-", "ate form", "an intermediate form"},
        {"an accented letter", "/F1", "a pr\\351-", "cis form", "a pr\xC3\xA9" "cis form"},
        {"a digit", "/F1", "pages 10-", "20 follow", "pages 10-20 follow"},
        {"an address", "/F1", "lists/lua-l/2008-", "02/msg00051.html", "lists/lua-l/2008-02/msg00051.html"},
        {"a dash", "/F1", "first -", "and then", "first - and then"},
        {"fixed pitch", "/F2", "an intermedi-", "ate form", "an intermediate form"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(1, 0, "hyphen.pdf",
                page_showing(std::string("BT ") + c.font + " 10 Tf 100 700 Td (" + c.first + ") Tj 0 -12 Td (" +
                             c.second + ") Tj ET\n"));
        ReadingBlocks read;
        read.blocks = {text_block("two lines", c.font == std::string("/F1") ? "Helvetica" : "Courier",
                                  {99, 685, 300, 710})};
        read.blocks[0].size = 10;
        EXPECT_CALL(*rig.edit, reading_blocks_checked(_, 0)).WillOnce([read](auto&, auto) {
            return quorvant_edit::Result<ReadingBlocks>(read);
        });
        const auto got = rig.gather(false);
        ASSERT_EQ(got.pages.at(0).blocks.size(), 1u);
        EXPECT_EQ(got.pages.at(0).blocks[0].text, c.expected);
    }
}

// A key's line set above its description, with a note flush right on it: the description's
// bounds reach round the key's tail ("=" and "options", set in faces of their own), yet the
// tail is read on the key's line, touching no glyph of the description. It stays the key's and
// the description keeps only its own text.
TEST(OfficeEntry, PiecesBesideNoneOfAParagraphsGlyphsStayApart) {
    // In 10-point Courier "polar axes" runs from 100 to 160 and "=" to 166; "options" in
    // Helvetica to 199.4.
    Rig rig(1, 0, "key.pdf",
            page_showing("BT /F2 10 Tf 100 700 Td (polar axes) Tj (=) Tj /F1 10 Tf (options) Tj ET\n"
                         "BT /F1 10 Tf 400 700 Td (\\(no default\\)) Tj ET\n"
                         "BT /F1 10 Tf 110 688 Td (This key installs an axis system that can be used) Tj "
                         "0 -12 Td (in a publication.) Tj ET\n"));
    ReadingBlocks read;
    read.blocks = {text_block("polar axes", "Courier", {99, 697, 161, 709}),
                   text_block("=", "Courier-Bold", {160, 697, 166, 709}),
                   text_block("options", "Helvetica-Oblique", {166, 697, 200, 709}),
                   text_block("(no default) This key", "Helvetica", {109, 673, 456, 709})};
    for (auto& b : read.blocks) b.size = 10;
    EXPECT_CALL(*rig.edit, reading_blocks_checked(_, 0)).WillOnce([read](auto&, auto) {
        return quorvant_edit::Result<ReadingBlocks>(read);
    });
    const auto got = rig.gather(false);
    std::vector<std::string> texts;
    for (const auto& b : got.pages.at(0).blocks) {
        EXPECT_FALSE(b.joins_previous) << b.text;
        texts.push_back(b.text);
    }
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], "polar axes");
    EXPECT_EQ(texts[1], "=");
    EXPECT_EQ(texts[2], "options");
    // The note and the description, in the text layer's reading.
    EXPECT_NE(texts[3].find("This key installs an axis system that can be used in a publication."), std::string::npos);
    EXPECT_NE(texts[3].find("(no default)"), std::string::npos);
    EXPECT_EQ(texts[3].find("options"), std::string::npos);
    // Written out, the key and its tail are one line again.
    const auto items = layout::items(got.pages);
    ASSERT_FALSE(items.empty());
    std::string first;
    for (const auto& run : std::get<layout::Paragraph>(items.front()).runs) first += run.text;
    EXPECT_EQ(first, "polar axes=options");
}

// A chart's labels that its program drew from the foot up, a block a line, come out top down as
// the page shows them; two such lines, or lines apart by more than two lines, keep the reading's
// order.
TEST(OfficeEntry, AStackOfLinesDrawnUpwardReadsTopDown) {
    Rig rig(1, 0, "chart.pdf",
            page_showing("BT /F1 6 Tf 300 500 Td (cube) Tj 0 7 Td (morph) Tj 0 7 Td (raytrace) Tj ET\n"
                         "BT /F1 6 Tf 100 500 Td (low) Tj 0 7 Td (high) Tj ET\n"
                         "BT /F1 6 Tf 100 300 Td (foot) Tj 0 40 Td (far) Tj 0 7 Td (up) Tj ET\n"));
    ReadingBlocks read;
    read.blocks = {text_block("cube", "Helvetica", {299, 498, 330, 505}),
                   text_block("morph", "Helvetica", {299, 505, 330, 512}),
                   text_block("raytrace", "Helvetica", {299, 512, 330, 519}),
                   text_block("low", "Helvetica", {99, 498, 120, 505}),
                   text_block("high", "Helvetica", {99, 505, 120, 512}),
                   text_block("foot", "Helvetica", {99, 298, 120, 305}),
                   text_block("far", "Helvetica", {99, 338, 120, 345}),
                   text_block("up", "Helvetica", {99, 345, 120, 352})};
    for (auto& b : read.blocks) b.size = 6;
    EXPECT_CALL(*rig.edit, reading_blocks_checked(_, 0)).WillOnce([read](auto&, auto) {
        return quorvant_edit::Result<ReadingBlocks>(read);
    });
    const auto got = rig.gather(false);
    std::vector<std::string> texts;
    for (const auto& b : got.pages.at(0).blocks) texts.push_back(b.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"raytrace", "morph", "cube", "low", "high", "foot", "far", "up"}));
}

// A footnote's number set smaller and raised after the word that ends a sentence on a
// paragraph's first line stands above the paragraph's bounds: it is still a piece of the
// paragraph, read after its word, and not a paragraph of its own.
TEST(OfficeEntry, ARaisedFootnoteNumberStaysInItsParagraph) {
    // "and then back to a double." runs from 100 to 217.9 in 10-point Helvetica.
    Rig rig(1, 0, "note.pdf",
            page_showing("BT /F1 10 Tf 100 700 Td (and then back to a double.) Tj /F1 6 Tf 4 Ts (1) Tj "
                         "/F1 10 Tf 0 Ts ( Clearly, a) Tj 0 -12 Td (second line) Tj ET\n"));
    ReadingBlocks read;
    read.blocks = {text_block("and then back to a double. Clearly, a second line", "Helvetica", {99, 685, 300, 709}),
                   text_block("1", "Helvetica", {217, 703, 222, 710.5})};
    read.blocks[0].size = 10;
    read.blocks[1].size = 6;
    EXPECT_CALL(*rig.edit, reading_blocks_checked(_, 0)).WillOnce([read](auto&, auto) {
        return quorvant_edit::Result<ReadingBlocks>(read);
    });
    const auto got = rig.gather(false);
    std::vector<std::string> paragraphs;
    for (const auto& b : got.pages.at(0).blocks) {
        if (!b.joins_previous || paragraphs.empty()) paragraphs.emplace_back();
        paragraphs.back() += b.text;
    }
    EXPECT_EQ(paragraphs, (std::vector<std::string>{"and then back to a double.1 Clearly, a second line"}));
}

// A block of code whose lines the reading cut into blocks a face each, where one face's block
// holds two lines ("\\qquad" over the "\\tikz" that starts the next line) and another one's
// the rest of that next line: every line of the code is read in its place and keeps its
// characters, the hyphen that ends one of them too.
TEST(OfficeEntry, CodeLinesOfOneFaceStayLinesInTheirPlace) {
    Rig rig(1, 0, "code.pdf",
            page_showing("BT /F2 10 Tf 100 700 Td (data {) Tj 0 -12 Td (\\\\qquad) Tj 0 -12 Td "
                         "(\\\\tikz [baseline]) Tj 0 -12 Td (x = a-) Tj 0 -12 Td (b - c = d) Tj 0 -12 Td (};) Tj ET\n"));
    ReadingBlocks read;
    // "\\qquad" and "\\tikz" (x 100 to 136) one block, "[baseline]" (136 to 196) another; "x = a-"
    // over "b" one block and "- c = d" (112 to 154) another.
    read.blocks = {text_block("data {", "Courier", {99, 697, 137, 709}),
                   text_block("[baseline]", "Courier", {135.5, 673, 197, 685}),
                   text_block("};", "Courier", {99, 637, 113, 649}),
                   text_block("\\qquad \\tikz", "Courier-Bold", {99, 673, 137, 697}),
                   text_block("x = a- b", "Courier-Bold", {99, 649, 137, 673}),
                   text_block("- c = d", "Courier", {111.5, 649, 155, 661})};
    for (auto& b : read.blocks) b.size = 10;
    EXPECT_CALL(*rig.edit, reading_blocks_checked(_, 0)).WillOnce([read](auto&, auto) {
        return quorvant_edit::Result<ReadingBlocks>(read);
    });
    const auto got = rig.gather(false);
    std::vector<std::string> lines;
    for (const auto& b : layout::code_lines(got.pages.at(0).blocks)) {
        if (!b.joins_previous || lines.empty()) lines.emplace_back();
        lines.back() += b.text;
        EXPECT_TRUE(b.code_line) << b.text;
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"data {", "\\qquad", "\\tikz [baseline]", "x = a-", "b - c = d", "};"}));
}

TEST(OfficeEntry, TurnedPagePointMapping) {
    // A point at fractions (0.25, 0.125) of an unturned letter page, y measured from the top.
    struct Case {
        int rotation;
        double left, top;  // displayed points, y upward
    };
    const Case cases[] = {{0, 153, 693}, {90, 693, 459}, {180, 459, 99}, {270, 99, 153}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation);
        Rig rig(1, c.rotation);
        ReadingBlocks read;
        read.blocks = {text_block("x", "F", {153, 693, 153, 693})};
        EXPECT_CALL(*rig.edit, reading_blocks_checked(_, 0)).WillOnce([read](auto&, auto) {
            return quorvant_edit::Result<ReadingBlocks>(read);
        });
        const auto got = rig.gather();
        ASSERT_EQ(got.pages.at(0).blocks.size(), 1u);
        const auto& r = got.pages[0].blocks[0].rect;
        EXPECT_NEAR(r[0], c.left, 0.01);
        EXPECT_NEAR(r[3], c.top, 0.01);
    }
}

TEST(OfficeEntry, OneImageOnTenPagesIsPreparedOnce) {
    Rig rig(10);
    rig.edit->images = {placed(20)};
    EXPECT_CALL(*rig.exporting, image_file(_, 20, 0)).WillOnce([](auto&, auto, auto) {
        return quorvant_export::Result<quorvant_export::ImageFile>(file_of(100, "jpg"));
    });
    const auto got = rig.gather();
    ASSERT_EQ(got.pages.size(), 10u);
    EXPECT_TRUE(got.flagged.empty());
    for (const auto& p : got.pages) {
        ASSERT_EQ(p.images.size(), 1u);
        EXPECT_EQ(p.images[0].data.get(), got.pages[0].images[0].data.get());
        EXPECT_EQ(p.images[0].ext, "jpg");
        EXPECT_EQ(p.images[0].width, 200);
        EXPECT_EQ(p.images[0].height, 100);
        EXPECT_EQ(p.images[0].angle, 0);
    }
    // RTF reads no picture at all.
    EXPECT_CALL(*rig.exporting, image_file(_, _, _)).Times(0);
    const int lists = rig.edit->image_lists.load();
    const auto text_only = rig.gather(false);
    EXPECT_EQ(rig.edit->image_lists.load(), lists);
    EXPECT_TRUE(text_only.pages[0].images.empty());
}

TEST(OfficeEntry, ImageBudget) {
    // A budget of 500 bytes: the 600-byte picture is left out and flags every page showing it;
    // the smaller ones after it still fit.
    Rig rig(3);
    rig.edit->images = {placed(20), placed(21), placed(22), placed(23)};
    const std::map<std::uint32_t, std::size_t> sizes = {{20, 600}, {21, 300}, {22, 200}, {23, 100}};
    EXPECT_CALL(*rig.exporting, image_file(_, _, 0))
        .Times(4)
        .WillRepeatedly([sizes](auto&, std::uint32_t num, auto) {
            return quorvant_export::Result<quorvant_export::ImageFile>(file_of(sizes.at(num)));
        });
    doc::GatherControl control;
    control.image_budget = 500;
    const auto got = rig.gather(true, control);
    EXPECT_EQ(got.flagged, (std::vector<std::uint64_t>{0, 1, 2}));
    for (const auto& p : got.pages) {
        ASSERT_EQ(p.images.size(), 2u);  // 300 and 200; 100 would pass 500
        EXPECT_EQ(p.images[0].data->size(), 300u);
        EXPECT_EQ(p.images[1].data->size(), 200u);
    }
    // A picture that cannot be prepared is left out without flagging its page.
    Rig failing(1);
    failing.edit->images = {placed(30)};
    EXPECT_CALL(*failing.exporting, image_file(_, 30, 0)).WillOnce([](auto&, auto, auto) {
        return quorvant_export::Result<quorvant_export::ImageFile>(
            std::unexpected(quorvant_export::ExportError::message_of("not an image")));
    });
    const auto none = failing.gather();
    EXPECT_TRUE(none.flagged.empty());
    EXPECT_TRUE(none.pages[0].images.empty());
}

TEST(OfficeEntry, Titles) {
    struct Case {
        std::string name;
        std::optional<std::string> title;
        std::string expected;
    };
    const Case cases[] = {{"report.pdf", std::nullopt, "report"},
                          {"a.pdf.pdf", std::nullopt, "a"},
                          {"a.PDF", std::nullopt, "a.PDF"},
                          {"report.pdf", std::string(), ""},
                          {"report.pdf", std::string("Annual <report>"), "Annual <report>"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        doc::Document d;
        d.name = c.name;
        d.info.title = c.title;
        EXPECT_EQ(doc::export_title(d), c.expected);
    }
    // Without a working PDF the writer gets no pages.
    doc::Document bare;
    bare.name = "x.pdf";
    const auto out = doc::export_office_checked(bare, Services::defaults(), doc::OfficeFormat::Html);
    const std::string text(out.bytes.begin(), out.bytes.end());
    EXPECT_NE(text.find("<title>x</title>"), std::string::npos);
    EXPECT_NE(text.find("<body>\n</body>"), std::string::npos);
    // Every format has its writer: an empty DOCX body, one empty slide, an RTF of its header.
    quorvant_testkit::TempDir dir;
    for (const auto format : {doc::OfficeFormat::Docx, doc::OfficeFormat::Pptx, doc::OfficeFormat::Rtf}) {
        SCOPED_TRACE(static_cast<int>(format));
        ASSERT_NE(doc::office_writer(format), nullptr);
        const auto file = doc::export_office_checked(bare, Services::defaults(), format);
        const std::string path = dir.file("x." + std::string(doc::office_extension(format)));
        quorvant_testkit::write_file(path, std::string(file.bytes.begin(), file.bytes.end()));
        if (format == doc::OfficeFormat::Rtf) {
            EXPECT_EQ(quorvant_testkit::read_file(path), "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\n}");
        } else if (format == doc::OfficeFormat::Docx) {
            EXPECT_NE(office_check::zip_entry(path, "word/document.xml").find("<w:body></w:body>"), std::string::npos);
            EXPECT_NE(office_check::zip_entry(path, "docProps/core.xml").find("<dc:title>x</dc:title>"), std::string::npos);
        } else {
            EXPECT_NE(office_check::zip_entry(path, "ppt/presentation.xml").find("<p:sldId id=\"256\" r:id=\"rIdSld1\"/>"),
                      std::string::npos);
        }
    }
}

TEST(OfficeEntry, StopsWhenTheControlSaysSo) {
    Rig rig(5);
    doc::GatherControl control;
    std::vector<std::uint64_t> seen;
    control.page = [&](std::uint64_t done) {
        seen.push_back(done);
        return done < 2;
    };
    EXPECT_FALSE(doc::export_office_checked(rig.document(), rig.session->services(),
                                            doc::OfficeFormat::Html, control));
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{1, 2}));
}

// Two pages, each painting one of thousands of 1x1 images at a time, all named in the page's
// own /XObject table: the real readers tell how far they are within a page, and a stop asked for
// in the middle of the first page ends the export there.
TEST(OfficeEntry, StopsWithinAPage) {
    constexpr int kImages = 2000;
    std::string objects;
    std::string kids;
    int num = 3;
    for (int page = 0; page < 2; ++page) {
        std::string table;
        std::string content;
        const int page_num = num++;
        const int content_num = num++;
        kids += std::to_string(page_num) + " 0 R ";
        for (int i = 0; i < kImages; ++i) {
            const int im = num++;
            objects += std::to_string(im) +
                       " 0 obj << /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace "
                       "/DeviceGray /BitsPerComponent 8 /Length 1 >>\nstream\nA\nendstream endobj\n";
            table += "/Im" + std::to_string(i) + " " + std::to_string(im) + " 0 R ";
            content += "q 2 0 0 2 " + std::to_string(10 + (i % 200) * 2) + " " +
                       std::to_string(10 + (i / 200) * 2) + " cm /Im" + std::to_string(i) + " Do Q\n";
        }
        content += "BT /F1 12 Tf 72 720 Td (Page text) Tj ET";
        objects += std::to_string(page_num) +
                   " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                   std::to_string(content_num) + " 0 R /Resources << /Font << /F1 << /Type /Font "
                   "/Subtype /Type1 /BaseFont /Helvetica >> >> /XObject << " + table + ">> >> >> endobj\n";
        objects += std::to_string(content_num) + " 0 obj << /Length " + std::to_string(content.size()) +
                   " >>\nstream\n" + content + "\nendstream endobj\n";
    }
    const std::string pdf = quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages /Kids [" +
        kids + "] /Count 2 >> endobj\n" + objects +
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    Session session;
    auto id = session.open("images.pdf", {}, as_bytes(pdf), {});
    ASSERT_TRUE(id.has_value());
    const doc::Document& document = **session.find(*id);

    // Followed to the end: the share read grows within each page and never runs back.
    std::vector<double> told;
    std::vector<std::uint64_t> pages;
    doc::GatherControl control;
    control.reading = [&](double read) {
        told.push_back(read);
        return true;
    };
    control.page = [&](std::uint64_t done) {
        pages.push_back(done);
        return true;
    };
    const auto whole = doc::export_pages_checked(document, session.services(), true, control);
    ASSERT_TRUE(whole.has_value());
    ASSERT_EQ(whole->pages.size(), 2u);
    EXPECT_EQ(whole->pages[0].images.size(), static_cast<std::size_t>(kImages));
    EXPECT_EQ(pages, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    const auto within = [&](double from, double to) {
        return std::count_if(told.begin(), told.end(), [&](double r) { return r > from && r < to; });
    };
    EXPECT_GT(within(0.1, 0.9), 10);
    EXPECT_GT(within(1.1, 1.9), 10);
    EXPECT_LE(told.back(), 2.0);

    // Stopped once the first page is a third read: nothing more is asked, no page is finished.
    int asked = 0;
    pages.clear();
    control.reading = [&](double read) {
        ++asked;
        return read < 1.0 / 3.0;
    };
    EXPECT_FALSE(doc::export_office_checked(document, session.services(), doc::OfficeFormat::Docx, control));
    EXPECT_TRUE(pages.empty());
    const int until_stop = asked;
    EXPECT_GT(until_stop, 1);
    EXPECT_FALSE(doc::export_pages_checked(document, session.services(), false, control));
    EXPECT_TRUE(pages.empty());
    EXPECT_GT(asked, until_stop);
}

// ---- real documents ----

std::string corpus(const std::string& rel) { return (quorvant_testkit::corpus_dir() / rel).string(); }

void require_tools() {
    for (const char* tool : {"pdftotext", "qpdf", "xmllint"}) {
        if (!quorvant_testkit::tool_exists(tool)) {
            if (std::getenv("CI")) FAIL() << tool << " missing";
            GTEST_SKIP() << tool << " missing";
        }
    }
}

// The HTML export of the file, written beside it in `dir`.
std::string export_html(const std::string& pdf, const quorvant_testkit::TempDir& dir) {
    Session session;
    const std::string bytes = quorvant_testkit::read_file(pdf);
    auto id = session.open("doc.pdf", pdf, as_bytes(bytes), {});
    EXPECT_TRUE(id.has_value());
    if (!id) return {};
    const auto out = doc::export_office_checked(**session.find(*id), session.services(),
                                                doc::OfficeFormat::Html);
    const std::string path = dir.file("out.html");
    quorvant_testkit::write_file(path, std::string(out.bytes.begin(), out.bytes.end()));
    // QV_KEEP_HTML names a folder that keeps a copy, to look at in a browser.
    if (const char* keep = std::getenv("QV_KEEP_HTML"))
        quorvant_testkit::write_file(std::string(keep) + "/" + std::filesystem::path(pdf).stem().string() + ".html",
                                     std::string(out.bytes.begin(), out.bytes.end()));
    return path;
}

TEST(OfficeEntryCorpus, WordsInOrder) {
    require_tools();
    if (::testing::Test::IsSkipped()) return;
    quorvant_testkit::TempDir dir;
    const std::string cut = dir.file("spec-1-20.pdf");
    const auto q = quorvant_testkit::run_tool(
        {"qpdf", corpus("perf/pdf-spec-1-100.pdf"), "--pages", ".", "1-20", "--", cut});
    ASSERT_EQ(q.exit_code, 0) << q.err;
    for (const std::string& pdf : {corpus("pdfjs/tracemonkey.pdf"), cut}) {
        SCOPED_TRACE(pdf);
        const std::string html = export_html(pdf, dir);
        office_check::expect_valid_html(html);
        const auto ours = office_check::words(office_check::html_text(html));
        const auto theirs = office_check::pdf_words(pdf);
        ASSERT_GT(theirs.size(), 1000u);
        const double share = static_cast<double>(office_check::common_in_order(theirs, ours)) /
                             static_cast<double>(theirs.size());
        EXPECT_GE(share, 0.9) << ours.size() << " words against " << theirs.size();
        std::printf("%s: %.3f of pdftotext's words in order\n", pdf.c_str(), share);
        if (pdf == cut) continue;
        const std::string text = quorvant_testkit::read_file(html);
        EXPECT_NE(text.find("<h1>Trace-based Just-in-Time Type Specialization for Dynamic Languages</h1>"),
                  std::string::npos);
        EXPECT_NE(text.find("<p><img alt=\"\" src=\"data:image/"), std::string::npos);
    }
}

TEST(OfficeEntryCorpus, TurnedPagesKeepTheirWords) {
    require_tools();
    if (::testing::Test::IsSkipped()) return;
    quorvant_testkit::TempDir dir;
    const std::string turned = dir.file("turned.pdf");
    const auto q = quorvant_testkit::run_tool(
        {"qpdf", corpus("pdfjs/tracemonkey.pdf"), "--rotate=+90", turned});
    ASSERT_EQ(q.exit_code, 0) << q.err;
    const std::string html = export_html(turned, dir);
    const auto ours = office_check::words(office_check::html_text(html));
    const auto theirs = office_check::pdf_words(corpus("pdfjs/tracemonkey.pdf"));
    const double share = static_cast<double>(office_check::common_any_order(theirs, ours)) /
                         static_cast<double>(theirs.size());
    EXPECT_GE(share, 0.9);
    // Reading order follows the displayed page: the turned copy reads much as the original.
    const double ordered = static_cast<double>(office_check::common_in_order(theirs, ours)) /
                           static_cast<double>(theirs.size());
    EXPECT_GE(ordered, 0.5);
    std::printf("turned: %.3f of the words, %.3f in order\n", share, ordered);
}

}  // namespace
}  // namespace office_entry_test
