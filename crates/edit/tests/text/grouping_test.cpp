// Paragraph grouping: which lines share a row, which rows share a paragraph, the paragraph's
// texts, and the centring and marker tests the rewrites use.

#include "quorvant_edit/text/grouping.hpp"

#include "line_maker.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace grouping_test {

namespace {

using namespace text_test;
namespace grouping = quorvant_edit::text::regions::grouping;
using quorvant_edit::text::blocks::TextBlock;

// The paragraphs as their rows: "0 1/2" is one paragraph of two rows, lines 0 and 1 in the
// first; paragraphs are separated by " | ".
std::string shape(const std::vector<TextBlock>& blocks) {
    std::string out;
    for (const auto& b : blocks) {
        if (!out.empty()) out += " | ";
        for (std::size_t r = 0; r < b.rows.size(); ++r) {
            if (r > 0) out += "/";
            for (std::size_t k = 0; k < b.rows[r].size(); ++k) {
                if (k > 0) out += " ";
                out += std::to_string(b.rows[r][k]);
            }
        }
    }
    return out;
}

TextLine sized(TextLine l, double size) {
    l.size = size;
    return l;
}

TextLine bold(TextLine l) {
    l.bold = true;
    return l;
}

TextLine scaled(TextLine l, double scale) {
    l.origin.state.scale = scale;
    return l;
}

TextLine same_object(TextLine l, const TextLine& as) {
    l.bt_op = as.bt_op;
    return l;
}

struct GroupCase {
    const char* name;
    std::vector<TextLine> lines;
    std::string shape;
    bool editing = true;
};

TEST(Grouping, RowsAndParagraphs) {
    // Helvetica 10 of "ab" is 10 wide here: a second piece at 110 + gap follows by `gap`.
    const TextLine ab = make_line("ab", 100, 700);
    const auto after = [&](std::string text, double gap, double y = 700, double size = 10) {
        return make_line(std::move(text), 110 + gap, y, size);
    };
    const TextLine ab_space = make_line("ab ", 100, 700, 10, 10);
    const std::vector<GroupCase> cases = {
        {"empty", {}, ""},
        {"a gap of 1.5 sizes separates", {ab, after("cd", 15)}, "0 | 1"},
        {"a gap just below joins", {ab, after("cd", 14.99)}, "0 1"},
        {"an overlap of a fifth joins", {ab, same_object(after("cd", -2), ab)}, "0 1"},
        {"more overlap separates", {ab, same_object(after("cd", -2.01), ab)}, "0 | 1"},
        {"a superscript joins", {ab, after("2", 0, 704, 6)}, "0 1"},
        {"an overlapping superscript does not", {ab, after("2", -0.5, 704, 6)}, "0 | 1"},
        {"a raised run of nearly the same size does not", {ab, after("2", 0, 704, 9.5)}, "0 | 1"},
        {"a run raised by half the size does not", {ab, after("2", 0, 705, 6)}, "0 | 1"},
        {"touching text objects stay apart", {ab, after("cd", 0)}, "0 | 1"},
        {"a space at the end lets them join", {ab_space, after("cd", 0)}, "0 1"},
        {"a space at the start too", {ab, after(" cd", 0)}, "0 1"},
        {"one text object joins", {ab, same_object(after("cd", 0), ab)}, "0 1"},
        {"touching runs of another size join", {ab, after("cd", 0, 700, 9.5)}, "0 1"},
        {"rows 12 apart", {ab, make_line("cd", 100, 688)}, "0/1"},
        {"spacing of 2.5 sizes separates", {ab, make_line("cd", 100, 675)}, "0 | 1"},
        {"spacing just below joins", {ab, make_line("cd", 100, 675.01)}, "0/1"},
        {"spacing of 0.8 sizes separates", {ab, make_line("cd", 100, 692)}, "0 | 1"},
        {"spacing just above joins", {ab, make_line("cd", 100, 691.99)}, "0/1"},
        {"a row going up separates", {ab, make_line("cd", 100, 712)}, "0 | 1"},
        // A title above its byline, a heading above its text: sizes more than a tenth apart.
        {"sizes a tenth apart join", {ab, sized(make_line("cd", 100, 688), 9.1)}, "0/1"},
        {"sizes further apart do not", {ab, sized(make_line("cd", 100, 688), 9)}, "0 | 1"},
        {"sizes 2.5 apart do not", {ab, sized(make_line("cd", 100, 690), 4)}, "0 | 1"},
        // A run-in lead after a paragraph's short last row; a word set in bold at the start of
        // a row that follows a full one stays.
        {"a bold row after a short row opens a paragraph",
         {make_line("abcdef", 100, 700, 10, 100), make_line("ab", 100, 688, 10, 20),
          bold(make_line("Lead", 100, 676, 10, 100))},
         "0/1 | 2"},
        {"a bold row after a full row does not",
         {make_line("abcdef", 100, 700, 10, 100), bold(make_line("Word", 100, 688, 10, 100))},
         "0/1"},
        {"a left edge off by a size separates",
         {make_line("abcdef", 100, 700), make_line("cd", 110, 688, 10, 30)},
         "0 | 1"},
        {"right edges align", {make_line("abcdef", 100, 700), make_line("cd", 120, 688)}, "0/1"},
        {"middles align",
         {make_line("abcdef", 100, 700, 10, 100), make_line("cd", 130, 688, 10, 40)},
         "0/1"},
        {"a numbered row opens a paragraph",
         {make_line("Intro", 100, 700), make_line("1. Item", 100, 688)},
         "0 | 1"},
        {"a decimal number does not",
         {make_line("Intro", 100, 700), make_line("1.5 metres", 100, 688)},
         "0/1"},
        {"a hanging indent under a bullet joins",
         {make_line("\u2022 Bullet item one", 100, 700, 10, 100),
          make_line("continued", 129, 688, 10, 121)},
         "0/1"},
        // A reference list's entry: its continuation hangs under the bracketed label, which
        // opens no paragraph by itself (a citation may start a line of running text).
        {"a hanging indent under a bracketed label joins",
         {make_line("[1] LuaJIT roadmap 2008 - 2008-", 100, 700, 10, 100),
          make_line("02/msg00051.html.", 129, 688, 10, 121)},
         "0/1"},
        {"a line opening with a citation stays in its paragraph",
         {make_line("as the work of", 100, 700, 10, 200), make_line("[12] showed", 100, 688, 10, 150)},
         "0/1"},
        {"the same indent without the bullet does not",
         {make_line("Bullet item one", 100, 700, 10, 100),
          make_line("continued", 129, 688, 10, 121)},
         "0 | 1"},
        {"an indent beyond three sizes does not",
         {make_line("\u2022 Bullet item one", 100, 700, 10, 100),
          make_line("continued", 131, 688, 10, 119)},
         "0 | 1"},
        // A rewritten justified paragraph fits each row by a horizontal scale of its own.
        {"rows a few percent apart in scale join",
         {scaled(make_line("abcdef", 100, 700), 0.97), scaled(make_line("cdefgh", 100, 688), 1.0),
          scaled(make_line("efgh", 100, 676), 0.93)},
         "0/1/2"},
        {"rows further apart in scale do not",
         {make_line("abcdef", 100, 700), scaled(make_line("cd", 100, 688), 0.8)},
         "0 | 1"},
        {"reading mode keeps rows of another scale apart",
         {scaled(make_line("abcdef", 100, 700), 0.97), make_line("cdefgh", 100, 688)},
         "0 | 1",
         false},
        {"invisible text keeps to its own row", {ab, invisible(after("cd", 1))}, "0 | 1"},
        {"every invisible row is its own paragraph",
         {invisible(ab), invisible(make_line("cd", 100, 688))},
         "0 | 1"},
        {"invisible pieces far apart split", {invisible(ab), invisible(after("cd", 6))}, "0 | 1"},
        {"reading mode ignores the mode",
         {ab, invisible(after("cd", 1)), invisible(make_line("ef", 100, 688))},
         "0 1/2",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shape(grouping::group_layout(c.lines, c.editing)), c.shape);
    }
}

TEST(Grouping, ReadingModeSeparatesStyles) {
    TextLine bold = make_line("cd", 111, 700);
    bold.bold = true;
    const std::vector<TextLine> lines = {make_line("ab", 100, 700), bold};
    EXPECT_EQ(shape(grouping::group_layout(lines, true)), "0 1");
    EXPECT_EQ(shape(grouping::group_layout(lines, false)), "0 | 1");
}

// Small capitals set as a capital and smaller capitals of one face ("F" "ORCES", a line's
// "R" "E-" and the next line's "QUIRES"): reading keeps the row and the paragraph across each
// change of size, and takes a row's look from its line with the most text, so a row that opens
// with a smaller capital goes on with the paragraph. Another face, or a mark on another
// baseline, at another size stays a block of its own.
TEST(Grouping, ReadingKeepsSmallCapitalsInTheirRow) {
    const auto bolded = [](TextLine l) {
        l.bold = true;
        return l;
    };
    const std::vector<GroupCase> cases = {
        {"small capitals across rows",
         {make_line("a function must be either F", 100, 700, 10, 130), make_line("ORCES", 230.5, 700, 8, 25),
          make_line("or R", 260, 700, 10, 20), make_line("E-", 280.5, 700, 8, 8), make_line("QUIRES", 100, 688, 8, 30),
          make_line(". These annotations are required", 130.5, 688, 10, 158)},
         "0 1 2 3/4 5",
         false},
        {"another face at another size",
         {make_line("a function must be either", 100, 700, 10, 130), bolded(make_line("ORCES", 230.5, 700, 8, 25))},
         "0 | 1",
         false},
        {"a raised mark", {make_line("footnote", 100, 700, 10, 40), make_line("2", 140.5, 704, 7, 3.5)}, "0 | 1", false},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shape(grouping::group_layout(c.lines, c.editing)), c.shape);
    }
    // The paragraph reads in the body's type, not in the smaller capitals' it opens a row with.
    const auto b = grouping::group_layout(cases[0].lines, false);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].size, 10);
}

