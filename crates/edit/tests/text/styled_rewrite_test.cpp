// Writing paragraphs back in several looks: on small pages made for the case and on a real page
// read back by the peer tools.

#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_edit/text/blocks.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_edit/text/rewrite.hpp"
#include "quorvant_edit/text/styled.hpp"
#include "quorvant_fonts/embedding.hpp"
#include "quorvant_fonts/morvo.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "text_support.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace styled_rewrite_test {

namespace {

using namespace text_test;
namespace blocks = quorvant_edit::text::blocks;
namespace lines = quorvant_edit::text::lines;
namespace rewrite = quorvant_edit::text::rewrite;
namespace styled = quorvant_edit::text::regions::styled;
namespace tk = quorvant_testkit;
using blocks::BlockStyle;
using blocks::RangeStyle;
using blocks::StandardFace;
using quorvant_edit::added::types::Family;

// Makes a fresh one-page document: the resources come from resources(), and the given operators
// become the page's single content stream, so they may name only fonts that resources() holds,
// such as F1. The rewrites below change a document in place, so a case that must start from clean
// content calls this again, edits through styled_at and reads the result back with content_of.
Doc page_of(std::string_view content) {
    Doc doc = edit_test::one_page(fmt::format("/Resources {}", resources()));
    edit_test::set_contents(doc, {edit_test::add_stream(doc, content)});
    return doc;
}

// Joins the content streams of the first page in order and folds every run of spaces and line ends
// into one space, so a search for an operator sequence does not depend on how the writer broke its
// lines: "BT\n  /F1 10 Tf" becomes "BT /F1 10 Tf". The page must be readable, as neither lookup is
// checked.
std::string content_of(const Doc& doc) {
    const auto record = lines::page_dict(doc, 0);
    const auto streams = lines::content_streams(doc, *record);
    std::string raw;
    for (const auto& s : *streams)
        raw.append(s.bytes.begin(), s.bytes.end());
    std::string out;
    for (char c : raw) {
        const bool blank = c == ' ' || c == '\n' || c == '\r';
        // An empty result drops leading blanks; a trailing space already written drops the rest of
        // a run. This applies inside string operands too.
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out.push_back(blank ? ' ' : c);
    }
    return out;
}

// Each row has its own BT and ET, 12 units apart, so a rewrite of the first can leave the second's
// operators untouched character for character.
constexpr const char* kTwoRows = "BT /F1 10 Tf 72 700 Td (Hello wonderful world) Tj ET\n"
                                 "BT /F1 10 Tf 72 688 Td (and the next row) Tj ET\n";

// Rewrites the page's first paragraph. The lines and the block are read anew from the same state
// of the document on each call, because the block's rows are indices into those lines. No text
// means that the paragraph keeps its own; a success that holds no value means that nothing was
// written.
quorvant_edit::Result<std::optional<std::string>>
styled_at(Doc& doc, std::optional<std::string> text, const BlockStyle& style) {
    const auto page_lines = *lines::text_lines(doc, 0);
    const auto block = blocks::text_blocks(doc, 0)->at(0);
    return styled::rewrite_styled_block(doc, 0, block, page_lines, text, style);
}

TEST(StyledRewrite, EntryRulesAndTheAlwaysWrittenMove) {
    {
        // Its own text in the default style: nothing is done.
        Doc doc = page_of(kTwoRows);
        // Taken before the call, so the comparison below shows that the page itself was left alone
        // and not merely that the call reported nothing.
        const std::string before = content_of(doc);
        const auto block = blocks::text_blocks(doc, 0)->at(0);
        const auto r = styled_at(doc, block.text, {});
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_FALSE(*r);
        EXPECT_EQ(content_of(doc), before);
    }
    for (std::size_t size : {std::size_t{4'000'000}, std::size_t{4'000'001}}) {
        Doc doc = page_of(kTwoRows);
        const std::string before = content_of(doc);
        const std::string huge(size, 'a');
        const auto page_lines = *lines::text_lines(doc, 0);
        const auto block = blocks::text_blocks(doc, 0)->at(0);
        if (size == 4'000'001) {
            const auto r = styled::rewrite_styled_block(doc, 0, block, page_lines, huge, {});
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message(), "the replacement text is too large");
            // The refusal must come before anything is written: the page's content is still what
            // it was.
            EXPECT_EQ(content_of(doc), before);
        }
    }
    {
        // A range restyles the first word; the move is written though the style has none.
        Doc doc = page_of(kTwoRows);
        BlockStyle style;
        RangeStyle r;
        // Ranges are half-open byte offsets into the paragraph's text, so 0 to 5 is "Hello"
        // without the space after it.
        r.start = 0;
        r.end = 5;
        // The first flag is bold and the last is italic, which is why the resource looked for
        // below is QVRangeTimesBold.
        r.standard = StandardFace{true, Family::Times, false};
        r.color = blocks::Rgb{1, 0, 0};
        r.underline = true;
        style.ranges = {r};
        const auto done = styled_at(doc, std::nullopt, style);
        ASSERT_TRUE(done) << done.error().message();
        const std::string after = content_of(doc);
        // The identity matrix is the move by nothing: it is looked for because this style sets no
        // offset.
        EXPECT_NE(after.find("q 1 0 0 1 0 0 cm"), std::string::npos) << after;
        EXPECT_NE(after.find("/QVRangeTimesBold"), std::string::npos) << after;
        // RG sets the stroking colour, while the fill colour of the word is checked through the
        // line read back below.
        EXPECT_NE(after.find("1 0 0 RG"), std::string::npos) << after;
        const auto read = *lines::text_lines(doc, 0);
        std::string all;
        for (const auto& l : read)
            all += l.text + "|";
        EXPECT_NE(all.find("Hello"), std::string::npos) << all;
        EXPECT_NE(all.find("and the next row"), std::string::npos) << all;
        // The untouched second row keeps its own operators.
        EXPECT_NE(after.find("BT /F1 10 Tf 72 688 Td (and the next row) Tj ET"), std::string::npos)
            << after;
        // The text must match exactly, so the word has to come back as a line of its own; a line
        // that still held "Hello wonderful" would leave this false.
        bool red_bold = false;
        for (const auto& l : read)
            if (l.text == "Hello") red_bold = l.base_font == "Times-Bold" && l.fill[0] == 1;
        EXPECT_TRUE(red_bold) << all;
    }
    {
        // Right alignment at width 300: a row starts at x0 + 300 - its width.
        Doc doc = page_of("BT /F1 10 Tf 72 700 Td (Hello world) Tj ET\n");
        BlockStyle style;
        // Alignment 2 sets the row against the right edge of the width. In Helvetica's widths
        // "Hello world" is about 49.5 wide at 10 pt, so the row should start near 372 - 49.5 =
        // 322.5.
        style.align = 2;
        style.width = 300;
        style.font = "F1";
        ASSERT_TRUE(styled_at(doc, std::nullopt, style));
        const auto read = *lines::text_lines(doc, 0);
        ASSERT_FALSE(read.empty());
        // The row may be read back in more than one piece, so the furthest right edge of all the
        // lines is compared, not that of the first.
        double right = 0;
        for (const auto& l : read)
            right = std::max(right, l.bounds[2]);
        EXPECT_NEAR(right, 72 + 300, 0.5);
    }
}

