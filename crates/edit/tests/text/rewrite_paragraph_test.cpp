// Rewriting a paragraph on small pages made for the case: which way it is written, what the new
// block holds, where it goes, and the edit session around it.

#include "quorvant_edit/text/blocks.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_edit/text/rewrite.hpp"
#include "quorvant_edit/text/session.hpp"

#include "text_support.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace rewrite_paragraph_test {

namespace {

using namespace text_test;
namespace lines = quorvant_edit::text::lines;
namespace rewrite = quorvant_edit::text::rewrite;
namespace session = quorvant_edit::text::session;
using quorvant_edit::added::types::Family;
using quorvant_edit::text::TextLine;
using quorvant_edit::text::blocks::BlockStyle;
using quorvant_edit::text::blocks::StandardFace;
using quorvant_edit::text::blocks::TextBlock;

// Every page built by page_of without its own resources offers this as /F1. It has no /Widths
// array, so widths come from the standard metrics of Helvetica, which is why expected positions
// can be worked out from character widths alone.
constexpr const char* kHelvetica =
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

// Builds a one-page document whose content is the given operators. A non-empty resources_entry
// replaces the default as a whole, so it must bring its own /Resources key and a font for each
// name the content uses.
Doc page_of(std::string_view content, std::string_view resources_entry = "") {
    Doc doc = edit_test::one_page(
        resources_entry.empty() ? fmt::format("/Resources << /Font << /F1 {} >> >>", kHelvetica)
                                : std::string(resources_entry));
    edit_test::set_contents(doc, {edit_test::add_stream(doc, content)});
    return doc;
}

// Joins the bytes of the page's content streams and squeezes blanks, so that expected operators
// can be searched for as plain text. Streams are appended with nothing between them. The page and
// its streams are dereferenced unchecked, so the page must exist and be readable.
std::string content_of(const Doc& doc, std::uint64_t page = 0) {
    const auto record = lines::page_dict(doc, page);
    const auto streams = lines::content_streams(doc, *record);
    std::string raw;
    for (const auto& s : *streams)
        raw.append(s.bytes.begin(), s.bytes.end());
    // Operators one space apart, whatever the writer put between them.
    std::string out;
    for (char c : raw) {
        const bool blank = c == ' ' || c == '\n' || c == '\r';
        // Drops a blank at the start or after another blank, so "BT\n  /F1" becomes "BT /F1".
        // Strings are not exempt: two spaces inside (...) also come out as one, so text with runs
        // of spaces can't be checked through this helper.
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out.push_back(blank ? ' ' : c);
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// Reads the text back from the page after a rewrite, in the order text_lines returns it. Comparing
// the whole vector therefore also shows that no old line was left behind and none was added.
std::vector<std::string> line_texts(const Doc& doc) {
    std::vector<std::string> out;
    const auto read = lines::text_lines(doc, 0);
    for (const auto& l : *read)
        out.push_back(l.text);
    return out;
}

// Writes operators that never went into a document. Unlike content_of it touches only the blanks
// at the end of each operator, so spaces inside a string survive and "(Hello  ) Tj" can be
// compared exactly.
std::string ops_text(const std::vector<interp::Op>& ops) {
    std::string out;
    for (const auto& op : ops) {
        std::vector<std::uint8_t> bytes;
        quorvant_content::write_op(op, bytes);
        if (!out.empty()) out.push_back(' ');
        out.append(bytes.begin(), bytes.end());
        // Trimming after each operator, whatever the writer ended it with, leaves the single space
        // pushed above as the one separator.
        while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
            out.pop_back();
    }
    return out;
}

// Rewrites a paragraph of page 0, counted from 0. No text means the present text is kept. The
// result has three states: an error, success with an empty optional, and success with a label,
// which is set when a fallback font had to be used.
quorvant_edit::Result<std::optional<std::string>> rewrite_at(Doc& doc, std::size_t paragraph,
                                                             std::optional<std::string> text,
                                                             const BlockStyle& style = {}) {
    return rewrite::rewrite_block(doc, 0, paragraph, std::move(text), style);
}

// A single 12 point line with its baseline at (72, 700). Expected matrices, moves and leads in the
// tests below are derived from these three numbers.
constexpr const char* kOneLine = "BT /F1 12 Tf 72 700 Td (Hello world) Tj ET\n";

// The base case: text and style are both left alone, yet the line is written anew as a block that
// sets its full text state and closes what it opens.
TEST(RewriteParagraph, PlainOneLookBlockInItsOwnFont) {
    Doc doc = page_of(kOneLine);
    // This is a copy, not a reference into the document, because the rewrite changes the document
    // in place and the comparison below needs the earlier value.
    const auto res_before = *doc.get(3)->as_dict()->get("Resources");
    const auto label = rewrite_at(doc, 0, std::nullopt);
    // The message streamed after a check is evaluated only when the check fails, so error() is not
    // called on a successful result.
    ASSERT_TRUE(label) << label.error().message();
    EXPECT_FALSE(*label);
    // q, paint (nothing differs), BT, text state with Tw 0, Tm, the line, ET, Q, then the state
    // the operators after the block expect.
    EXPECT_NE(content_of(doc).find("q BT /F1 12 Tf 0 Tc 0 Tw 100 Tz 0 TL 0 Ts 1 0 0 1 72 700 Tm "
                                   "(Hello world) Tj ET Q"),
              std::string::npos)
        << content_of(doc);
    // The paragraph's own font is used again, so nothing has to be added to the page's resources.
    EXPECT_EQ(*doc.get(3)->as_dict()->get("Resources"), res_before);
    EXPECT_EQ(line_texts(doc), (std::vector<std::string>{"Hello world"}));
}

// Runs one table of texts and styles through rewrite_at. The case names tell which way is
// expected, while the body checks acceptance or the exact refusal. A refused rewrite must also
// leave the page content as it was.
TEST(RewriteParagraph, WhichWayIsTaken) {
    const std::string two_rows = "BT /F1 12 Tf 72 700 Td (First row of text) Tj 0 -14 Td "
                                 "(second row here) Tj ET\n";
    const std::string turned = "BT /F1 12 Tf 0 1 -1 0 300 300 Tm (Turned text) Tj ET\n";
    struct Case {
        const char* name;
        std::string content;
        std::optional<std::string> text;
        BlockStyle style;
        std::string outcome; // "" plain, else the refusal
    };
    BlockStyle bold;
    // False still counts as a value that was set, which differs from leaving bold out. Setting it
    // keeps the rewrite plain, as the second case shows for text with a line feed.
    bold.bold = false;
    BlockStyle sized;
    sized.size = 14;
    BlockStyle chosen;
    chosen.font = "F1";
    BlockStyle ranged;
    // The range covers just the start of the text, which makes this partial formatting. That is
    // accepted for the upright Latin line and refused for Hebrew and for turned text.
    ranged.ranges.push_back({.start = 0, .end = 1, .size = 20.0});
    BlockStyle moved_nan;
    // One coordinate that is not a number is enough for the move to be refused, even though the
    // other is 0.
    moved_nan.offset = std::pair{NAN, 0.0};
    const std::string hebrew_refused =
        "formatting part of right-to-left (Hebrew) text, or choosing a document font for it, "
        "isn't supported yet";
    const std::string turned_refused =
        "formatting part of turned text, or choosing a document font for it, isn't supported yet";
    const Case cases[] = {
        {"line feed goes styled", kOneLine, "one\ntwo", {}, ""},
        {"line feed with bold is plain", kOneLine, "one\ntwo", bold, ""},
        {"a chosen font goes styled", kOneLine, std::nullopt, chosen, ""},
        {"ranges go styled", kOneLine, "Hello", ranged, ""},
        {"two rows keep one look", two_rows, "First row of text second row here", {}, ""},
        {"hebrew with a font", kOneLine, "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", chosen,
         hebrew_refused},
        {"hebrew with ranges", kOneLine, "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", ranged,
         hebrew_refused},
        {"turned, size only", turned, std::nullopt, sized, ""},
        {"turned with ranges", turned, "Turned", ranged, turned_refused},
        {"turned with a font", turned, std::nullopt, chosen, turned_refused},
        {"a move not finite", kOneLine, std::nullopt, moved_nan,
         "the paragraph can't be moved that far"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own document, since an accepted rewrite changes the page and would
        // alter the next case's starting point.
        Doc doc = page_of(c.content);
        const std::string before = content_of(doc);
        const auto r = rewrite_at(doc, 0, c.text, c.style);
        if (c.outcome.empty()) {
            EXPECT_TRUE(r) << r.error().message();
        } else {
            // A failed ASSERT leaves the whole test function, so the cases after it don't run. It
            // has to stand before error(), which needs a failed result.
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message(), c.outcome);
            EXPECT_EQ(content_of(doc), before);
        }
    }
}

// Two rows in 12 and 11 points make one paragraph with two looks. Left in the default style it
// stays as it is; with bold set, it is written in a single look.
TEST(RewriteParagraph, SeveralLooksGoStyledUnlessBoldIsSet) {
    const std::string sizes = "BT /F1 12 Tf 72 700 Td (First row of text) Tj ET\n"
                              "BT /F1 11 Tf 72 686 Td (second row here) Tj ET\n";
    {
        Doc doc = page_of(sizes);
        const auto read = lines::text_lines(doc, 0);
        ASSERT_TRUE(read);
        const auto groups = quorvant_edit::text::blocks::text_blocks(doc, 0);
        ASSERT_TRUE(groups);
        // How the rows are grouped is not what is tested here, so a split grouping skips the test.
        // The skip returns from the whole function, including the part with bold below.
        if (groups->size() != 1) GTEST_SKIP() << "the two sizes group apart";
        // Unchanged text in the default style: nothing to do, nothing written.
        const std::string before = content_of(doc);
        const auto r = rewrite_at(doc, 0, std::nullopt);
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_FALSE(*r);
        EXPECT_EQ(content_of(doc), before);
    }
    Doc doc = page_of(sizes);
    BlockStyle bold;
    bold.bold = false;
    ASSERT_TRUE(rewrite_at(doc, 0, std::nullopt, bold));
    // One font and size, the first line's.
    const auto after = *lines::text_lines(doc, 0);
    // Needed before front(), and because a loop over no lines would pass without checking
    // anything.
    ASSERT_FALSE(after.empty());
    for (const auto& l : after) {
        // The second row was 11 points and must now be 12: the first line's size wins over that of
        // later lines.
        EXPECT_EQ(l.size, 12) << l.text;
        EXPECT_EQ(l.font_key, after.front().font_key);
    }
}

TEST(RewriteParagraph, LineFeedsBecomeLinesWithATdEach) {
    Doc doc = page_of(kOneLine);
    BlockStyle style;
    // A text with line feeds would otherwise go the styled way. Setting bold keeps it on the plain
    // one, whose Td operators are checked here.
    style.bold = false;
    // CR LF and a lone CR each count as one line break, so this gives three lines. Counting CR and
    // LF apart would put an empty line between "one" and "two".
    ASSERT_TRUE(rewrite_at(doc, 0, "one\r\ntwo\rthree", style));
    // Every later line gets a Td down by the lead (1.2 x 12 without a leading).
    EXPECT_NE(content_of(doc).find("(one) Tj 0 -14.4 Td (two) Tj 0 -14.4 Td (three) Tj"),
              std::string::npos)
        << content_of(doc);
    EXPECT_EQ(line_texts(doc), (std::vector<std::string>{"one", "two", "three"}));
}

// A paragraph is rewritten while sharing its text object with a title. The title must not move,
// and operators after the block must still find the text state and line matrix they rely on.
TEST(RewriteParagraph, OtherTextOfTheObjectKeepsItsPlace) {
    // One text object: a title far above the paragraph, then the paragraph itself.
    Doc doc = page_of("BT /F1 12 Tf 72 700 Td (Title) Tj 0 -100 Td (Body text) Tj "
                      "0 -14 Td (more) Tj ET\n");
    const auto before = *lines::text_lines(doc, 0);
    ASSERT_EQ(before.size(), 3u);
    // The baselines are 700 for the title, then 600 and 586 for the two rows of paragraph 1. The
    // strings of both rows go, but their Td moves stay, since later relative moves would start
    // from them.
    const auto r = rewrite_at(doc, 1, "Fresh");
    ASSERT_TRUE(r) << r.error().message();
    const std::string c = content_of(doc);
    // The block takes the place of the last line's string, the text object closed around it and
    // reopened at the old line matrix of the last line.
    EXPECT_NE(c.find("(Title) Tj 0 -100 Td 0 -14 Td ET q BT"), std::string::npos) << c;
    // The block's q and Q don't carry the line matrix across text objects, because each BT resets
    // it. It is therefore set again with Tm at 586, which is 700 - 100 - 14.
    EXPECT_NE(c.find("Q /F1 12 Tf 0 Tc 0 Tw 100 Tz 0 TL 0 Ts BT 1 0 0 1 72 586 Tm ET"),
              std::string::npos)
        << c;
    const auto after = *lines::text_lines(doc, 0);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].text, "Title");
    // Compared exactly and not within a tolerance, because the title's operators are not
    // rewritten.
    EXPECT_EQ(after[0].bounds, before[0].bounds);
    EXPECT_EQ(after[1].text, "Fresh");
    // The block stands in the stream where the last row was shown, but its text starts on the
    // paragraph's first baseline, 600 and not 586.
    EXPECT_NEAR(after[1].start[1], 600, 1e-9);

    // A paragraph alone in its object: the block goes before its BT, no ET or BT around it.
    Doc alone = page_of(kOneLine);
    ASSERT_TRUE(rewrite_at(alone, 0, "Bye"));
    EXPECT_TRUE(content_of(alone).starts_with("q BT")) << content_of(alone);
}

// The same word is drawn twice, the lower copy half a point right and down. Both belong to
// paragraph 0, so rewriting it must remove both; otherwise the old word would still show behind
// the new one.
TEST(RewriteParagraph, ShadowCopyGoesWithIt) {
    Doc doc = page_of("BT /F1 12 Tf 72.5 699.5 Td (Shadowed) Tj ET\n"
                      "BT /F1 12 Tf 72 700 Td (Shadowed) Tj ET\n");
    const auto r = rewrite_at(doc, 0, "Plain");
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(line_texts(doc), (std::vector<std::string>{"Plain"}));
}

TEST(RewriteParagraph, MoveAndStandardFaceOnASharedResourceDictionary) {
    // Two pages share resources object 4 and content object 5, so a change made for page 3 could
    // reach page 6. The /Length of 43 counts the 42 characters of the content line plus its line
    // feed and has to follow any edit of that line.
    Doc doc = edit_test::open_bytes(quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 4 0 R /Contents 5 0 R >> endobj
4 0 obj << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> >> >> endobj
5 0 obj << /Length 43 >> stream
BT /F1 12 Tf 72 700 Td (Hello world) Tj ET
endstream endobj
6 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 4 0 R /Contents 5 0 R >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)"));
    // The own font: the shared resources stay.
    {
        // The move is tried on a clone, so the font change further down starts from the untouched
        // document.
        Doc copy = doc.clone();
        BlockStyle moved;
        moved.offset = std::pair{10.0, -20.0};
        ASSERT_TRUE(rewrite_at(copy, 0, std::nullopt, moved));
        EXPECT_TRUE(copy.get(3)->as_dict()->get("Resources")->as_ref());
        // The offset is written as a cm in front of the text object while the text matrix keeps
        // its old place: 72 + 10 gives 82 and 700 - 20 gives 680.
        EXPECT_NE(content_of(copy).find("q 1 0 0 1 10 -20 cm BT"), std::string::npos);
        const auto l = *lines::text_lines(copy, 0);
        EXPECT_NEAR(l[0].start[0], 82, 1e-9);
        EXPECT_NEAR(l[0].start[1], 680, 1e-9);
    }
    BlockStyle times;
    // The face is not in the page's resources yet, so this rewrite has to add a font, unlike the
    // move above.
    times.standard = StandardFace{.bold = true, .family = Family::Times, .italic = false};
    const auto label = rewrite_at(doc, 0, std::nullopt, times);
    ASSERT_TRUE(label) << label.error().message();
    EXPECT_FALSE(*label); // the face was chosen, nothing to report
    const auto* res = doc.get(3)->as_dict()->get("Resources");
    // The page's entry was a reference and is now a dictionary of its own, which holds the new
    // font.
    ASSERT_TRUE(res->as_dict());
    EXPECT_TRUE(res->as_dict()->get("Font")->as_dict()->get("QVEdTimesBold"));
    // Page 6 still refers to object 4, and object 4 has not gained the font. Adding it to the
    // shared dictionary would have changed the resources of both pages.
    EXPECT_EQ(doc.get(6)->as_dict()->get("Resources")->as_ref(), (quorvant_cos::ObjRef{4, 0}));
    EXPECT_FALSE(doc.get(4)->as_dict()->get("Font")->as_dict()->get("QVEdTimesBold"));
}

// A standard font has no code for the Latin ligatures: set in a standard family they are
// written as their letters, in that family's own font, and not in a fallback face.
TEST(RewriteParagraph, LigaturesInAStandardFamilyAreWrittenAsTheirLetters) {
    struct Case {
        const char* text;
        const char* written;
    };
    // Each ligature turns into two or three letters: e + ffi + cient gives "efficient". Both of
    // the last two ligatures become a plain "st", so the text read back is not the text passed in,
    // and the expected string is listed separately.
    for (const Case& c : {Case{"e\uFB03cient \uFB01ne \uFB02ow", "efficient fine flow"},
                          Case{"o\uFB00 ba\uFB04e \uFB05op \uFB06", "off baffle stop st"}}) {
        Doc doc = page_of(kOneLine);
        BlockStyle times;
        times.standard = StandardFace{.bold = false, .family = Family::Times, .italic = false};
        const auto label = rewrite_at(doc, 0, std::string(c.text), times);
        ASSERT_TRUE(label) << c.text << ": " << label.error().message();
        EXPECT_EQ(line_texts(doc), (std::vector<std::string>{c.written}));
        // The resources are a direct dictionary on pages made by page_of, so as_dict() reaches
        // them without following a reference.
        const auto* fonts = doc.get(3)->as_dict()->get("Resources")->as_dict()->get("Font")->as_dict();
        ASSERT_TRUE(fonts);
        EXPECT_TRUE(fonts->get("QVEdTimesRoman")) << content_of(doc);
        EXPECT_EQ(content_of(doc).find("Type3"), std::string::npos);
    }
}

// Text in render mode 3 is neither filled nor stroked, as in the text layer over a scanned page.
// Once rewritten it must become visible, so a cover is painted first and the new text is drawn on
// top of it.
TEST(RewriteParagraph, InvisibleLayerIsUncovered) {
    const std::string ocr = "BT 3 Tr /F1 12 Tf 72 700 Td (Scanned words) Tj ET\n";
    {
        Doc doc = page_of(ocr);
        BlockStyle white;
        white.cover = quorvant_edit::Rgb{1, 1, 1};
        ASSERT_TRUE(rewrite_at(doc, 0, "New words", white));
        const std::string c = content_of(doc);
        // The first q belongs to the block and the second to the cover alone. The cover's Q comes
        // before the text, so its white fill colour does not carry over to the letters.
        EXPECT_TRUE(c.starts_with("q q 1 1 1 rg ")) << c;
        EXPECT_NE(c.find(" h f Q 0 Tr BT"), std::string::npos) << c;
        const auto l = *lines::text_lines(doc, 0);
        ASSERT_EQ(l.size(), 1u);
        // The 0 Tr took effect: the line is read back with the filling render mode in place of 3.
        EXPECT_EQ(l[0].origin.state.render, 0u);
    }
    {
        Doc doc = page_of(ocr);
        BlockStyle bad;
        // Components run from 0 to 1, so 1.2 is refused when the cover would really be painted.
        // The same value passes in the next block, where the text is visible and no cover is
        // drawn.
        bad.cover = quorvant_edit::Rgb{1.2, 0, 0};
        const auto r = rewrite_at(doc, 0, "New words", bad);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "the cover colour must be RGB values from 0 to 1");
    }
    {
        // A cover on visible text is ignored, bad or not.
        Doc doc = page_of(kOneLine);
        BlockStyle bad;
        bad.cover = quorvant_edit::Rgb{1.2, 0, 0};
        ASSERT_TRUE(rewrite_at(doc, 0, "New words", bad));
        // The original content sets no fill colour, so an rg here could come only from a cover.
        EXPECT_EQ(content_of(doc).find(" rg"), std::string::npos);
    }
}