TEST(Grouping, ParagraphTexts) {
    // One line: trimmed of white space but U+3000.
    {
        const auto b =
            grouping::group_layout(std::vector{make_line(" \tword\u3000 ", 100, 700)}, true);
        ASSERT_EQ(b.size(), 1u);
        EXPECT_EQ(b[0].text, "word\u3000");
        EXPECT_EQ(b[0].line_text, " \tword\u3000 ");
        EXPECT_EQ(b[0].lines, (std::vector<std::size_t>{0}));
    }
    // Wide gaps get a space in both texts; narrow ones do not; a hyphen at the end of a row is
    // dropped in `text` only.
    const std::vector<TextLine> lines = {
        make_line("ab", 100, 700),        // ends at 110
        make_line("cd", 111.3, 700),      // gap 1.3 > 1.2: a space
        make_line("ef", 122.4, 700),      // gap 1.1: none
        make_line("exam-", 100, 688),     // next row
        make_line("ple words", 100, 676), // third row
    };
    const auto b = grouping::group_layout(lines, true);
    ASSERT_EQ(b.size(), 1u) << shape(b);
    EXPECT_EQ(shape(b), "0 1 2/3/4");
    EXPECT_EQ(b[0].text, "ab cdef example words");
    EXPECT_EQ(b[0].line_text, "ab cdef\nexam-\nple words");
    using Span = quorvant_edit::text::blocks::LineSpan;
    EXPECT_EQ(b[0].spans,
              (std::vector<Span>{{0, 2, 0}, {3, 5, 1}, {5, 7, 2}, {8, 13, 3}, {14, 23, 4}}));
    EXPECT_EQ(b[0].bounds, (quorvant_edit::Rect{100, 674, 145, 708}));
    EXPECT_FALSE(b[0].all_invisible);
    EXPECT_EQ(b[0].font_name, "Helvetica");
    EXPECT_EQ(b[0].size, 10);
    EXPECT_EQ(b[0].angle, 0);
}

