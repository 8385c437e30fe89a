// Grouping a page's glyphs into flows and joining them into the page's text layer.

#include "text_fixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace qv_text_test;
using dev::TextDevice;
using quorvant_render::text::PageText;

PageText order(TextDevice& d) {
    return quorvant_render::text::layout::order_page(d.take_glyphs(), 600, 800);
}

std::size_t line_count(const PageText& p) {
    std::size_t n = p.empty() ? 0 : 1;
    for (std::size_t i = 1; i < p.size(); ++i)
        n += p.line_numbers()[i] != p.line_numbers()[i - 1];
    return n;
}

void check_invariants(const PageText& p) {
    for (std::size_t i = 1; i < p.size(); ++i)
        EXPECT_LE(p.line_numbers()[i - 1], p.line_numbers()[i]);
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (i == 0 || p.line_numbers()[i] != p.line_numbers()[i - 1]) {
            EXPECT_FALSE(p.space_before()[i]) << i;
        }
    }
}

TEST(PageOrder, HorizontalPageNumbersLinesInOrder) {
    TextDevice d;
    draw_text(d, "third", 10, 300);
    draw_text(d, "first", 10, 100);
    draw_text(d, "second", 10, 200);
    const PageText p = order(d);
    EXPECT_EQ(p.text_of(0, p.size()), "first\nsecond\nthird");
    EXPECT_EQ(p.line_numbers().front(), 0u);
    EXPECT_EQ(p.line_numbers().back(), 2u);
    check_invariants(p);
}

TEST(PageOrder, MarginNoteRunningUpThePage) {
    struct Case {
        const char* name;
        float note_bottom;
        const char* expected;
    };
    // The flow whose topmost glyph is higher comes first.
    const Case cases[] = {{"note lower", 700, "Body text\nnote"},
                          {"note higher", 90, "note\nBody text"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextDevice d;
        draw_text(d, "Body", 100, 120);
        draw_text(d, "text", 125, 120);
        draw_text(d, "note", 30, c.note_bottom, -90.0);
        const PageText p = order(d);
        EXPECT_EQ(p.text_of(0, p.size()), c.expected);
        EXPECT_EQ(line_count(p), 2u);
        check_invariants(p);
    }
}

TEST(PageOrder, SlantedWordsReadAsOneLine) {
    struct Case {
        const char* name;
        double angle;
        bool one_line;
    };
    // At 45 and 10 degrees the word is an oblique group seen in its own frame; at 8 degrees it
    // joins the horizontal flow, where each glyph still continues the one before.
    const Case cases[] = {{"45 degrees", 45.0, true},
                          {"10 degrees", 10.0, true},
                          {"8 degrees", 8.0, true},
                          {"-30 degrees", -30.0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextDevice d;
        draw_text(d, "abcdefghijklmnopqrst", 50, 300, c.angle);
        const PageText p = order(d);
        EXPECT_EQ(p.size(), 20u);
        EXPECT_EQ(line_count(p) == 1, c.one_line) << line_count(p);
        if (c.one_line) {
            EXPECT_EQ(p.text_of(0, p.size()), "abcdefghijklmnopqrst");
        }
        check_invariants(p);
    }
}

TEST(PageOrder, WordOnACircleIsOneLineBetweenBodyLines) {
    TextDevice d;
    draw_text(d, "above", 200, 100);
    const std::string word = "abcdefghijklmnopqrstu";
    const double pi = 3.14159265358979323846;
    for (std::size_t k = 0; k < word.size(); ++k) {
        const double phi = (-30.0 + 3.0 * static_cast<double>(k)) * pi / 180.0;
        const auto x = static_cast<float>(300.0 + 100.0 * std::sin(phi));
        const auto y = static_cast<float>(300.0 - 100.0 * std::cos(phi));
        d.draw_glyph(outline(std::string(1, word[k])), dev::Matrix{},
                     glyph_matrix(x, y, phi * 180.0 / pi, 10.0), dev::DrawMode::Fill);
    }
    draw_text(d, "below", 200, 500);
    const PageText p = order(d);
    EXPECT_EQ(p.text_of(0, p.size()), "above\n" + word + "\nbelow");
    check_invariants(p);
}

TEST(PageOrder, AllObliqueTextIsOneSideFlowFromLineZero) {
    TextDevice d;
    draw_text(d, "one", 100, 100, 45.0);
    draw_text(d, "two", 80, 120, 45.0);
    const PageText p = order(d);
    EXPECT_EQ(p.line_numbers().front(), 0u);
    EXPECT_EQ(line_count(p), 2u);
    check_invariants(p);
}

TEST(PageOrder, UpsideDownAndDownwardText) {
    struct Case {
        const char* name;
        double angle;
    };
    // Quadrant 2 (toward -x) and quadrant 1 (down the page) read in their own direction.
    const Case cases[] = {{"upside down", 180.0}, {"down the page", 90.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextDevice d;
        draw_text(d, "words", 300, 300, c.angle);
        draw_text(d, "more", 300 - (c.angle == 90.0 ? 12.0f : 0.0f),
                  300 - (c.angle == 180.0 ? 12.0f : 0.0f), c.angle);
        const PageText p = order(d);
        EXPECT_EQ(p.text_of(0, p.size()), "words\nmore");
        check_invariants(p);
    }
}

TEST(PageOrder, EmptyPage) {
    TextDevice d;
    const PageText p = order(d);
    EXPECT_TRUE(p.empty());
    EXPECT_TRUE(p.line_numbers().empty());
    EXPECT_TRUE(p.space_before().empty());
}

} // namespace