// Checks the single steps of a rewrite without running one: cleaning the text, deriving the style,
// converting a move, and looking for text shown ahead of the paragraph.
TEST(ParagraphRewriteSteps, TextStyleAndMovement) {
    EXPECT_EQ(rewrite::paragraph_text("a\r\nb\rc"), "a\nb\nc");
    // The literals are split because a hex escape runs on for as long as hex digits follow: \xa0
    // directly before c would be read as one longer escape.
    EXPECT_EQ(rewrite::paragraph_text("a\tb\xc2\xa0"
                                      "c\xe3\x80\x80"
                                      "d\xe2\x80\xa8"),
              "a b c\xe3\x80\x80"
              "d ");

    Doc doc = page_of(kOneLine);
    const TextLine first = (*lines::text_lines(doc, 0))[0];
    // The fields after the style are the expected results, in the order in which the structured
    // binding below unpacks them.
    struct Case {
        BlockStyle style;
        double size, scale, char_spacing;
    };
    BlockStyle tiny;
    // Far below the smallest size, so it is raised to 0.1 and not refused.
    tiny.size = 0.0001;
    BlockStyle narrow;
    // The scale is given in percent and kept as a factor, within 0.1 to 10. Here 5 percent would
    // be 0.05 and becomes 0.1, while 2000 percent would be 20 and becomes 10.
    narrow.scale = 5;
    BlockStyle wide;
    wide.scale = 2000;
    wide.char_spacing = 2;
    for (const auto& [style, size, scale, cs] : {Case{{}, 12, 1, 0}, Case{tiny, 0.1, 1, 0},
                                                 Case{narrow, 12, 0.1, 0}, Case{wide, 12, 10, 2}}) {
        const auto look = rewrite::paragraph_style(first, style);
        ASSERT_TRUE(look);
        EXPECT_EQ(look->font, "F1");
        EXPECT_DOUBLE_EQ(look->size, size);
        // The size the paragraph had before stays at 12 even where the style asks for another, so
        // that distances can be scaled from the old size to the new one.
        EXPECT_DOUBLE_EQ(look->first_size, 12);
        EXPECT_DOUBLE_EQ(look->state.scale, scale);
        EXPECT_DOUBLE_EQ(look->state.char_spacing, cs);
    }
    TextLine fontless = first;
    // Works on a copy of the line, with its font taken away, because the content of the page
    // always sets one.
    fontless.origin.state.font.reset();
    EXPECT_EQ(rewrite::paragraph_style(fontless, {}).error().message(),
              "the paragraph has no font");

    // The move is given in page units and has to be expressed in the space the text is drawn in.
    // At a scale of 2, (10, -20) becomes (5, -10); the translation of 5, 5 plays no part, since a
    // move has a direction and length but no origin.
    const interp::Matrix twice{2, 0, 0, 2, 5, 5};
    // No movement gives an empty optional, not a pair of zeros, so no cm needs to be written.
    EXPECT_FALSE(*rewrite::drawn_movement(twice, 0, 0));
    EXPECT_EQ(**rewrite::drawn_movement(twice, 10, -20), (std::pair{5.0, -10.0}));
    // A matrix of zeros has no inverse, so no move in its space could produce one on the page.
    EXPECT_EQ(rewrite::drawn_movement(interp::Matrix{0, 0, 0, 0, 0, 0}, 1, 0).error().message(),
              "the paragraph is drawn in a space it can't be moved in");

    const auto ops = ops_of("BT (a) Tj (b) tj [(c)] TJ (d) ' ET");
    // Arguments are the start, the end and the operators to leave out, counted from 0 with BT at
    // 0. The end is exclusive: with 1 and 2 left out, the TJ at 3 does not count. In the third
    // check the ' at 4 remains and does.
    EXPECT_TRUE(rewrite::shows_before_paragraph(ops, 0, 3, {}));
    EXPECT_FALSE(rewrite::shows_before_paragraph(ops, 0, 3, {1, 2}));
    EXPECT_TRUE(rewrite::shows_before_paragraph(ops, 0, 5, {1, 2, 3}));
    // A start behind the end, or an end past the list, yields false instead of reading outside the
    // operators.
    EXPECT_FALSE(rewrite::shows_before_paragraph(ops, 3, 2, {}));
    EXPECT_FALSE(rewrite::shows_before_paragraph(ops, 0, 99, {}));
}