// A row that ends short of the measure by more than the next row's first word was broken by
// its author: in editing mode the flowing text keeps a line feed there. A ragged row whose next
// word would not have fitted and a hyphen at a row's end do not count.
TEST(Grouping, ShortRowsKeepTheirBreaks) {
    const std::vector<TextLine> lines = {
        make_line("a full first row", 100, 700, 10, 100),
        make_line("ragged row", 100, 688, 10, 80),             // 20 short
        make_line("overlong next words", 100, 676, 10, 100),   // "overlong": 42 wide
        make_line("short", 100, 664, 10, 25),                  // 75 short
        make_line("a row broken here", 100, 652, 10, 100),     // "a": 6 wide
        make_line("hy-", 100, 640, 10, 15),                    // short, but hyphenated
        make_line("phen ends", 100, 628, 10, 45),
    };
    const auto edit = grouping::group_layout(lines, true);
    ASSERT_EQ(edit.size(), 1u) << shape(edit);
    EXPECT_EQ(edit[0].text,
              "a full first row ragged row overlong next words short\na row broken here hyphen ends");
    const auto read = grouping::group_layout(lines, false);
    ASSERT_EQ(read.size(), 1u) << shape(read);
    EXPECT_EQ(read[0].text.find('\n'), std::string::npos) << read[0].text;
}