// Styles two words of a real paragraph, saves the file and reads it back four ways: qpdf for its
// structure, pdftotext for the words and their order, mutool for the face, and the program itself
// for colour and face. Without the corpus or one of the three tools the test is skipped.
TEST(StyledRewrite, TracemonkeyWordsInBoldAndRedReadBackByPeers) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf") || !tk::tool_exists("pdftotext") || !tk::tool_exists("mutool"))
        GTEST_SKIP() << "peers missing";
    const std::string path = (tk::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
    Doc doc = edit_test::open_bytes(tk::read_file(path));
    const auto paragraphs = blocks::text_blocks(doc, 0);
    ASSERT_TRUE(paragraphs);
    // One past the last paragraph stands for "not found", which the assertion after the loop
    // catches.
    std::size_t index = paragraphs->size();
    for (std::size_t p = 0; p < paragraphs->size(); ++p)
        if ((*paragraphs)[p].text.find("such as JavaScript are more") != std::string::npos)
            index = p;
    ASSERT_LT(index, paragraphs->size());
    const auto& block = (*paragraphs)[index];
    // The offsets are searched in line_text rather than text, since that is the string whose bytes
    // the ranges count.
    const std::string& text = block.line_text;
    const auto bold_at = text.find("JavaScript");
    const auto red_at = text.find("compilers");
    ASSERT_NE(red_at, std::string::npos);
    BlockStyle style;
    RangeStyle bold;
    bold.start = bold_at;
    // "JavaScript" is 10 bytes and "compilers", below, is 9; each end is the offset just past the
    // word.
    bold.end = bold_at + 10;
    bold.standard = StandardFace{true, Family::Times, false};
    RangeStyle red;
    red.start = red_at;
    red.end = red_at + 9;
    red.color = blocks::Rgb{1, 0, 0};
    red.underline = true;
    style.ranges = {bold, red};
    // This entry point takes the paragraph's index instead of the block and its lines. No text is
    // given, so only the looks change.
    const auto done = rewrite::rewrite_block(doc, 0, index, std::nullopt, style);
    ASSERT_TRUE(done) << done.error().message();

    tk::TempDir dir;
    auto bytes = quorvant_cos::writer::write_incremental(doc, {});
    ASSERT_TRUE(bytes) << bytes.error().message();
    const std::string file = dir.file("styled.pdf");
    tk::write_file(file, std::string(bytes->begin(), bytes->end()));
    // qpdf exits with 0 only when its check finds neither errors nor warnings.
    const auto check = tk::run_tool({"qpdf", "--check", file});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;

    // The paragraph reads unchanged and in order: compared without white space, since pdftotext
    // finds word gaps by distance where the page's own lines hold none.
    // Ligatures are spelt out, as pdftotext spells them where a standard font shows the text.
    const auto squeezed = [](const std::string& s) {
        std::string out;
        for (char c : s)
            if (c != ' ' && c != '\n' && c != '\r' && c != '\f' && c != '\t') out.push_back(c);
        for (const auto& [lig, letters] :
             {std::pair{"\uFB03", "ffi"}, std::pair{"\uFB04", "ffl"}, std::pair{"\uFB00", "ff"},
              std::pair{"\uFB01", "fi"}, std::pair{"\uFB02", "fl"}}) {
            // The search goes on from the same place after a replacement. That ends, because the
            // letters put in are plain ASCII and can never form the ligature again.
            for (auto at = out.find(lig); at != std::string::npos; at = out.find(lig, at))
                out.replace(at, std::string_view(lig).size(), letters);
        }
        return out;
    };
    const std::string read =
        tk::run_tool({"pdftotext", "-q", "-enc", "UTF-8", "-f", "1", "-l", "1", file, "-"}).out;
    // The block was read before the rewrite, so this is the paragraph's original text.
    const std::string want = squeezed(block.text);
    const std::string got = squeezed(read);
    // The page holds other text as well, so the first 40 bytes find where the paragraph begins in
    // the tool's output.
    const auto start = got.find(want.substr(0, 40));
    ASSERT_NE(start, std::string::npos) << read.substr(0, 3000);
    std::size_t same = 0;
    // Counts the bytes that agree from there on. Reaching the whole length proves both wording and
    // order, and a smaller count marks the place of the first difference for the message.
    while (same < want.size() && start + same < got.size() && got[start + same] == want[same])
        ++same;
    EXPECT_EQ(same, want.size()) << "differs after: " << want.substr(0, same)
                                 << "\nwant: " << want.substr(same, 80)
                                 << "\ngot: " << got.substr(start + same, 80);

    // The bold word is drawn in Times-Bold.
    const std::string stext =
        tk::run_tool({"mutool", "draw", "-q", "-F", "stext", "-o", "-", file, "1"}).out;
    // This shows that the face is used somewhere on the page; the check on the JavaScript line
    // below ties it to the word.
    const auto js = stext.find("Times-Bold");
    EXPECT_NE(js, std::string::npos);
    // Read back by the program itself: the red word in red.
    bool red_found = false;
    bool bold_found = false;
    // Read from the edited document in memory, not from the saved file, which the tools above have
    // covered.
    const auto after = lines::text_lines(doc, 0);
    ASSERT_TRUE(after);
    for (const auto& l : *after) {
        // The word may share its line with others, so it is searched for, but the fill must be
        // exactly red.
        if (l.text.find("compilers") != std::string::npos && l.fill == blocks::Rgb{1, 0, 0})
            red_found = true;
        if (l.text.find("JavaScript") != std::string::npos && l.base_font == "Times-Bold")
            bold_found = true;
    }
    EXPECT_TRUE(red_found);
    EXPECT_TRUE(bold_found);
}