// Helvetica 12 measured from the standard 14 table.
rewrite::Advance helvetica(double size = 12) {
    // Family, weight, spacing and scales keep their defaults; tests that need others build their
    // own Advance.
    rewrite::Advance a;
    a.size = size;
    return a;
}

// Pairs what a writer run emitted with the extent of each line, so both can be checked from one
// call.
struct Written {
    std::string ops;
    std::vector<rewrite::LineExtent> extents;
};

// Runs the writer with a new cursor at the origin and F1 as the current font. Text encoded in F1
// therefore gets no Tf, and the first Td in the result is the first line's own indent.
Written write(const rewrite::LineWriter& w, const std::vector<std::string>& lines) {
    rewrite::LineCursor cursor{"F1", 0, 0};
    std::vector<interp::Op> out;
    auto e = w.write_all(lines, cursor, out);
    EXPECT_TRUE(e) << e.error().message();
    // EXPECT does not stop the function, so a failed run must still return something: the
    // operators written so far and no extents.
    return {ops_text(out), e ? *e : std::vector<rewrite::LineExtent>{}};
}

TEST(LineWriter, AlignmentJustificationAndLineStarts) {
    const rewrite::Advance adv = helvetica();
    // Stands in for a real encoder by returning the bytes unchanged as one run in F1, which keeps
    // the expected operators readable.
    const rewrite::Encoder winansi = [](std::string_view t) -> std::optional<rewrite::Runs> {
        return rewrite::Runs{{"F1", std::string(t)}};
    };
    // The same bytes under another font name, which makes the writer switch fonts and emit a Tf.
    const rewrite::Encoder type3 = [](std::string_view t) -> std::optional<rewrite::Runs> {
        return rewrite::Runs{{"QVLat", std::string(t)}};
    };
    rewrite::LineWriter w;
    w.width = 200;
    w.size = 12;
    w.lead = 14;
    // The writer holds pointers to the measure and the encoder, so both locals have to outlive
    // each call to write.
    w.advance = &adv;
    w.encode = &winansi;
    w.box_width = 200;
    const double hello = adv.of("Hello"); // 27.336 at 12 points

    // A value other than 1, 2 or 3 gives lines flush left: no indent at first, then Td moves
    // straight down by the lead.
    w.align = 255;
    EXPECT_EQ(write(w, {"Hello", "Hello"}).ops, "(Hello) Tj 0 -14 Td (Hello) Tj");
    w.align = 1;
    // The two trailing spaces are written but not measured. The indent is (200 - 27.336) / 2 =
    // 86.332, the same as for "Hello" without them.
    const auto centred = write(w, {"Hello  "});
    EXPECT_EQ(centred.ops,
              fmt::format("{} 0 Td (Hello  ) Tj", std::round((200 - hello) / 2 * 10000) / 10000));
    w.align = 2;
    // A Td is relative to the start of the previous line. "Hello" starts at 172.664, and "Hi",
    // 11.328 wide, needs a further 27.336 - 11.328 = 16.008 to end at the same right edge.
    EXPECT_EQ(write(w, {"Hello", "Hi"}).ops,
              fmt::format("{} 0 Td (Hello) Tj {} -14 Td (Hi) Tj",
                          std::round((200 - hello) * 10000) / 10000,
                          std::round((hello - adv.of("Hi")) * 10000) / 10000));

    // Justified: Tw with a space-code font, TJ after each space without; never the last line.
    w.align = 3;
    w.justify = true;
    w.space_code = true;
    // The room left over is shared between the two spaces: "a b c" is 26.016 wide, so each gets
    // (200 - 26.016) / 2 = 86.992.
    const double stretch = (200 - adv.of("a b c")) / 2;
    const std::string tw = fmt::format("{}", std::round(stretch * 10000) / 10000);
    const auto with_tw = write(w, {"a b c", "d e"});
    // Word spacing stays in force until it is changed, so it is set back to 0 before the last
    // line, which keeps its natural width.
    EXPECT_EQ(with_tw.ops, tw + " Tw (a b c) Tj 0 -14 Td 0 Tw (d e) Tj");
    w.space_code = false;
    w.encode = &type3;
    // Numbers in a TJ are thousandths of the font size and are subtracted from the position, so
    // widening takes a negative one: -1000 x 86.992 / 12 is -7249.3333.
    const std::string kern = fmt::format("{}", std::round(-1000 * stretch / 12 * 10000) / 10000);
    const auto with_tj = write(w, {"a b c", "d e"});
    EXPECT_EQ(with_tj.ops, fmt::format("/QVLat 12 Tf (a ) Tj [{0}] TJ (b ) Tj [{0}] TJ (c) Tj 0 "
                                       "-14 Td (d e) Tj",
                                       kern));
    ASSERT_EQ(with_tj.extents.size(), 2u);
    // The kerns are part of the extent: the justified line reaches the full width of 200.
    EXPECT_NEAR(with_tj.extents[0].x1, 200, 1e-9);
    // The extent's y lies 0.12 of the size below the baseline, the height at which an underline is
    // drawn. For the second line that is -1.44 - 14 = -15.44.
    EXPECT_NEAR(with_tj.extents[1].y, -0.12 * 12 - 14, 1e-12);
}