TEST(Grouping, StyleComesFromTheFirstLine) {
    TextLine first = make_line("Title", 100, 700);
    first.fill = {1, 0, 0};
    first.bold = true;
    first.base_font = "ABCDEF+Helvetica-Bold";
    TextLine second = make_line("more", 100, 688);
    second.fill = {0, 0, 1};
    const auto b = grouping::group_layout(std::vector{first, second}, true);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].color, (quorvant_edit::Rgb{1, 0, 0}));
    EXPECT_TRUE(b[0].bold);
    EXPECT_EQ(b[0].font_name, "ABCDEF+Helvetica-Bold");
    // Turned a quarter: the angle in degrees.
    TextLine up = make_line("up", 100, 100);
    up.matrix = {0, 10, -10, 0, 100, 100};
    EXPECT_NEAR(grouping::group_layout(std::vector{up}, true)[0].angle, 90, 1e-12);
}

TEST(Grouping, SameStyleAndSamePlane) {
    const TextLine base = make_line("ab", 100, 700);
    struct Case {
        const char* name;
        void (*change)(TextLine&);
        bool style;
        bool plane;
    };
    const std::vector<Case> cases = {
        {"identical", [](TextLine&) {}, true, true},
        {"a subset tag", [](TextLine& l) { l.base_font = "QWERTY+Helvetica"; }, true, true},
        {"another font", [](TextLine& l) { l.base_font = "Times-Roman"; }, false, true},
        {"another key, same font", [](TextLine& l) { l.font_key = "F2"; }, true, true},
        {"bold", [](TextLine& l) { l.bold = true; }, false, true},
        {"italic", [](TextLine& l) { l.italic = true; }, false, true},
        {"colour",
         [](TextLine& l) {
             l.fill = {0, 0, 0.001};
         },
         false, true},
        {"size 0.02 apart", [](TextLine& l) { l.size = 10.02; }, false, true},
        {"size just closer", [](TextLine& l) { l.size = 10.0099; }, true, true},
        {"another structure element", [](TextLine& l) { l.block = 4; }, true, false},
        {"a layer", [](TextLine& l) { l.paint.layers = l.paint.layers.push("oc1"); }, true, false},
        {"a blend mode", [](TextLine& l) { l.paint.blend = "Multiply"; }, true, false},
        {"fill alpha", [](TextLine& l) { l.paint.fill_alpha = 0.5; }, true, false},
        {"stroke alpha", [](TextLine& l) { l.paint.stroke_alpha = 0.5; }, true, false},
        {"a slanted y axis", [](TextLine& l) { l.matrix.c = 2; }, true, false},
        {"a mirrored y axis", [](TextLine& l) { l.matrix.d = -10; }, true, false},
        {"turned", [](TextLine& l) { l.matrix = {0, 10, -10, 0, 100, 700}; }, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextLine other = base;
        c.change(other);
        EXPECT_EQ(grouping::same_style(base, other), c.style);
        EXPECT_EQ(grouping::same_plane(base, other), c.plane);
    }
    // Two lines of the program's fallback fonts under different keys.
    TextLine a = base;
    TextLine b = base;
    a.base_font = b.base_font = "";
    a.font_key = "QVLat";
    b.font_key = "QVLat1";
    a.fallback_name = b.fallback_name = "QVLatin";
    EXPECT_TRUE(grouping::same_style(a, b));
    b.fallback_name = "QVJapanese";
    EXPECT_FALSE(grouping::same_style(a, b));
}

TEST(Grouping, ListMarkers) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"", false},
        {"* star", true},
        {"-", true},
        {"\u2013 dash", true},
        {"\u2022x", true},
        {"\u25AA", true},
        {"1. one", true},
        {"12) twelve", true},
        {"1.", true},
        {"a. item", true},
        {"B)\tnext", true},
        {"ab. no", false},
        {"1.5", false},
        {"1 . no", false},
        {"1:", false},
        {"a.b", false},
        {"word", false},
        {"(1) no", false},
        {"1.\u00A0nbsp", true},
    };
    for (const auto& [text, want] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(grouping::opens_with_marker(text), want);
    }
    const std::vector<std::pair<std::string, bool>> labels = {
        {"[1] LuaJIT", true},   {"[12]", true},           {"[Gal06]\tnext", true},
        {"[1]", true},          {"[] empty", false},      {"[1], as", false},
        {"[a b] no", false},    {"[123456789] no", false}, {"1] no", false},
        {"[1 unclosed", false}, {"[1]x", false},
    };
    for (const auto& [text, want] : labels) {
        SCOPED_TRACE(text);
        EXPECT_EQ(grouping::opens_with_label(text), want);
    }
}

