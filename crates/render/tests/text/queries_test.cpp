// Queries of a page's text layer: copy, words, hit testing, rectangles, column text, search and
// case folding.

#include "text_fixtures.hpp"

#include <gtest/gtest.h>

#include <random>

namespace queries_test {

namespace {

using namespace qv_text_test;
using quorvant_render::text::fold_case;
using quorvant_render::text::GlyphRange;
using quorvant_render::text::kNoLimit;
using quorvant_render::text::PageText;
using quorvant_render::text::Point;
using quorvant_render::text::Rect;
using quorvant_render::text::TextGlyph;
using quorvant_render::text::WordSpan;

// A layer built from glyph lists given in reading order: one list per line, flags explicit.
struct Built {
    // The three vectors run in parallel, one entry per glyph. A test that appends a glyph by hand
    // must extend the other two as well.
    std::vector<TextGlyph> glyphs;
    std::vector<std::uint32_t> lines;
    std::vector<bool> spaces;
    // Appends one layer line. Glyphs are 6 wide and 10 high with a step of 6.5; a space adds no
    // glyph, only 4 more units and a flag on the next glyph. "ab cd" at x = 10 puts a, b, c, d at
    // 10, 16.5, 27 and 33.5.
    void add_line(std::string_view text, float x, float y) {
        // Numbers continue from the last glyph, so each call with visible text opens a new line
        // even if y repeats.
        const std::uint32_t n = lines.empty() ? 0 : lines.back() + 1;
        bool space = false;
        bool first = true;
        for (const std::string& c : chars(text)) {
            if (c == " ") {
                space = true;
                x += 4;
                continue;
            }
            glyphs.push_back(glyph(c, x, y, x + 6, y + 10));
            lines.push_back(n);
            // A leading space still shifts x but sets no flag, since a line must not start with
            // one.
            spaces.push_back(space && !first);
            space = false;
            first = false;
            x += 6.5f;
        }
    }
    PageText page() const { return PageText(glyphs, lines, spaces); }
};

// Lines start at x = 10, with y = 100, 114, 128 and so on. Spaces are not glyphs, so the indices
// expected by the tests count visible characters only.
PageText lines_page(std::initializer_list<const char*> texts) {
    Built b;
    float y = 100;
    for (const char* t : texts) {
        b.add_line(t, 10, y);
        y += 14;
    }
    return b.page();
}

TEST(TextOf, Ranges) {
    // Glyphs are a b c d at 0 to 3 and e f at 4 and 5.
    const PageText p = lines_page({"ab cd", "ef"});
    struct Case {
        std::size_t start, end;
        const char* text;
    };
    const Case cases[] = {{0, 6, "ab cd\nef"}, {3, 5, "d\ne"}, {1, 3, "b c"}, {2, 2, ""},
                          {4, 2, ""},          {4, 100, "ef"}, {5, 100, "f"}, {6, 7, ""}};
    // Ranges are half open. An end past the last glyph is cut to 6, and a start at or beyond the
    // end gives an empty string. The break before the first glyph of a range is left out: {4, 100}
    // gives "ef", not a line feed and "ef".
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
        EXPECT_EQ(p.text_of(c.start, c.end), c.text);
    }
}

TEST(TextOf, LineBreakWinsOverSpaceFlag) {
    // A flag set on the first glyph of a line (not produced by the assembly, but allowed by the
    // layer) still gives exactly one line feed.
    std::vector<TextGlyph> g{glyph("a", 0, 0, 5, 10), glyph("b", 0, 20, 5, 30)};
    const PageText p(g, {0, 1}, {false, true});
    EXPECT_EQ(p.text_of(0, 2), "a\nb");
}

TEST(WordAt, Words) {
    Built b;
    b.add_line("one two", 10, 100);
    b.add_line("x", 10, 114);
    // A glyph that is itself a space, touching letters without flags.
    b.glyphs.push_back(glyph("q", 10, 128, 16, 138));
    b.glyphs.push_back(glyph(" ", 16.5f, 128, 18, 138));
    b.glyphs.push_back(glyph("r", 18.5f, 128, 24, 138));
    // The hand-made glyphs need matching entries in both other vectors; 2 continues the numbering
    // after the two lines above.
    for (int k = 0; k < 3; ++k) {
        b.lines.push_back(2);
        b.spaces.push_back(false);
    }
    const PageText p = b.page();
    struct Case {
        std::size_t index;
        // First and last glyph, both included: {3, 5} is "two". The space glyph at 8 separates
        // words, so q at 7 yields just itself, yet asking at the space yields {7, 9} with both
        // neighbours. Index 10 is one past the end and yields nothing.
        std::optional<WordSpan> word;
    };
    // Glyphs: o n e | t w o | x | q, space, r.
    const Case cases[] = {{0, WordSpan{0, 2}}, {4, WordSpan{3, 5}}, {5, WordSpan{3, 5}},
                          {6, WordSpan{6, 6}}, {7, WordSpan{7, 7}}, {8, WordSpan{7, 9}},
                          {9, WordSpan{9, 9}}, {10, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(p.word_at(c.index), c.word);
    }
}

TEST(GlyphsIn, CornersInAnyOrderAndEdgesInside) {
    const PageText p = lines_page({"abc", "def"});
    // Glyph "b" has its centre at (19.5, 105).
    EXPECT_EQ(p.glyphs_in({0, 0}, {19.5f, 105}), (std::vector<std::size_t>{0, 1}));
    // The same rectangle with its corners swapped. The next check swaps only y, by giving the
    // bottom left and top right corners.
    EXPECT_EQ(p.glyphs_in({19.5f, 105}, {0, 0}), (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(p.glyphs_in({0, 200}, {100, 0}), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(PageText().glyphs_in({0, 0}, {100, 100}).empty());
}

TEST(Nearest, HitsAndDistances) {
    std::vector<TextGlyph> g{glyph("a", 0, 0, 10, 10), glyph("b", 4, 0, 14, 10),
                             glyph("c", 100, 30, 110, 40), glyph("d", 30, 14, 40, 24)};
    const PageText p(g, {0, 0, 1, 2}, {false, false, false, false});
    struct Case {
        const char* name;
        Point at;
        // For {60, 35}, "d" is 20 across and 11 up, about 23 away, while "c" is 40 across and
        // level. "c" is expected, so vertical distance must weigh more than horizontal.
        std::size_t expected;
    };
    const Case cases[] = {
        {"inside two: closer centre", {9, 5}, 1},
        {"inside two: other side", {5, 5}, 0},
        {"on an edge counts as inside", {0, 5}, 0},
        // Level with "c" far to its left: "d" is closer in a straight line but one line up.
        {"left margin level with a line", {60, 35}, 2},
        {"far off the page", {-1000, -1000}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(p.nearest(c.at), c.expected);
    }
    // Only a layer without glyphs gives no answer; even a point far off the page gets a glyph.
    EXPECT_FALSE(PageText().nearest({0, 0}).has_value());
}

TEST(Rects, LineAndGlyphRects) {
    const PageText p = lines_page({"abcdefghijk", "lm", "no"});
    // Glyphs 0 to 10 are the first line, 11 and 12 the second, 13 and 14 the third. The range 5 to
    // 15 covers part of the first line, from x = 42.5 to 81, and the whole of the others.
    const auto lr = p.line_rects(5, 15);
    ASSERT_EQ(lr.size(), 3u);
    EXPECT_FLOAT_EQ(lr[0].x0, 10 + 5 * 6.5f);
    EXPECT_FLOAT_EQ(lr[0].x1, 10 + 10 * 6.5f + 6);
    EXPECT_FLOAT_EQ(lr[1].y0, 114);
    EXPECT_FLOAT_EQ(lr[2].x1, 10 + 6.5f + 6);
    EXPECT_TRUE(p.line_rects(3, 3).empty());
    // The end is cut to the 15 glyphs present, leaving just "o".
    EXPECT_EQ(p.line_rects(14, 99).size(), 1u);

    // 3, 4, 5 and 9, 10 are two unbroken index runs, hence two rectangles.
    const std::vector<std::size_t> runs{3, 4, 5, 9, 10};
    EXPECT_EQ(p.glyph_rects(runs).size(), 2u);
    // Consecutive indices, but 10 ends one line and 11 starts the next, so they must not share a
    // rectangle.
    const std::vector<std::size_t> across{10, 11};
    EXPECT_EQ(p.glyph_rects(across).size(), 2u);
    // 99 is beyond the last glyph and must add no rectangle.
    const std::vector<std::size_t> stops{3, 4, 99, 5};
    EXPECT_EQ(p.glyph_rects(stops).size(), 1u);
}

TEST(ColumnText, Tables) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, Point>> cells; // one line of the layer each
        const char* expected;
    };
    const Case cases[] = {
        {"two by two, columns separate lines",
         {{"a1", {10, 100}}, {"a2", {10, 114}}, {"b1", {100, 100}}, {"b2", {100, 114}}},
         "a1\tb1\na2\tb2"},
        {"hebrew cells: right cell first",
         {{"אב", {10, 100}}, {"גד", {100, 100}}, {"הו", {10, 114}}, {"זח", {100, 114}}},
         "גד\tאב\nזח\tהו"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Built b;
        // Every cell becomes its own layer line, even where two share a y. The first table is
        // stored column by column as a1, a2, b1, b2, so column_text has to rebuild the rows from
        // positions.
        for (const auto& [t, at] : c.cells)
            b.add_line(t, at.x, at.y);
        const PageText p = b.page();
        EXPECT_EQ(p.column_text(p.glyphs_in({0, 0}, {500, 500})), c.expected);
    }
    // Both columns of a row in one line of the layer: a single cell with the gap as a space.
    Built one;
    one.add_line("a1 b1", 10, 100);
    one.add_line("a2 b2", 10, 114);
    const PageText p = one.page();
    EXPECT_EQ(p.column_text(p.glyphs_in({0, 0}, {500, 500})), "a1 b1\na2 b2");
    // A selection with a hole: the missing glyph becomes a space.
    const std::vector<std::size_t> holed{0, 2, 3, 99};
    // Glyphs are a, 1, b, 1, and index 1 is absent. The "b" also carries a space flag of its own,
    // yet one space comes out; 99 is beyond the layer and adds nothing.
    EXPECT_EQ(p.column_text(holed), "a b1");
    EXPECT_EQ(p.column_text({}), "");
}

TEST(ColumnText, TiltedGlyphJoinsCellsWithLineFeeds) {
    Built b;
    b.add_line("b1", 100, 100);
    b.add_line("a1", 10, 100);
    // Turns the "b" to point up the page, before page() builds the layer. One tilted glyph is
    // enough: the cells keep layer order, "b1" first, instead of being sorted by x and joined with
    // a tab.
    b.glyphs[0].direction = {0.0f, -1.0f};
    const PageText p = b.page();
    EXPECT_EQ(p.column_text(p.glyphs_in({0, 0}, {500, 500})), "b1\na1");
}

TEST(Find, Matches) {
    // Glyph indices by line: 0 to 7, 8 to 27, 28 to 37 and 38 to 49. The second line has "word" at
    // 8, "here;" at 12, "(word)" at 17 and "words" at 23.
    const PageText p =
        lines_page({"the first", "word here; (word) words", "aaaa 42word", "İstanbul ΟΔΟΣ"});
    struct Case {
        const char* name;
        const char* query;
        bool match_case;
        bool whole;
        std::size_t limit;
        // Half-open glyph ranges. The whole-word result lacks {23, 27}, where an "s" follows, and
        // {34, 38}, where the digits of "42" come before: digits count as part of a word.
        std::vector<GlyphRange> expected;
    };
    const Case cases[] = {
        {"across a line break, spaces collapse", "first   word", false, false, kNoLimit, {{3, 12}}},
        {"not overlapping", "aa", false, false, kNoLimit, {{28, 30}, {30, 32}}},
        {"limit 1", "aa", false, false, 1, {{28, 30}}},
        {"limit 0", "aa", false, false, 0, {}},
        {"whole word: punctuation and parentheses are borders",
         "word",
         false,
         true,
         kNoLimit,
         {{8, 12}, {18, 22}}},
        {"substring finds every word",
         "word",
         false,
         false,
         kNoLimit,
         {{8, 12}, {18, 22}, {23, 27}, {34, 38}}},
        {"whole word refusal lets overlapping candidates through", "aa", false, true, kNoLimit, {}},
        {"empty query", "", false, false, kNoLimit, {}},
        {"blank query", " \t\n", false, false, kNoLimit, {}},
        {"case folded", "THE FIRST", false, false, kNoLimit, {{0, 8}}},
        {"match case", "THE", true, false, kNoLimit, {}},
        {"dotted capital I", "istanbul", false, false, kNoLimit, {{38, 46}}},
        {"final sigma", "οδοσ", false, false, kNoLimit, {{46, 50}}},
        {"dotted capital I with match case", "Istanbul", true, false, kNoLimit, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(p.find_opts_limited(c.query, c.match_case, c.whole, c.limit), c.expected);
    }
}

TEST(Find, WholeWordRefusalStillFindsLaterCandidate) {
    // "ab" in "aab ab": the first candidate follows a letter, the second stands alone.
    const PageText p = lines_page({"xab ab"});
    // Glyphs are x a b a b. The candidate {1, 3} is refused because of the "x" before it, and the
    // search must go on to {3, 5}.
    EXPECT_EQ(p.find_opts_limited("ab", false, true, kNoLimit), (std::vector<GlyphRange>{{3, 5}}));
}

TEST(Find, LigatureMatchCoversWholeGlyph) {
    std::vector<TextGlyph> g{glyph("o", 0, 0, 5, 10), glyph("ffi", 5, 0, 15, 10),
                             glyph("x", 15, 0, 20, 10)};
    const PageText p(g, {0, 0, 0}, {false, false, false});
    // The match ends after the first "f" of the ligature, but a range cannot split a glyph, so
    // glyph 1 is included whole. The next check starts inside the same glyph.
    EXPECT_EQ(p.find_opts_limited("of", false, false, kNoLimit), (std::vector<GlyphRange>{{0, 2}}));
    EXPECT_EQ(p.find_opts_limited("ix", false, false, kNoLimit), (std::vector<GlyphRange>{{1, 3}}));
}

TEST(Find, LigatureCharactersMatchTheirLetters) {
    // A font that maps its ligature glyphs to U+FB01 and U+FB03: the words are still found by
    // their letters, and a query typed with the ligature finds the plain letters too.
    std::vector<TextGlyph> g{glyph("\xEF\xAC\x81", 0, 0, 8, 10), glyph("lled", 8, 0, 30, 10),
                             glyph("o", 40, 0, 45, 10), glyph("\xEF\xAC\x83", 45, 0, 55, 10),
                             glyph("ce", 55, 0, 65, 10), glyph("fine", 75, 0, 95, 10)};
    const PageText p(g, {0, 0, 0, 0, 0, 0}, {false, false, true, false, false, true});
    // Ligatures must open up into letters in both modes, so this cannot be left to case folding.
    for (bool match_case : {false, true}) {
        SCOPED_TRACE(match_case);
        EXPECT_EQ(p.find_opts_limited("filled", match_case, true, kNoLimit),
                  (std::vector<GlyphRange>{{0, 2}}));
        EXPECT_EQ(p.find_opts_limited("office", match_case, true, kNoLimit),
                  (std::vector<GlyphRange>{{2, 5}}));
        // Ends inside the three-letter ligature at glyph 3, so the range takes in that glyph but
        // not "ce".
        EXPECT_EQ(p.find_opts_limited("of", match_case, false, kNoLimit),
                  (std::vector<GlyphRange>{{2, 4}}));
        EXPECT_EQ(p.find_opts_limited("\xEF\xAC\x81ne", match_case, true, kNoLimit),
                  (std::vector<GlyphRange>{{5, 6}}));
    }
    EXPECT_EQ(p.find_opts_limited("FILLED", false, false, kNoLimit),
              (std::vector<GlyphRange>{{0, 2}}));
}

TEST(FoldCase, Mappings) {
    struct Case {
        const char* in;
        const char* out;
    };
    // All four forms of i fold to one plain "i", and all sigmas to the ordinary small one. The
    // sharp s stays as it is instead of becoming "ss", and a byte that is not valid UTF-8 becomes
    // U+FFFD.
    const Case cases[] = {{"ABC xyz", "abc xyz"},
                          {"I\u0130\u0131i", "iiii"},
                          {"\u03A3\u03C2\u03C3", "\u03C3\u03C3\u03C3"},
                          {"Stra\u00DFe", "stra\u00DFe"},
                          {"\u00C9T\u00C9", "\u00E9t\u00E9"},
                          {"\xFF", "\uFFFD"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(fold_case(c.in), c.out);
    }
}

// Every word of a generated page's copied text is found by search, and the highlight
// rectangles of each hit cover the boxes of the glyphs it covers.
TEST(FindProperty, EveryWordIsFoundAndCovered) {
    std::mt19937 rng(12345);
    // Strings rather than chars, because many entries take several bytes in UTF-8. The mix brings
    // in case pairs, both sigma forms and right-to-left letters.
    const std::vector<std::string> alphabet = {"a", "b", "c",  "D", "e", "1", "é", "ß",
                                               "Σ", "ς", "日", "ק", "ش", "-", "."};
    for (int page_no = 0; page_no < 40; ++page_no) {
        SCOPED_TRACE(page_no);
        dev::TextDevice d;
        const int lines = 1 + static_cast<int>(rng() % 8);
        const bool two_columns = rng() % 2 == 0;
        for (int l = 0; l < lines; ++l) {
            for (int col = 0; col < (two_columns ? 2 : 1); ++col) {
                // Columns start at 40 and 340. Five words of six characters advance 5 * (30 + 4) =
                // 170, so the left column ends well before the right one begins.
                float x = 40.0f + static_cast<float>(col) * 300.0f;
                const float y = 100.0f + 14.0f * static_cast<float>(l);
                const int words = 1 + static_cast<int>(rng() % 5);
                for (int w = 0; w < words; ++w) {
                    std::string word;
                    const int len = 1 + static_cast<int>(rng() % 6);
                    for (int k = 0; k < len; ++k)
                        word += alphabet[rng() % alphabet.size()];
                    draw_text(d, word, x, y);
                    // Advances 5 per character and 4 between words. It counts characters, not
                    // bytes: "é" is two bytes but one glyph.
                    x += static_cast<float>(chars(word).size()) * 5.0f + 4.0f;
                }
            }
        }
        const PageText p = quorvant_render::text::layout::order_page(d.take_glyphs(), 600, 800);
        const std::string all = p.text_of(0, p.size());
        std::size_t start = 0;
        while (start < all.size()) {
            // Words come from the copied text, not from what was drawn, since layout may reorder
            // right-to-left letters. Space and line feed are the separators text_of puts between
            // glyphs.
            std::size_t end = all.find_first_of(" \n", start);
            if (end == std::string::npos) end = all.size();
            const std::string word = all.substr(start, end - start);
            start = end + 1;
            // Two separators in a row leave an empty piece, and an empty query finds nothing by
            // design.
            if (word.empty()) continue;
            for (const bool match_case : {true, false}) {
                const auto hits = p.find_opts_limited(word, match_case, false, kNoLimit);
                ASSERT_FALSE(hits.empty()) << word;
                for (const GlyphRange& h : hits) {
                    // An empty range would let the loop below pass without checking a glyph.
                    ASSERT_LT(h.start, h.end);
                    const auto rects = p.line_rects(h.start, h.end);
                    for (std::size_t i = h.start; i < h.end; ++i) {
                        const Rect& b = p.glyphs()[i].box;
                        // One rectangle must hold the whole box; being covered partly by two does
                        // not count. The comparison has no tolerance, so line_rects may not shrink
                        // a box by rounding.
                        const bool covered =
                            std::any_of(rects.begin(), rects.end(), [&](const Rect& r) {
                                return r.x0 <= b.x0 && r.y0 <= b.y0 && b.x1 <= r.x1 && b.y1 <= r.y1;
                            });
                        EXPECT_TRUE(covered) << word << " glyph " << i;
                    }
                }
            }
        }
    }
}

} // namespace

}  // namespace queries_test