TEST(LineWriter, JustifiedLastLineResetsTw) {
    const rewrite::Advance adv = helvetica();
    const rewrite::Encoder winansi = [](std::string_view t) -> std::optional<rewrite::Runs> {
        return rewrite::Runs{{"F1", std::string(t)}};
    };
    rewrite::LineWriter w;
    w.width = 100;
    w.size = 12;
    w.lead = 14;
    w.advance = &adv;
    w.encode = &winansi;
    w.align = 3;
    w.justify = true;
    w.space_code = true;
    const std::string ops = write(w, {"a b", "c d"}).ops;
    // "a b" has one space, hence the division by 1: it takes all the room left, 100 - 16.68 =
    // 83.32.
    EXPECT_TRUE(ops.starts_with(fmt::format("{} Tw", (100 - helvetica().of("a b")) / 1))) << ops;
    EXPECT_TRUE(ops.ends_with("(a b) Tj 0 -14 Td 0 Tw (c d) Tj")) << ops;
    // Right-to-left text in a justified paragraph: its unjustified lines are flush right and
    // measured with their spaces.
    w.rtl = true;
    const std::string hebrew = "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d ";
    // The cursor is made here and not inside write, because its x after the run is what gets
    // checked.
    rewrite::LineCursor cursor{"F1", 0, 0};
    std::vector<interp::Op> out;
    ASSERT_TRUE(w.write_all(std::vector<std::string>{hebrew}, cursor, out));
    // A single line is also the last one and so is not justified. Its trailing space counts in the
    // width, unlike in the centred case above, so the line starts further left by that space.
    EXPECT_NEAR(cursor.x, 100 - adv.of(hebrew), 1e-9);
    // Cannot be shown: the whole line is named.
    const rewrite::Encoder none = [](std::string_view) -> std::optional<rewrite::Runs> {
        return std::nullopt;
    };
    w.encode = &none;
    out.clear();
    EXPECT_EQ(w.write_all(std::vector<std::string>{"x y"}, cursor, out).error().message(),
              "\"x y\" can't be shown");
}

