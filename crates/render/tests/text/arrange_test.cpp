// Reading order of one flow: repeated glyphs and segments, merging line pieces, blocks and
// block order.

#include "text_fixtures.hpp"

#include <gtest/gtest.h>

namespace arrange_test {

namespace {

using namespace qv_text_test;
using quorvant_render::text::TextGlyph;
using quorvant_render::text::layout::arrange;

TEST(Arrange, EmptyAndSingleGlyph) {
    EXPECT_TRUE(arrange({}).order.empty());
    const std::vector<TextGlyph> one{glyph("a", 0, 0, 5, 10)};
    const auto a = arrange(one);
    EXPECT_EQ(a.order, (std::vector<std::size_t>{0}));
    EXPECT_EQ(a.lines, (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(a.spaces, (std::vector<bool>{false}));
}

TEST(Arrange, ParagraphLinesAndWords) {
    std::vector<TextGlyph> in = line("Hello world", 10, 100);
    append(in, line("second line", 10, 112));
    append(in, line("third", 10, 124));
    const auto a = arrange(in);
    EXPECT_EQ(a.lines.front(), 0u);
    EXPECT_EQ(a.lines.back(), 2u);
    EXPECT_EQ(arranged_text(in), "Hello world\nsecond line\nthird");
}

TEST(Arrange, RepeatedGlyphIsDroppedWithinFourBack) {
    struct Case {
        const char* name;
        int between;
        std::size_t expected;
    };
    const Case cases[] = {{"adjacent", 0, 1}, {"three between", 3, 4}, {"four between", 4, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TextGlyph> in{glyph("A", 0, 0, 6, 10)};
        for (int k = 0; k < c.between; ++k) {
            const float y = 40.0f + 20.0f * static_cast<float>(k);
            in.push_back(glyph(std::string(1, static_cast<char>('b' + k)), 0, y, 6, y + 10));
        }
        in.push_back(glyph("A", 0.5f, 0.5f, 6.5f, 10.5f));
        EXPECT_EQ(arrange(in).order.size(), c.expected);
    }
}

TEST(Arrange, NarrowGlyphToleranceFollowsItsWidth) {
    // tx is half the width (0.1): a copy 0.15 to the right is a glyph of its own.
    const std::vector<TextGlyph> in{glyph("|", 0, 0, 0.2f, 10), glyph("|", 0.15f, 0, 0.35f, 10)};
    EXPECT_EQ(arrange(in).order.size(), 2u);
}

TEST(Arrange, FakeBoldWordKeepsOneCopy) {
    struct Case {
        const char* name;
        std::string word;
    };
    const Case cases[] = {{"five letters", "Hello"}, {"long word", "Reading"}, {"four", "Fake"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TextGlyph> in = line(c.word, 10, 100);
        append(in, line(c.word, 10.3f, 100.2f));
        EXPECT_EQ(arranged_text(in), c.word);
    }
}

TEST(Arrange, NarrowWordRepeatUsesRepeatRule) {
    // A narrow word drawn twice: its second copy does not jump back by two heights, so only the
    // repeat rule starts a new segment, which pass 3 then drops.
    // The word must already reach beyond one height from its first glyph (8 glyphs: 11.5).
    std::vector<TextGlyph> in = line("iiiiiiii", 10, 100, 10, 1.0f, 0.5f);
    append(in, line("iiiiiiii", 10, 100, 10, 1.0f, 0.5f));
    EXPECT_EQ(arranged_text(in), "iiiiiiii");
    // Six glyphs reach only 8.5: the copy continues the segment and both copies stay.
    std::vector<TextGlyph> short_word = line("iiiiii", 10, 100, 10, 1.0f, 0.5f);
    append(short_word, line("iiiiii", 10, 100, 10, 1.0f, 0.5f));
    EXPECT_EQ(arranged_text(short_word), "iiiiiiiiiiii");
}

TEST(Arrange, LinePiecesDrawnApartMerge) {
    std::vector<TextGlyph> in = line("first", 10, 100);
    append(in, line("footnote", 10, 300, 8));
    append(in, line("half", 45, 100));
    EXPECT_EQ(arranged_text(in), "first half\nfootnote");
}

TEST(Arrange, PieceHeightsMergeByRatio) {
    struct Case {
        const char* name;
        float h1, h2;
        bool one_line;
    };
    const Case cases[] = {
        {"10 then 14", 10, 14, true}, {"14 then 10", 14, 10, true}, {"10 then 16", 10, 16, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Centres equal; the second piece drawn after a far glyph so pass 2 cannot join them.
        std::vector<TextGlyph> in = line("ab", 0, 50 - c.h1 / 2, c.h1, 6);
        append(in, line("far", 0, 400));
        append(in, line("cd", 16, 50 - c.h2 / 2, c.h2, 6));
        const auto a = arrange(in);
        std::size_t lines = 1;
        for (std::size_t k = 1; k < a.lines.size(); ++k)
            lines += a.lines[k] != a.lines[k - 1];
        EXPECT_EQ(lines, c.one_line ? 2u : 3u);
    }
}

TEST(Arrange, SuperscriptPlacement) {
    // Close and within half the larger height: stays in the word. Higher: a line of its own
    // that pass 4 does not merge back (heights 10 and 6).
    std::vector<TextGlyph> near = line("x", 10, 100);
    near.push_back(glyph("2", 16.8f, 98, 20, 104));
    EXPECT_EQ(arranged_text(near), "x2");
    std::vector<TextGlyph> high = line("x", 10, 100);
    high.push_back(glyph("2", 16.8f, 93, 20, 99));
    EXPECT_EQ(arranged_text(high), "2\nx");
}

TEST(Arrange, TwoColumnsReadColumnByColumn) {
    std::vector<TextGlyph> in;
    for (int k = 0; k < 3; ++k) {
        const float y = 100.0f + 12.0f * static_cast<float>(k);
        append(in, line("left", 10, y));
        append(in, line("right", 200, y));
    }
    EXPECT_EQ(arranged_text(in), "left\nleft\nleft\nright\nright\nright");
}

TEST(Arrange, HeadingOverTwoColumns) {
    // 12 points above the columns: a block of its own (gap >= 1.1 heights) that the columns
    // follow closely (gap < 2.5 heights).
    std::vector<TextGlyph> in = line("A heading that spans both columns of the page", 10, 78);
    for (int k = 0; k < 2; ++k) {
        const float y = 100.0f + 12.0f * static_cast<float>(k);
        append(in, line("right", 200, y));
        append(in, line("left", 10, y));
    }
    EXPECT_EQ(arranged_text(in),
              "A heading that spans both columns of the page\nleft\nleft\nright\nright");
}

TEST(Arrange, TableCellsReadRowByRow) {
    std::vector<TextGlyph> in;
    append(in, line("a1", 10, 100));
    append(in, line("a2", 10, 112));
    append(in, line("b1", 100, 100));
    append(in, line("b2", 100, 112));
    // The cells of a column are one block each, side by side: rows are not separate blocks.
    // With a wide row gap each cell is a block of its own and the table reads row by row.
    std::vector<TextGlyph> table;
    append(table, line("c11", 10, 100));
    append(table, line("c21", 10, 125));
    append(table, line("c12", 100, 100));
    append(table, line("c22", 100, 125));
    EXPECT_EQ(arranged_text(table), "c11\nc12\nc21\nc22");
}

// A reference entry of few words set justified: the line spreads them over the column with even
// gaps of five heights, wider than pieces of one line merge across and wider than the gutter.
// The pieces stay on their line, in its place in the column; the column beside, at the same
// height, stays a column of its own. Pieces that are not so set stay blocks of their own: under
// one line across the white alone (a heading over a column's short lines), or apart by uneven
// gaps (the cells of a table row).
TEST(Arrange, JustifiedLineKeepsItsWidePieces) {
    const std::string first = "the first line of the paragraph runs on to its end";
    const std::string second = "and a second line runs just as far as the first one";
    const std::string last = "and the last line closes the entry";
    const auto page = [&](const std::string& above, float engine, float dash) {
        std::vector<TextGlyph> in = line(first, 10, 100);
        append(in, line(above, 10, 112));
        append(in, line("[4] Spider", 10, 124));
        append(in, line("(JS-C)", 123.5f, 124));
        append(in, line("Engine", engine, 124));
        append(in, line("-", dash, 124));
        append(in, line(last, 10, 136));
        for (int k = 0; k < 4; ++k)
            append(in, line("right", 340, 100.0f + 12.0f * static_cast<float>(k)));
        return arranged_text(in);
    };
    EXPECT_EQ(page(second, 213.5f, 303.5f),
              first + "\n" + second + "\n[4] Spider (JS-C) Engine -\n" + last + "\nright\nright\nright\nright");
    EXPECT_EQ(page("short", 213.5f, 303.5f),
              first + "\nshort\n[4] Spider\n" + last + "\n(JS-C)\nEngine\n-\nright\nright\nright\nright");
    EXPECT_EQ(page(second, 200.0f, 303.5f),
              first + "\n" + second + "\n[4] Spider\n" + last + "\n(JS-C)\nEngine\n-\nright\nright\nright\nright");
}

TEST(Arrange, BlockGapsAndFollowing) {
    struct Case {
        const char* name;
        float gap; // bottom of the first line to top of the second, in line heights
        const char* expected;
    };
    // A third block to the right starts between the two lines: it is read after the column
    // when the column is followed, before the second line when it is not.
    const Case cases[] = {{"same block", 0.2f, "one\ntwo\nside"},
                          {"followed block", 1.2f, "one\ntwo\nside"},
                          {"too far", 3.0f, "one\nside\ntwo"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TextGlyph> in = line("one", 10, 100);
        const float y2 = 110.0f + c.gap * 10.0f;
        append(in, line("two", 10, y2));
        append(in, line("side", 300, 105));
        EXPECT_EQ(arranged_text(in), c.expected);
    }
}

// A name with a note set apart at the right of its line (a reference manual's key and its
// "(no value)"), the note's box a little higher, over a paragraph whose lines run under both:
// the note is read after the name and before the paragraph, which joins neither.
TEST(Arrange, NoteBesideANameIsReadBeforeTheParagraphUnderBoth) {
    std::vector<TextGlyph> in = line("/tikz/data visualization/legend entry options/zig zag", 64, 636.2f, 13.3f, 6.0f);
    append(in, line("(no value)", 487.5f, 635.1f, 14.1f, 4.4f));
    const std::string first = "Uses a small up-down-up line as the label in legend visualizer. The two plot";
    const std::string second = "points of the line.";
    append(in, line(first, 83.7f, 650.0f, 14.1f, 5.5f));
    append(in, line(second, 83.7f, 662.0f, 14.1f, 5.5f));
    EXPECT_EQ(arranged_text(in),
              "/tikz/data visualization/legend entry options/zig zag\n(no value)\n" + first + "\n" + second);
    // A line under one block alone still goes on with it.
    std::vector<TextGlyph> one = line("/tikz/data visualization/legend entry options/zig zag", 64, 636.2f, 13.3f, 6.0f);
    append(one, line(first, 83.7f, 650.0f, 14.1f, 5.5f));
    append(one, line("(no value)", 487.5f, 700.0f, 14.1f, 4.4f));
    EXPECT_EQ(arranged_text(one), "/tikz/data visualization/legend entry options/zig zag\n" + first + "\n(no value)");
}

TEST(Arrange, SmallCaptionStartsOwnBlock) {
    std::vector<TextGlyph> in = line("Body", 10, 100, 16, 9);
    append(in, line("caption", 10, 117, 10, 6));
    const auto a = arrange(in);
    EXPECT_EQ(arranged_text(in), "Body\ncaption");
}

TEST(Arrange, HostileGeometryStaysBounded) {
    // NaN and infinite coordinates, and thousands of glyphs on one spot: no crash, every glyph
    // that survives repeat removal is emitted once.
    std::vector<TextGlyph> in;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    in.push_back(glyph("n", nan, nan, nan, nan));
    in.push_back(glyph("i", -inf, 0, inf, 10));
    in.push_back(glyph("z", 0, 0, 0, 0));
    for (int k = 0; k < 3000; ++k)
        in.push_back(glyph(std::string(1, static_cast<char>('a' + k % 26)),
                           static_cast<float>(k % 7), static_cast<float>(k % 5),
                           static_cast<float>(k % 7) + 5, static_cast<float>(k % 5) + 10));
    const auto a = arrange(in);
    std::vector<bool> seen(in.size(), false);
    for (std::size_t i : a.order) {
        ASSERT_LT(i, in.size());
        EXPECT_FALSE(seen[i]);
        seen[i] = true;
    }
    EXPECT_EQ(a.lines.size(), a.order.size());
    EXPECT_EQ(a.spaces.size(), a.order.size());
}

TEST(Arrange, ManyScatteredSegmentsFinish) {
    // 20000 glyphs on one baseline, each four heights from the next: every glyph is a segment
    // and a block of its own, so the pairwise passes meet their comparison bounds. The page
    // still comes out whole, each glyph once.
    std::vector<TextGlyph> in;
    for (int k = 0; k < 20000; ++k) {
        const float x = 40.0f * static_cast<float>(k);
        in.push_back(glyph("w", x, 100, x + 6, 110));
    }
    const auto a = arrange(in);
    ASSERT_EQ(a.order.size(), in.size());
    std::vector<bool> seen(in.size(), false);
    for (std::size_t i : a.order) {
        EXPECT_FALSE(seen[i]);
        seen[i] = true;
    }
}

} // namespace

}  // namespace arrange_test
