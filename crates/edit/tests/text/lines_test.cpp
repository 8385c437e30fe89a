// Page text lines: which runs join, the spaces put between them, logical order, and the
// comparisons the join rules use.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvant_edit/text/fallback.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "text_support.hpp"

namespace lines_test {

namespace {

using namespace text_test;
using quorvant_edit::text::TextLine;
namespace lines = quorvant_edit::text::lines;
namespace fallback = quorvant_edit::text::fallback;

// A one-page document whose content is `streams` (one object each) under `res`.
Doc page_of(const std::vector<std::string>& streams, const std::string& res = resources()) {
    Doc doc = edit_test::one_page("/Resources " + res);
    // The streams are added in the order given, so a string's position in `streams` is the stream
    // number its lines report: LineRecord expects 0 for the first and 1 for the second.
    std::vector<quorvant_cos::ObjRef> refs;
    for (const auto& s : streams) refs.push_back(edit_test::add_stream(doc, s));
    edit_test::set_contents(doc, refs);
    return doc;
}

std::vector<std::string> line_texts(const std::vector<TextLine>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(l.text);
    return out;
}

// Helvetica 10: "ab" is 11.12 wide, so a second run at x = 111.12 + gap follows the
// first run's end by `gap`.
std::string two_runs(const std::string& between, double gap, const std::string& second_y = "700",
                     const std::string& second = "(cd) Tj") {
    // Tm sets an absolute position, so the second run lands at 111.12 + gap whatever `between`
    // does. `between` comes after the first Tj and therefore changes only the second run's state.
    // It may also close the text object and open another, as the rows with "ET BT" do.
    return "BT /F1 10 Tf 1 0 0 1 100 700 Tm (ab) Tj " + between + " 1 0 0 1 " +
           std::to_string(111.12 + gap) + " " + second_y + " Tm " + second + " ET";
}

TEST(TextLines, JoiningRuns) {
    // Each graphics state here changes one thing about the second run, so a row that fails to join
    // points at that property alone.
    const std::string gs =
        "/ExtGState << /Half << /ca 0.5 >> /Mul << /BM /Multiply >> /Mask << /SMask << /S /Alpha >> "
        ">> >>";
    struct Row {
        const char* name;
        std::string content;
        std::vector<std::string> lines;
    };
    // Distances count in multiples of the font size, 10 here: a gap of 20 is two sizes and a y of
    // 703 is 0.3 sizes up. The pairs of rows bracket the limits. A rise of 0.2 joins and 0.3 does
    // not, and a gap of 20 joins inside one text object but not across two, where 10 still does.
    const std::vector<Row> rows = {
        {"one text object, 2 sizes apart", two_runs("", 20), {"ab cd"}},
        {"two text objects, 2 sizes apart", two_runs("ET BT /F1 10 Tf", 20), {"ab", "cd"}},
        {"two text objects, compatible, 1 size apart", two_runs("ET BT /F1 10 Tf", 10), {"ab cd"}},
        {"touching", two_runs("", 0), {"abcd"}},
        {"1.2 sizes behind", two_runs("", -12), {"ab", "cd"}},
        {"0.3 sizes above", two_runs("", 0, "703"), {"ab", "cd"}},
        {"0.2 sizes above", two_runs("", 0, "702"), {"abcd"}},
        {"invisible, 0.6 sizes on", two_runs("3 Tr", 6), {"ab", "cd"}},
        {"visible, 0.6 sizes on", two_runs("", 6), {"ab cd"}},
        {"no space after a space", two_runs("", 6, "700", "( cd) Tj"), {"ab cd"}},
        {"other fill alpha", two_runs("/Half gs", 0), {"ab", "cd"}},
        {"other blend", two_runs("/Mul gs", 0), {"ab", "cd"}},
        {"soft mask", two_runs("/Mask gs", 0), {"ab", "cd"}},
        {"other layer", two_runs("/OC /L1 BDC", 0) + " EMC", {"ab", "cd"}},
        {"other block", two_runs("/P BMC", 0) + " EMC", {"ab", "cd"}},
        {"other colour", two_runs("1 0 0 rg", 0), {"ab", "cd"}},
        {"other size", two_runs("/F1 11 Tf", 0), {"ab", "cd"}},
        // A blank run joins whatever its look; the line keeps its space.
        {"other colour, blank run", two_runs("1 0 0 rg", 0, "700", "( ) Tj"), {"ab "}},
        {"stroked after filled", two_runs("2 Tr", 0), {"ab", "cd"}},
        {"clipping after filled", two_runs("7 Tr", 0), {"abcd"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const Doc doc = page_of({r.content}, resources("", gs));
        const auto got = lines::text_lines(doc, 0);
        // The assertion ends the whole test, since `got` cannot be read after a failure. The
        // comparison below it only records a mismatch and lets the remaining rows run.
        ASSERT_TRUE(got) << got.error().message();
        EXPECT_EQ(line_texts(*got), r.lines);
    }
}

TEST(TextLines, LineRecord) {
    // Operators are numbered from 0 across both streams: g 0, BT 1, Tf 2, Tm 3, Tj 4, then in the
    // second stream Tj 5, Tr 6, Tj 7. The text object stays open over the boundary, so font and
    // pen position carry over.
    const Doc doc = page_of({"0.2 g BT /F1 10 Tf 1 0 0 1 100 700 Tm (ab) Tj", "(cd) Tj 7 Tr (ef) Tj ET"});
    const auto got = lines::text_lines(doc, 0);
    ASSERT_TRUE(got) << got.error().message();
    // Streams of a /Contents array never share a line.
    ASSERT_EQ(line_texts(*got), (std::vector<std::string>{"ab", "cdef"}));
    const TextLine& a = (*got)[0];
    EXPECT_EQ(a.stream, 0u);
    EXPECT_EQ(a.ops, (std::vector<std::uint64_t>{4}));
    EXPECT_EQ(a.bt_op, 1u);
    EXPECT_EQ(a.font_key, "F1");
    EXPECT_EQ(a.base_font, "Helvetica");
    // A gray fill is recorded as an RGB colour with three equal parts.
    EXPECT_EQ(a.fill, (quorvant_edit::Rgb{0.2, 0.2, 0.2}));
    EXPECT_EQ(a.origin.state.font, std::optional<std::string>("F1"));
    EXPECT_DOUBLE_EQ(a.y_scale, 1.0);
    EXPECT_DOUBLE_EQ(a.start[0], 100.0);
    EXPECT_FALSE(a.clipping);
    const TextLine& c = (*got)[1];
    EXPECT_EQ(c.stream, 1u);
    EXPECT_EQ(c.ops, (std::vector<std::uint64_t>{5, 7}));
    // One run in mode 7 is enough to mark the line: "cd" is only filled, "ef" is what adds to the
    // clip.
    EXPECT_TRUE(c.clipping);
    ASSERT_EQ(c.runs.size(), 2u);
    // A run records where its word boxes end, so the last run's end has to equal the number of
    // boxes in the line.
    EXPECT_EQ(c.runs[1].boxes_end, c.word_boxes.size());
    EXPECT_FALSE(c.runs[1].space_before);
    // The right edge adds up the advances at size 10: "ab" 11.12, "cd" 10.56 and "ef" 8.34, from x
    // = 100. That gives 130.02, and it counts "ab" although that text belongs to the other line.
    EXPECT_NEAR(c.bounds[2], 100 + 11.12 + 10.56 + 8.34, 1e-9);
}

TEST(TextLines, BlankLinesAndMissingContent) {
    // The first string is only spaces and yields no line, so "x", 20 units lower, is the sole
    // result.
    const Doc blank = page_of({"BT /F1 10 Tf 100 700 Td (   ) Tj 0 -20 Td (x) Tj ET"});
    const auto got = lines::text_lines(blank, 0);
    ASSERT_TRUE(got);
    EXPECT_EQ(line_texts(*got), (std::vector<std::string>{"x"}));

    // A page without /Contents is a success with no lines, not an error.
    const Doc none = edit_test::one_page();
    const auto empty = lines::text_lines(none, 0);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    // Page arguments count from 0 but messages count from 1, so asking for page 1 of a one-page
    // document names page 2.
    const auto past = lines::text_lines(none, 1);
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error().message(), "page 2 does not exist");
}

TEST(TextLines, LogicalOrder) {
    // A font whose codes show Devanagari in glyph order: the vowel sign i (U+093F) first.
    Doc doc = edit_test::one_page();
    // The CMap stream has to exist before the font is written, because its object number goes into
    // the font's /ToUnicode reference. Through it "(ab)" decodes to U+093F U+0915, the sign ahead
    // of its consonant.
    const auto to_unicode = edit_test::add_stream(
        doc,
        "begincmap 1 begincodespacerange <00> <FF> endcodespacerange 3 beginbfchar <61> <093F> "
        "<62> <0915> <63> <0020> endbfchar endcmap");
    const std::string more = "/Dv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode " +
                             std::to_string(to_unicode.num) + " 0 R >>";
    const std::string res = resources(more);
    // Three text objects on baselines 100 units apart give three separate lines. The ActualText
    // strings are UTF-16BE behind a byte order mark: alef, lam in the first, and alef, digit 1,
    // lam, lam in the second.
    const auto content = edit_test::add_stream(
        doc,
        "BT /Dv 10 Tf 100 700 Td (ab) Tj ET "
        "BT /F1 10 Tf 100 600 Td /Span <</ActualText <FEFF06270644>>> BDC (a) Tj EMC ET "
        "BT /F1 10 Tf 100 500 Td /Span <</ActualText <FEFF0627003106440644>>> BDC (a) Tj EMC ET");
    ASSERT_TRUE(doc.update_dict(3, 0, [&](Dict& d) {
        d.set("Resources", Object(dict(res)));
        d.set("Contents", Object(content));
    }));
    const auto got = lines::text_lines(doc, 0);
    ASSERT_TRUE(got) << got.error().message();
    ASSERT_EQ(got->size(), 3u);
    // The pre-base sign goes back after its consonant; the runs no longer describe the text.
    EXPECT_EQ((*got)[0].text, "\u0915\u093F");
    EXPECT_TRUE((*got)[0].indic);
    EXPECT_TRUE((*got)[0].runs.empty());
    EXPECT_EQ((*got)[0].ops.size(), 1u);
    // The sign and its consonant count as one word, so one box covers both glyphs.
    EXPECT_EQ((*got)[0].word_boxes.size(), 1u);
    // A one-glyph ActualText of two Arabic letters comes out in logical order.
    EXPECT_EQ((*got)[1].text, "\u0627\u0644");
    EXPECT_FALSE((*got)[1].rtl);
    // With a digit it keeps its text and its flag.
    EXPECT_EQ((*got)[2].text, "\u06271\u0644\u0644");
    EXPECT_TRUE((*got)[2].rtl);
}

TEST(TextLines, RightToLeftDrawnEitherWay) {
    // a is alef, b is bet. Shown left to right the content holds visual order; shown with the pen
    // moving back for each letter it already holds logical order.
    Doc doc = edit_test::one_page();
    const auto to_unicode = edit_test::add_stream(
        doc, "begincmap 1 begincodespacerange <00> <FF> endcodespacerange 2 beginbfchar <61> "
             "<05D0> <62> <05D1> endbfchar endcmap");
    const std::string res = resources("/He << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                                      "/ToUnicode " + std::to_string(to_unicode.num) + " 0 R >>");
    // In the TJ, the letter a advances 5.56 and the 1556 then pulls the pen back 15.56, so b
    // starts at 110, left of a at 120. The first line instead draws b and then a from left to
    // right. Both must read alef, bet.
    const auto content = edit_test::add_stream(
        doc, "BT /He 10 Tf 100 700 Td (ba) Tj ET BT /He 10 Tf 120 600 Td [(a) 1556 (b)] TJ ET");
    ASSERT_TRUE(doc.update_dict(3, 0, [&](Dict& d) {
        d.set("Resources", Object(dict(res)));
        d.set("Contents", Object(content));
    }));
    const auto got = lines::text_lines(doc, 0);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(line_texts(*got), (std::vector<std::string>{"\u05D0\u05D1", "\u05D0\u05D1"}));
}

TEST(TextLines, FillColor) {
    using quorvant_edit::Rgb;
    struct Row {
        const char* ops;
        Rgb want;
    };
    // The rows fix how operands are read. One number to sc is a gray and three to scn are RGB,
    // while two numbers or a pattern name fall back to black. Gray is limited to 1, but the CMYK
    // row keeps 1 - 2 = -1. The last fill operator wins, and the stroking operator G leaves the
    // fill alone.
    const Row rows[] = {
        {"0.5 g", {0.5, 0.5, 0.5}},
        {"2 g", {1, 1, 1}},
        {"0 0 0 1 k", {0, 0, 0}},
        {"2 0 0 0 k", {-1, 1, 1}},
        {"0.1 0.2 sc", {0, 0, 0}},
        {"0.3 sc", {0.3, 0.3, 0.3}},
        {"/P0 scn", {0, 0, 0}},
        {"/Cs cs 0.1 0.2 0.3 scn", {0.1, 0.2, 0.3}},
        {"1 0 0 rg 0 g", {0, 0, 0}},
        {"1 0 0 rg 0 G", {1, 0, 0}},
        {"", {0, 0, 0}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.ops);
        EXPECT_EQ(lines::fill_color(ops_of(r.ops)), r.want);
    }
}

TEST(TextLines, SameBaseFont) {
    struct Row {
        const char* a;
        const char* b;
        bool same;
    };
    // A subset tag is six capital letters and a plus sign, and it is ignored on either side.
    // Lower-case letters are not a tag. An empty name matches nothing, not even another empty one,
    // which also covers a tag with no name behind it.
    const Row rows[] = {
        {"ABCDEF+Arial", "Arial", true}, {"abcdef+Arial", "Arial", false},
        {"", "", false},                 {"ABCDEF+", "GHIJKL+", false},
        {"ABCDEF+Arial", "GHIJKL+Arial", true}, {"Arial", "Arial-Bold", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.a) + " / " + r.b);
        EXPECT_EQ(fallback::same_base_font(r.a, r.b), r.same);
    }
}

TEST(TextLines, SamePaint) {
    struct Row {
        std::uint64_t line_mode, run_mode;
        bool other_dash;
        bool same;
    };
    // The dash pattern counts only where both modes stroke: {2, 2} and {1, 2} fail on another
    // dash, while {0, 0} passes. A filled line refuses a stroked run but accepts a clipping one.
    // An invisible or unknown line mode accepts the stroking runs listed here.
    const Row rows[] = {
        {2, 2, true, false}, {2, 2, false, true}, {0, 0, true, true},  {0, 1, false, false},
        {1, 2, true, false}, {3, 1, true, true},  {0, 7, true, true},
        {interp::kUnknownRender, 2, true, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.line_mode) + " " + std::to_string(r.run_mode));
        TextLine line;
        line.origin.state.render = r.line_mode;
        line.origin.state.dash = std::vector<double>{3, 1};
        interp::Ts ts;
        ts.render = r.run_mode;
        // The line's dash is {3, 1}, so {2} differs from it in both length and values.
        ts.dash = r.other_dash ? std::vector<double>{2} : std::vector<double>{3, 1};
        EXPECT_EQ(fallback::same_paint(line, ts), r.same);
    }
}

TEST(TextLines, FallbackFonts) {
    struct Row {
        const char* font;
        bool fallback;
    };
    // Both the Type3 subtype and one of the known names are needed. /Name must be a name object
    // itself: a string with the same letters fails, and so does a reference, since the check is
    // given only the dictionary and no document to look it up in.
    const Row rows[] = {
        {"<< /Subtype /Type3 /Name /QVLatin >>", true},
        {"<< /Subtype /Type3 /Name /QVHebrew >>", true},
        {"<< /Subtype /Type3 /Name /QVJapanese >>", true},
        {"<< /Subtype /Type1 /Name /QVLatin >>", false},
        {"<< /Subtype /Type3 /Name /QVGreek >>", false},
        {"<< /Subtype /Type3 /Name (QVLatin) >>", false},
        {"<< /Subtype /Type3 /Name 7 0 R >>", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.font);
        EXPECT_EQ(fallback::is_type3_fallback(dict(r.font)), r.fallback);
    }
}

}  // namespace

}  // namespace lines_test