// Works through the number rules a rewrite depends on: how wide the paragraph may run, how far
// apart its lines stand, and how wide a string is.
TEST(ParagraphRewriteSteps, WidthLeadAndAdvance) {
    rewrite::ParaGeometry g;
    g.bounds = {72, 700, 172, 712};
    g.frame = g.bounds;
    g.crop = {0, 0, 612, 792};
    g.size = 12;
    // Widths asked for are held between limits, here 12 and 14400, and only one that is not a
    // number is refused.
    EXPECT_DOUBLE_EQ(*g.width(0.0), 12);
    EXPECT_DOUBLE_EQ(*g.width(100000.0), 14400);
    EXPECT_EQ(g.width(NAN).error().message(), "the paragraph's width must be a number");
    // Without a width asked for, a paragraph keeps its own: 172 - 72 = 100.
    EXPECT_DOUBLE_EQ(*g.width(std::nullopt), 100);
    g.single_line = true;
    // A single line says nothing about a column, so it may run on to 36 points before the crop
    // box's right edge: 612 - 36 - 72 = 504.
    EXPECT_DOUBLE_EQ(*g.width(std::nullopt), 612 - 36 - 72);
    g.centred = true;
    // Centred text is the exception: widening it to one side would shift its middle.
    EXPECT_DOUBLE_EQ(*g.width(std::nullopt), 100);
    g.centred = false;
    g.single_rtl = true;
    // Right-to-left text grows the other way, from its right edge at 172 to 36 points inside the
    // left edge of the crop box, which is 136.
    EXPECT_DOUBLE_EQ(*g.width(std::nullopt), 172 - 36);

    // A line spacing of 10 times 12 points would be 120 and is held at 60; below, 0.1 would give
    // 1.2 and is raised to 6. With no spacing asked for, a leading of 13 is used as it is, and
    // without one the lead is 1.2 x 12.
    EXPECT_DOUBLE_EQ(rewrite::line_lead({}, {}, 10.0, 1, 12, 12, 0), 60);
    EXPECT_DOUBLE_EQ(rewrite::line_lead({}, {}, 0.1, 1, 12, 12, 0), 6);
    EXPECT_DOUBLE_EQ(rewrite::line_lead({}, {}, std::nullopt, 1, 12, 12, 13), 13);
    EXPECT_DOUBLE_EQ(rewrite::line_lead({}, {}, std::nullopt, 1, 12, 12, 0), 14.4);
    // From the first two baselines, scaled to the new size; a first line of size 0 gives no
    // distance, so the leading decides.
    Doc doc = page_of("BT /F1 12 Tf 72 700 Td (one) Tj 0 -15 Td (two) Tj ET\n");
    const auto l = *lines::text_lines(doc, 0);
    // Each inner list holds the indexes of the lines that make up one row, so these are two rows
    // of one line each.
    const std::vector<std::vector<std::size_t>> rows{{0}, {1}};
    // The baselines are 15 apart at size 12, so at size 24 they are 15 x 24 / 12 = 30 apart. With
    // an old size of 0 this ratio can't be formed, and 1.2 x 24 = 28.8 is used.
    EXPECT_DOUBLE_EQ(rewrite::line_lead(rows, l, std::nullopt, 1, 24, 12, 0), 30);
    EXPECT_DOUBLE_EQ(rewrite::line_lead(rows, l, std::nullopt, 1, 24, 0, 0), 28.8);

    rewrite::Advance courier;
    courier.size = 10;
    courier.family = Family::Courier;
    courier.bold = true;
    courier.char_spacing = 1;
    // Each Courier character is 600 thousandths wide, which gives 18 for three at size 10.
    // Character spacing is added once per character, the last included, for a total of 21.
    EXPECT_DOUBLE_EQ(courier.of("abc"), 3 + 10 * 3 * 600 / 1000.0);
    rewrite::Advance times;
    times.size = 12;
    times.family = Family::Times;
    times.scale = 0.5;
    times.y_scale = 2;
    // The two scales multiply: 0.5 x 2 is 1, so the W keeps its plain width.
    EXPECT_DOUBLE_EQ(times.of("W"), 12 * 944 / 1000.0);
}