// Arabic and Hebrew that no page font has come from covering faces, shaped, each face one
// embedded subset under a name of its own; a page font that only looks like a placeholder is
// the page's and stays as it was.
TEST(StyledRewrite, ScriptsNoPageFontHasAreShapedFromCoveringFaces) {
    // The page already owns a font called QVCover0, so the rewrite has to choose other names for
    // the faces it brings in.
    Doc doc = edit_test::one_page(fmt::format(
        "/Resources {}",
        resources("/QVCover0 << /Type /Font /Subtype /Type1 /BaseFont /Courier /QVCoverFace (inter) >>")));
    edit_test::set_contents(doc, {edit_test::add_stream(doc, "BT /F1 10 Tf 72 700 Td (Hello world) Tj ET\n")});
    const auto done = styled_at(doc, "Hello \u0645\u0631\u062D\u0628\u0627 \u05E9\u05DC\u05D5\u05DD", {});
    ASSERT_TRUE(done) << done.error().message();
    const std::string after = content_of(doc);
    EXPECT_NE(after.find("/Span <</ActualText"), std::string::npos) << after;
    // The space after the name keeps a longer name that merely begins with it from matching.
    EXPECT_EQ(after.find("/QVCover0 "), std::string::npos) << after;
    const auto record = lines::page_dict(doc, 0);
    const auto res = doc.dict(*record->dict.get("Resources"));
    const auto fonts = doc.dict(*res->get("Font"));
    ASSERT_TRUE(fonts);
    // The page's own entry must still be the Courier font it was, neither replaced nor removed.
    EXPECT_EQ(doc.dict(*fonts->get("QVCover0"))->name("BaseFont"), std::optional<std::string_view>("Courier"));
    std::size_t subsets = 0;
    for (const auto& [name, value] : *fonts) {
        const auto d = doc.dict(value);
        // The embedded subsets are composite fonts; F1 and QVCover0 are Type 1 and are passed
        // over.
        if (!d || d->name("Subtype") != std::optional<std::string_view>("Type0")) continue;
        const auto base = d->name("BaseFont");
        ASSERT_TRUE(base);
        // A subset's name has a tag of six letters and a plus sign in front, as in ABCDEF+Name, so
        // the plus is at index 6.
        EXPECT_EQ(base->size() > 7 ? (*base)[6] : ' ', '+') << *base;
        // Each subset must also be selected in the content, not just listed among the resources.
        EXPECT_NE(after.find("/" + std::string(name.begin(), name.end()) + " "), std::string::npos);
        ++subsets;
    }
    EXPECT_EQ(subsets, 2u); // Arabic and Hebrew
}