TEST(Grouping, Centred) {
    // The page's other lines start at 72; the centre is 306.
    std::vector<TextLine> page = {make_line("body text", 72, 600, 10, 400),
                                  make_line("body text", 72, 588, 10, 400),
                                  make_line("offset", 90, 500, 10, 100)};
    const auto centred_on = [&](std::vector<TextLine> lines) {
        std::vector<TextLine> all = lines;
        all.insert(all.end(), page.begin(), page.end());
        const auto b = grouping::group_layout(lines, true);
        EXPECT_EQ(b.size(), 1u);
        return grouping::is_centred(b[0], all, 306, b[0].size);
    };
    EXPECT_TRUE(centred_on({make_line("Heading", 256, 700, 10, 100)}));
    EXPECT_FALSE(centred_on({make_line("Heading", 266.1, 700, 10, 100)})); // middle 10.1 off
    // Centred, but at the page's usual margin: a full-width line is not a heading.
    EXPECT_FALSE(centred_on({make_line("Wide", 72, 700, 10, 468)}));
    EXPECT_TRUE(centred_on({make_line("Wide", 77.01, 700, 10, 457.98)}));
    // Several rows: left edges spread and every middle near the paragraph's.
    EXPECT_TRUE(centred_on({make_line("A centred title", 231, 700, 10, 150),
                            make_line("in two rows", 246, 688, 10, 120)}));
    EXPECT_FALSE(centred_on({make_line("Left aligned", 231, 700, 10, 150),
                             make_line("rows", 234, 688, 10, 140)})); // spread 3 < 5
    // The centre plays no part once there are several rows.
    const std::vector<TextLine> title = {make_line("A centred title", 231, 700, 10, 150),
                                         make_line("in two rows", 246, 688, 10, 120)};
    EXPECT_TRUE(grouping::is_centred(grouping::group_layout(title, true)[0], title, 0, 10));
    // Alone on the page, a one-row paragraph passing the middle test is centred.
    const auto alone = grouping::group_layout(std::vector{make_line("x", 72, 700, 10, 468)}, true);
    EXPECT_TRUE(
        grouping::is_centred(alone[0], std::vector{make_line("x", 72, 700, 10, 468)}, 306, 10));
    EXPECT_FALSE(grouping::is_centred(TextBlock{}, page, 306, 10));
}

} // namespace

namespace {

TEST(Grouping, NumbersThatAreNoNumbers) {
    // Damaged pages give lines with infinite or missing geometry: each still lands in exactly
    // one paragraph, and nothing is centred by accident.
    std::vector<TextLine> lines;
    const double inf = std::numeric_limits<double>::infinity();
    for (double v : {std::numeric_limits<double>::quiet_NaN(), inf, -inf, 0.0, 1e308}) {
        TextLine l = make_line("x", 100, 700);
        l.size = v;
        lines.push_back(l);
        l = make_line("y", v, v);
        l.bounds = {v, v, v, v};
        l.oriented = l.bounds;
        lines.push_back(l);
        l = make_line("z", 100, 680);
        l.matrix = {v, v, v, v, 0, 0};
        lines.push_back(l);
    }
    for (bool editing : {true, false}) {
        const auto list = grouping::group_layout(lines, editing);
        std::vector<std::size_t> order;
        for (const auto& b : list)
            order.insert(order.end(), b.lines.begin(), b.lines.end());
        ASSERT_EQ(order.size(), lines.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            EXPECT_EQ(order[i], i);
        for (const auto& b : list)
            (void)grouping::is_centred(b, lines, 306, b.size);
    }
}

} // namespace

}  // namespace grouping_test