// The first line is drawn inside a space scaled by 2 and the second directly on the page. A block
// written in the second line's space must still appear where the first line stood.
TEST(ParagraphRewriteSteps, TextMatrixAcrossSpaces) {
    Doc doc = page_of("q 2 0 0 2 0 0 cm BT /F1 6 Tf 36 350 Td (one) Tj ET Q "
                      "BT /F1 12 Tf 72 686 Td (two) Tj ET\n");
    const auto l = *lines::text_lines(doc, 0);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(*rewrite::emit_text_matrix(l[1], l[1]), l[1].matrix);
    const auto m = *rewrite::emit_text_matrix(l[0], l[1]);
    // Position (36, 350) under a scale of 2 is (72, 700) on the page. The scale moves into the
    // text matrix, so the size of 6 still shows as 12.
    EXPECT_EQ(m, (interp::Matrix{2, 0, 0, 2, 72, 700}));
    TextLine flat = l[1];
    // The result needs the inverse of the target's transform, which a matrix of zeros doesn't
    // have.
    flat.ctm = interp::Matrix{0, 0, 0, 0, 0, 0};
    EXPECT_EQ(rewrite::emit_text_matrix(l[0], flat).error().message(),
              "the paragraph has a singular transform");
}

TEST(RewriteParagraph, UnderlineStrokesInTheFillColour) {
    // The fill colour is set with rg, while a line is painted in the stroke colour. The rewrite
    // has to repeat the colour as RG, or the underline would not match its text.
    Doc doc = page_of("BT /F1 12 Tf 0 0 1 rg 72 700 Td (Under) Tj ET\n");
    BlockStyle style;
    style.underline = true;
    ASSERT_TRUE(rewrite_at(doc, 0, std::nullopt, style));
    const std::string c = content_of(doc);
    const double w = helvetica().of("Under");
    // Paths can't be drawn inside a text object, so the stroke follows ET in a q and Q of its own,
    // moved to the text's start by cm. At 12 points its width is 0.06 x 12 = 0.72 and its depth
    // 0.12 x 12 = 1.44; the length is rounded to four decimals, as in the output.
    EXPECT_NE(
        c.find(fmt::format("ET q 1 0 0 1 72 700 cm 0 0 1 RG 0.72 w 0 -1.44 m {} -1.44 l S Q Q",
                           std::round(w * 10000) / 10000)),
        std::string::npos)
        << c;
}