TEST(StyledRewrite, HebrewShapedFromAnEmbeddedFaceAndMarkedWithItsText) {
    Doc doc = page_of("BT /F1 10 Tf 72 700 Td (Hello world) Tj ET\n");
    // The whole Hebrew face among the page's fonts.
    const quorvant_edit::text::fallback::Face* face = nullptr;
    // The list may hold null entries, so each one is tested before its family is read.
    for (const auto* f : quorvant_edit::text::fallback::fallback_faces())
        if (f && f->family == "Noto Sans Hebrew") face = f;
    ASSERT_TRUE(face);
    quorvant_cos::Dict res = dict(resources());
    quorvant_cos::Dict fonts = *res.get("Font")->as_dict();
    // Adds the face to this copy of the font dictionary and returns its resource name. The copy
    // must then go back into the resources and those into the page, as the next steps do, or the
    // rewrite would not find the font.
    const auto name = quorvant_fonts::embedding::embed(doc, fonts, face->data, "Noto Sans Hebrew");
    ASSERT_TRUE(name);
    res.set("Font", quorvant_cos::Object(std::move(fonts)));
    ASSERT_TRUE(doc.update_dict(3, 0, [&](quorvant_cos::Dict& d) {
        d.set("Resources", quorvant_cos::Object(std::move(res)));
    }));
    const std::string hebrew = "\u05E9\u05DC\u05D5\u05DD";
    BlockStyle style;
    RangeStyle r;
    r.start = 0;
    // Four letters of two bytes each, so the range is 0 to 8 and covers the whole text.
    r.end = hebrew.size();
    r.font = *name;
    style.ranges = {r};
    // Hebrew next to Latin in one rewritten row: each in its font, the Hebrew shaped; a Hebrew
    // word cut between two fonts is refused.
    {
        // The cases in this block work on clones, so the document keeps its "Hello world" for the
        // rewrite after them.
        Doc mixed = doc.clone();
        BlockStyle s2 = style;
        // "Hello " is six bytes, so the Hebrew takes bytes 6 to 14.
        s2.ranges[0].start = 6;
        s2.ranges[0].end = 6 + hebrew.size();
        const auto written = styled_at(mixed, "Hello " + hebrew, s2);
        ASSERT_TRUE(written) << written.error().message();
        const std::string after = content_of(mixed);
        EXPECT_NE(after.find("(Hello"), std::string::npos) << after;
        EXPECT_NE(after.find("/Span <</ActualText"), std::string::npos) << after;
        Doc cut = doc.clone();
        BlockStyle s3 = style;
        s3.ranges[0].start = 6;
        // Byte 10 lies between the second and third letters. It is a character boundary, so the
        // range itself is valid and the refusal comes from the cut through the word.
        s3.ranges[0].end = 6 + hebrew.size() / 2;
        const auto refused = styled_at(cut, "Hello " + hebrew, s3);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(),
                  "contextual/bidi text across font or style boundaries needs a uniform full-face "
                  "row; mixed contextual runs are not yet supported");
    }
    const auto done = styled_at(doc, hebrew, style);
    ASSERT_TRUE(done) << done.error().message();
    const std::string after = content_of(doc);
    EXPECT_NE(after.find("/Span <</ActualText"), std::string::npos) << after;
    EXPECT_NE(after.find("BDC"), std::string::npos) << after;
    EXPECT_NE(after.find("TJ"), std::string::npos) << after;
    EXPECT_NE(after.find("EMC"), std::string::npos) << after;
    // 5,000 glyphs of one height: two TJ arrays (4,096 elements, then the rest), no rise change.
    {
        Doc big = doc.clone();
        std::string long_word;
        for (int i = 0; i < 5000; ++i)
            long_word += "\u05E9";
        BlockStyle s3 = style;
        s3.ranges[0].end = long_word.size();
        const auto wrote = styled_at(big, long_word, s3);
        ASSERT_TRUE(wrote) << wrote.error().message();
        const std::string c = content_of(big);
        std::size_t tj = 0;
        // Each array ends in "] TJ", so counting that counts the arrays: 4,096 elements and the
        // remaining 904.
        for (auto at = c.find("] TJ"); at != std::string::npos; at = c.find("] TJ", at + 1))
            ++tj;
        EXPECT_EQ(tj, 2u);
        // The state's own Ts comes before the glyphs; none follows them before ET.
        const auto first_tj = c.find("] TJ");
        ASSERT_NE(first_tj, std::string::npos);
        // When no Ts follows, the search gives npos, which is greater than any position, so the
        // test passes; a Ts before the next ET would be the smaller and fail it.
        EXPECT_GT(c.find(" Ts", first_tj), c.find(" ET", first_tj));
    }
    // Read back in logical order through its actual text.
    const auto read = lines::text_lines(doc, 0);
    ASSERT_TRUE(read);
    bool found = false;
    // The glyphs are drawn shaped, so only a line equal to the original string shows that the
    // order of the letters was kept.
    for (const auto& l : *read)
        found = found || l.text == hebrew;
    EXPECT_TRUE(found);
}

} // namespace

}  // namespace styled_rewrite_test
