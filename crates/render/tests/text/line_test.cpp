// Glyph order along a line, word spaces and right-to-left lines.

#include "text/order.hpp"
#include "text_fixtures.hpp"

#include <gtest/gtest.h>

namespace line_test {

namespace {

using namespace qv_text_test;
using quorvant_render::text::TextGlyph;

// Glyphs at explicit x positions on one baseline, height 10, each `w` wide.
std::vector<TextGlyph> at(std::initializer_list<std::pair<const char*, float>> items,
                          float w = 6.0f) {
    std::vector<TextGlyph> out;
    for (const auto& [t, x] : items)
        out.push_back(glyph(t, x, 100, x + w, 110));
    return out;
}

// A line whose gaps between 6-point glyphs are the given values.
std::vector<TextGlyph> gapped(const std::vector<std::string>& texts, const std::vector<float>& gaps,
                              float w = 6.0f) {
    std::vector<TextGlyph> out;
    float x = 10;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        out.push_back(glyph(texts[i], x, 100, x + w, 110));
        if (i < gaps.size()) x += w + gaps[i];
    }
    return out;
}

TEST(LineOrder, SortsByPositionAndKeepsTies) {
    // Drawn right to left; equal x0 keeps drawing order.
    const auto in = at({{"c", 13}, {"b", 6.5f}, {"a", 0}, {"A", 0}});
    EXPECT_EQ(arranged_text(in), "aAbc");
}

TEST(LineOrder, ZeroWidthAccentFollowsItsLetter) {
    // The accent's gap to the next letter (5.5) is below 0.6 H, so no space either.
    std::vector<TextGlyph> in = at({{"e", 0}, {"t", 5.5f}, {"e", 11}}, 5.0f);
    in.push_back(glyph("\u0301", 0, 100, 0, 110));
    EXPECT_EQ(arranged_text(in), "e\u0301te");
    // A line of zero-width glyphs only: stable x0 order.
    const std::vector<TextGlyph> zero{glyph("b", 1.5f, 100, 1.5f, 110), glyph("a", 1, 100, 1, 110),
                                      glyph("c", 1.5f, 100, 1.5f, 110)};
    EXPECT_EQ(arranged_text(zero), "abc");
}

TEST(LineOrder, OverlappingRunsStayWhole) {
    // A label drawn over a line: it jumps back too far to continue the first run, pass 4
    // merges the two pieces, and the collision keeps each run whole; the label starts before
    // the end of the line, so a space is forced before it.
    std::vector<TextGlyph> in = line("abcdefgh", 0, 100, 10, 10, 0.0f);
    append(in, line("XYZ", 10, 100, 10, 10, 0.0f));
    EXPECT_EQ(arranged_text(in), "abcdefgh XYZ");
}

TEST(LineOrder, TouchingRunsInterleave) {
    // Runs that overlap by no more than a quarter height do not collide: x order.
    struct Case {
        const char* name;
        float overlap;
        const char* expected;
    };
    const Case cases[] = {{"apart", -1.0f, "abXY"}, {"quarter height", 2.5f, "abXY"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TextGlyph> in = line("ab", 0, 100, 10, 10, 0.0f);
        append(in, line("far", 0, 500));
        append(in, line("XY", 20 - c.overlap, 100, 10, 10, 0.0f));
        const auto a = quorvant_render::text::layout::arrange(in);
        std::string first_line;
        for (std::size_t k = 0; k < a.order.size() && a.lines[k] == 0; ++k)
            first_line += in[a.order[k]].text;
        EXPECT_EQ(first_line, c.expected);
    }
}

TEST(LineOrder, CollisionBudgetMakesOneGroup) {
    namespace ord = quorvant_render::text::order;
    // 40 one-glyph runs stacked on one spot exhaust 16 comparisons per pair.
    std::vector<TextGlyph> glyphs;
    std::vector<ord::Run> runs;
    for (std::size_t k = 0; k < 40; ++k) {
        glyphs.push_back(glyph("x", static_cast<float>(39 - k) * 0.01f, 0, 10, 10));
        runs.push_back({k, k + 1});
    }
    std::vector<const TextGlyph*> g;
    for (const auto& gl : glyphs)
        g.push_back(&gl);
    ord::Scratch s;
    ord::place_glyphs(g, runs, 10.0f, s);
    ASSERT_EQ(s.line_order.size(), 40u);
    // Rows ordered by their left edge: the last drawn is leftmost.
    for (std::size_t k = 0; k < 40; ++k)
        EXPECT_EQ(s.line_order[k], 39 - k);
}

TEST(WordSpaces, GapThreshold) {
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        std::vector<float> gaps;
        const char* expected;
    };
    const Case cases[] = {
        {"one wide gap", {"a", "b", "c", "d", "e", "f"}, {1, 1, 1, 1, 4}, "abcde f"},
        {"justified line", {"a", "b", "c", "d", "e", "f"}, {3, 3, 3, 9, 3}, "abcd ef"},
        {"no gaps", {"a", "b"}, {0}, "ab"},
        {"blank glyph never doubles", {"a", " ", "b"}, {5, 5}, "a b"},
        {"japanese tight", {"日", "本", "語"}, {1, 1}, "日本語"},
        {"japanese wide gap judged by threshold", {"日", "本", "語", "文"}, {1, 1, 6}, "日本語 文"},
        {"thai below 0.6 H", {"ก", "ข", "ค", "ง"}, {0.5f, 0.5f, 5.5f}, "กขคง"},
        {"khmer at 0.6 H", {"ក", "ខ", "គ", "ឃ"}, {0.5f, 0.5f, 6.5f}, "កខគ ឃ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(arranged_text(gapped(c.texts, c.gaps)), c.expected);
    }
}

TEST(WordSpaces, FillerRunsLeaveTheStatistic) {
    // Dots 3 apart between words 1 apart; a gap of 3 after the leader. Five or more dots: their
    // gaps do not count, the threshold follows the letter gaps and every wide gap is a space.
    // Four dots: their gaps count and lift the threshold over 3.
    std::vector<std::string> five{"a", "b", "c", ".", ".", ".", ".", ".", "x", "y", "z"};
    std::vector<float> g5{0.5f, 0.5f, 3, 3, 3, 3, 3, 3, 0.5f, 0.5f};
    EXPECT_EQ(arranged_text(gapped(five, g5)), "abc . . . . . xyz");
    std::vector<std::string> four{"a", "b", ".", ".", ".", ".", "x"};
    std::vector<float> g4{0.5f, 3, 3, 3, 3, 3};
    EXPECT_EQ(arranged_text(gapped(four, g4)), "ab....x");
}

TEST(RightToLeft, Lines) {
    struct Case {
        const char* name;
        std::vector<std::string> texts; // left to right on the page
        std::vector<float> gaps;
        const char* expected;
    };
    const Case cases[] = {
        {"hebrew word and digits",
         {"1", "2", "3", "ם", "ו", "ל", "ש"},
         {0.5f, 0.5f, 5, 0.5f, 0.5f, 0.5f},
         "שלום 123"},
        {"thousands comma stays in the number",
         {"א", "ב", "1", "2", ",", "3", "4", "5", "ג", "ד"},
         {0.5f, 5, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 5, 0.5f},
         "דג 12,345 בא"},
        {"dollar sign attached",
         {"א", "ב", "$", "5", "ג", "ד"},
         {0.5f, 5, 0.5f, 5, 0.5f},
         "דג $5 בא"},
        {"mostly latin line keeps order, reverses the word",
         {"a", "b", "c", "א", "ב", "ג", "d", "e"},
         {0.5f, 0.5f, 5, 0.5f, 0.5f, 5, 0.5f},
         "abc גבא de"},
        {"arabic line keeps latin words left to right",
         {"ب", "ا", "x", "y", "ج", "د", "ه"},
         {0.5f, 5, 0.5f, 5, 0.5f, 0.5f},
         "هدج xy اب"},
        {"single glyph never reordered", {"א"}, {}, "א"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(arranged_text(gapped(c.texts, c.gaps)), c.expected);
    }
}

} // namespace

}  // namespace line_test