TEST(RewriteParagraph, NumbersThatAreNotFiniteAreRefused) {
    // Size 0: a justified paragraph in a font without a space code would kern by -1000 x Y / 0.
    Doc doc = page_of("BT /F1 0 Tf 72 700 Td (aaa bbb ccc) Tj ET\n");
    const auto l = *lines::text_lines(doc, 0);
    if (l.empty()) GTEST_SKIP() << "text of size 0 is not read";
    BlockStyle style;
    style.char_spacing = NAN;
    const std::string before = content_of(doc);
    const auto r = rewrite_at(doc, 0, std::nullopt, style);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "the paragraph can't be written: one of its numbers is not finite");
    // The refusal comes before anything is put into the page, so no partly written block is left
    // behind.
    EXPECT_EQ(content_of(doc), before);
}

// ---- The edit session ----

constexpr const char* kThreeParagraphs = "BT /F1 12 Tf 72 700 Td (Alpha beta gamma) Tj ET\n"
                                         "BT /F1 12 Tf 72 600 Td (Delta epsilon) Tj ET\n"
                                         "BT /F1 12 Tf 72 500 Td (Zeta) Tj ET\n";

// Opens a session on a paragraph and asks for layouts, which report where the text would go
// without changing the document.
TEST(TextSession, OpenAndUnchangedLayout) {
    const Doc doc = page_of(kThreeParagraphs);
    // Page and paragraph are counted from 0 in calls but from 1 in messages, so 0 and 7 are
    // reported as page 1 and paragraph 8.
    const auto missing = session::TextSession::open(doc, 0, 7);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "page 1 has no paragraph 8");
    const auto s = session::TextSession::open(doc, 0, 1);
    ASSERT_TRUE(s);
    const auto same = s->layout(std::string("Delta epsilon"), {});
    ASSERT_TRUE(same);
    // The same text in the default style gives back the paragraph's own box, hence the exact
    // comparison. The recoloured layout below is compared within a tolerance.
    EXPECT_EQ(same->bounds, s->block.bounds);
    EXPECT_EQ(same->block_bounds, s->block.bounds);
    EXPECT_FALSE(same->grows);

    BlockStyle red;
    red.color = quorvant_edit::Rgb{1, 0, 0};
    const auto recoloured = s->layout(std::string("Delta epsilon"), red);
    ASSERT_TRUE(recoloured);
    ASSERT_TRUE(recoloured->bounds);
    EXPECT_NEAR((*recoloured->bounds)[0], s->block.bounds[0], 1e-6);
    EXPECT_NEAR((*recoloured->bounds)[2], s->block.bounds[2], 1e-6);

    const auto empty = s->layout(std::string(), {});
    ASSERT_TRUE(empty) << empty.error().message();
    // Empty text has no box at all, which is reported as a missing value and not as a box of zero
    // size.
    EXPECT_FALSE(empty->bounds);
    EXPECT_FALSE(empty->grows);
    // The session's document never changes.
    EXPECT_TRUE(s->read_state.matches(s->document));
}

TEST(TextSession, LongerTextGrowsAndTrailingSpaceIsTrimmed) {
    const Doc doc = page_of(kThreeParagraphs);
    const auto s = session::TextSession::open(doc, 0, 1);
    ASSERT_TRUE(s);
    BlockStyle narrow;
    // Too narrow for the whole text on one line, so it wraps and the new box has to reach below
    // the old one.
    narrow.width = 80;
    const auto longer = s->layout(std::string("Delta epsilon eta theta iota kappa"), narrow);
    ASSERT_TRUE(longer) << longer.error().message();
    ASSERT_TRUE(longer->bounds);
    EXPECT_LT((*longer->bounds)[1], s->block.bounds[1] - 0.5);
    EXPECT_TRUE(longer->grows);
    const auto spaced = s->layout(std::string("Delta epsilon   "), {});
    ASSERT_TRUE(spaced);
    ASSERT_TRUE(spaced->bounds);
    // Three Helvetica spaces at 12 points are about 10 points wide, so counting them would go far
    // beyond this tolerance.
    EXPECT_NEAR((*spaced->bounds)[2], s->block.bounds[2], 0.01);
}

TEST(TextSession, IdenticalUntouchedLinesAreCountedOnce) {
    // Two lines "Same" elsewhere; the paragraph becomes a third identical one at one of their
    // places is impossible, so the same text at the same box is made by moving it there.
    const Doc doc = page_of("BT /F1 12 Tf 72 700 Td (Same) Tj ET\n"
                            "BT /F1 12 Tf 72 500 Td (Same) Tj ET\n"
                            "BT /F1 12 Tf 300 300 Td (Other) Tj ET\n");
    const auto s = session::TextSession::open(doc, 0, 2);
    ASSERT_TRUE(s);
    BlockStyle moved;
    // An offset is the target minus the present place: (-228, 400) takes the paragraph from (300,
    // 300) to (72, 700), exactly onto the first line.
    moved.offset = std::pair{72.0 - 300.0, 700.0 - 300.0};
    const auto laid = s->layout(std::string("Same"), moved);
    ASSERT_TRUE(laid) << laid.error().message();
    ASSERT_TRUE(laid->bounds);
    // The box must be that of the moved paragraph although an untouched line has the same text and
    // place. Treating both as untouched would leave no line to take the bounds from.
    EXPECT_NEAR((*laid->bounds)[1], s->lines[0].bounds[1], 1e-6);
    EXPECT_NEAR((*laid->bounds)[0], 72, 1e-6);
}

TEST(TextSession, StaleCommitIsRefused) {
    Doc doc = page_of(kThreeParagraphs);
    const auto s = session::TextSession::open(doc, 0, 0);
    ASSERT_TRUE(s);
    // The change is made to another paragraph than the one the session holds, and the session is
    // out of date all the same.
    ASSERT_TRUE(rewrite_at(doc, 2, "Eta"));
    const std::string before = content_of(doc);
    const auto r = s->commit_with_limit(doc, std::string("Changed"), {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "the paragraph changed while it was being edited");
    EXPECT_EQ(content_of(doc), before);
    // A session opened after the change has read the present state, so the same commit now goes
    // through. The earlier edit to the third paragraph is kept.
    const auto fresh = session::TextSession::open(doc, 0, 0);
    ASSERT_TRUE(fresh->commit_with_limit(doc, std::string("Changed"), {}));
    EXPECT_EQ(line_texts(doc), (std::vector<std::string>{"Changed", "Delta epsilon", "Eta"}));
}

TEST(TextSession, UnusedFallbackFontsGoAfterASuccessfulRewriteOnly) {
    Doc doc = page_of(kOneLine);
    const auto greek = rewrite_at(doc, 0, "\xce\xb1\xce\xb2\xce\xb3 abc");
    // Without a face that covers these letters the rewrite is refused, and there is no fallback
    // font whose removal could be checked.
    if (!greek) GTEST_SKIP() << greek.error().message();
    ASSERT_TRUE(greek->has_value());
    // Reads the font names from the page anew at each call, so the lists before and after a
    // rewrite can be compared.
    const auto fonts_of = [&] {
        std::vector<std::string> out;
        const auto* res = doc.get(3)->as_dict()->get("Resources");
        const auto fonts = doc.dict(*doc.dict(*res)->get("Font"));
        for (const auto& [k, v] : *fonts)
            out.push_back(k);
        return out;
    };
    const auto with_fallback = fonts_of();
    // More than F1 must be present, or the checks below would have no fallback font to follow.
    ASSERT_GT(with_fallback.size(), 1u);
    BlockStyle bad;
    bad.offset = std::pair{INFINITY, 0.0};
    ASSERT_FALSE(rewrite_at(doc, 0, "abc", bad));
    // The refused rewrite leaves the fonts alone. The text still on the page is the one that uses
    // the fallback, so removing it here would break that text.
    EXPECT_EQ(fonts_of(), with_fallback);
    // The fallback's face is a compiled-in one, which the styled way would embed: bold keeps the
    // rewrite plain.
    BlockStyle plain_way;
    plain_way.bold = false;
    const auto plain = rewrite_at(doc, 0, "abc", plain_way);
    ASSERT_TRUE(plain) << plain.error().message();
    // "abc" needs just F1, so after the successful rewrite the fallback entries have no user left
    // and must be gone.
    for (const auto& k : fonts_of())
        EXPECT_FALSE(k.starts_with("QVLat")) << k;
}

} // namespace

}  // namespace rewrite_paragraph_test
