// Grouping a page's glyphs into flows and joining them into the page's text layer.

#include "text_fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace flows_test {

namespace {

using namespace qv_text_test;
using dev::TextDevice;
using quorvant_render::text::PageText;

// Takes the recorded glyphs out of the device, so each test calls it once per device and works on
// the returned layer. The page is 600 wide and 800 high.
PageText order(TextDevice& d) {
    return quorvant_render::text::layout::order_page(d.take_glyphs(), 600, 800);
}

// Counts the places where the line number changes between neighbours, plus one for the first line:
// numbers 0, 0, 1, 1, 2 give 3. This equals the number of lines only while numbers never go back,
// which check_invariants tests separately. An empty layer gives 0.
std::size_t line_count(const PageText& p) {
    std::size_t n = p.empty() ? 0 : 1;
    for (std::size_t i = 1; i < p.size(); ++i)
        n += p.line_numbers()[i] != p.line_numbers()[i - 1];
    return n;
}

// Line numbers must not fall from one glyph to the next, and the first glyph of a line must not
// carry a space flag, because the line feed already separates it from the glyph before. An empty
// layer passes, as neither loop runs.
void check_invariants(const PageText& p) {
    for (std::size_t i = 1; i < p.size(); ++i)
        EXPECT_LE(p.line_numbers()[i - 1], p.line_numbers()[i]);
    for (std::size_t i = 0; i < p.size(); ++i) {
        // Testing i == 0 first keeps the look back at i - 1 inside the array.
        if (i == 0 || p.line_numbers()[i] != p.line_numbers()[i - 1]) {
            EXPECT_FALSE(p.space_before()[i]) << i;
        }
    }
}

TEST(PageOrder, HorizontalPageNumbersLinesInOrder) {
    TextDevice d;
    // y grows down the page, so lines drawn at 300, 100 and 200 must come out as 100, 200, 300.
    // Drawing order would put "third" first.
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
        // The y where the note starts. At -90 degrees it runs up the page toward smaller y, so
        // from 700 it lies wholly below the body line at 120, and from 90 wholly above it.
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
        // Starts 25 to the right of "Body" on the same baseline; the gap that remains must read as
        // one space, not as a new flow.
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
        // All 20 letters must survive, however many lines they land on.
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
        // phi runs from -30 degrees at k = 0 to +30 at k = 20, measured from the top of a circle
        // of radius 100 around (300, 300). The middle letter, k = 10, sits upright at (300, 200);
        // the first sits at about (250, 213).
        const double phi = (-30.0 + 3.0 * static_cast<double>(k)) * pi / 180.0;
        const auto x = static_cast<float>(300.0 + 100.0 * std::sin(phi));
        const auto y = static_cast<float>(300.0 - 100.0 * std::cos(phi));
        // Each letter is turned by its own phi to follow the circle, so neighbours differ by only
        // 3 degrees while the two ends differ by 60. The word therefore cannot be held together by
        // one shared angle.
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
    // The step from "one" to "two" is (-20, 20), at right angles to the 45 degree direction, so
    // the words are separate lines in their own frame rather than one continued line.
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
        // The second word goes where the next line lies for a reader of the turned text: 12 higher
        // on the page when upside down, 12 to the left when running down the page.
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

namespace {

// Pages of words at random places and angles keep the layer's invariants: lines never go back,
// no line starts with a space flag, every box is finite and bounds its quad, and no glyph is
// emitted twice.
TEST(PageOrder, InvariantsOnGeneratedPages) {
    std::uint32_t seed = 99;
    const auto next = [&] {
        // Unsigned arithmetic wraps modulo 2^32, which is well defined, and the fixed seed repeats
        // the same number sequence on every run.
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so they are dropped before
        // callers take a remainder.
        return seed >> 8;
    };
    // 0 is listed three times to make about a third of the words horizontal; the rest mix quadrant
    // turns with oblique angles.
    const double angles[] = {0, 0, 0, 90, -90, 180, 45, 10, -30};
    for (int page_no = 0; page_no < 60; ++page_no) {
        SCOPED_TRACE(page_no);
        TextDevice d;
        const int words = 1 + static_cast<int>(next() % 60);
        for (int w = 0; w < words; ++w) {
            std::string word;
            for (int k = 0, len = 1 + static_cast<int>(next() % 7); k < len; ++k)
                word += static_cast<char>('a' + static_cast<int>(next() % 26));
            draw_text(d, word, static_cast<float>(next() % 560), static_cast<float>(next() % 780),
                      angles[next() % std::size(angles)], 6.0 + static_cast<double>(next() % 10));
        }
        // The count is read while the device still holds its glyphs.
        const std::size_t recorded = d.glyphs().size();
        // Tag every glyph with its drawing index so duplicates can be told apart.
        auto glyphs = d.take_glyphs();
        for (std::size_t i = 0; i < glyphs.size(); ++i)
            glyphs[i].glyph.text += "#" + std::to_string(i);
        const PageText p = quorvant_render::text::layout::order_page(std::move(glyphs), 600, 800);
        // A one-sided bound: layout may emit fewer glyphs than were recorded, but not more.
        EXPECT_LE(p.size(), recorded);
        check_invariants(p);
        std::vector<std::string> seen;
        for (const auto& g : p.glyphs()) {
            seen.push_back(g.text);
            // Bounds start at the first corner and grow over the others. The comparisons below are
            // exact, so the box must be the plain minimum and maximum of the corners, with no
            // padding or rounding.
            float x0 = g.quad[0].x, y0 = g.quad[0].y, x1 = x0, y1 = y0;
            for (const auto& q : g.quad) {
                x0 = std::min(x0, q.x);
                y0 = std::min(y0, q.y);
                x1 = std::max(x1, q.x);
                y1 = std::max(y1, q.y);
            }
            EXPECT_TRUE(std::isfinite(g.box.x0) && std::isfinite(g.box.y1));
            EXPECT_EQ(g.box.x0, x0);
            EXPECT_EQ(g.box.y0, y0);
            EXPECT_EQ(g.box.x1, x1);
            EXPECT_EQ(g.box.y1, y1);
        }
        // Sorting puts equal strings side by side, where adjacent_find can see them. Two separate
        // "a" glyphs differ by tag, such as "a#3" and "a#17", so an equal pair means one glyph was
        // emitted twice.
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
    }
}

TEST(Merge, Runs) {
    // Records a single size 10 glyph on a device of its own and returns a copy, which outlives the
    // device. at(0) throws if nothing was recorded.
    const auto rec = [](double angle, float x, float y) {
        TextDevice d;
        d.draw_glyph(outline("x"), dev::Matrix{}, glyph_matrix(x, y, angle, 10),
                     dev::DrawMode::Fill);
        return d.glyphs().at(0);
    };
    struct Case {
        const char* name;
        std::vector<quorvant_render::text::RecordedGlyph> glyphs;
        bool merges;
    };
    // The angle limit is bracketed from both sides: a second glyph turned by 8 degrees still
    // merges, one turned by 10 does not.
    const Case cases[] = {
        {"empty", {}, false},
        {"one line", {rec(0, 10, 100), rec(0, 15, 100)}, true},
        {"slightly turned", {rec(0, 10, 100), rec(8, 15, 100)}, true},
        {"turned past the tolerance", {rec(0, 10, 100), rec(10, 15, 100)}, false},
        {"opposite direction", {rec(0, 10, 100), rec(180, 15, 100)}, false},
        {"two lines", {rec(0, 10, 100), rec(0, 10, 125)}, false},
        {"vertical run", {rec(90, 10, 100), rec(90, 10, 105)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = dev::merge(c.glyphs, "txt");
        ASSERT_EQ(m.has_value(), c.merges);
        // Refused cases end here. Going on would dereference an empty optional and, in the "empty"
        // case, call front() on an empty vector.
        if (!m) continue;
        EXPECT_EQ(m->glyph.text, "txt");
        EXPECT_EQ(m->quadrant, c.glyphs.front().quadrant);
        // The merged cell keeps the first glyph's orientation: P0 -> P1 along the direction.
        const auto& q = m->glyph.quad;
        // Projects the edge P0 -> P1 on the first glyph's direction. For the vertical run the
        // direction points down the page, so the y difference decides the sign.
        const double along = static_cast<double>(q[1].x - q[0].x) * c.glyphs.front().dir_x +
                             static_cast<double>(q[1].y - q[0].y) * c.glyphs.front().dir_y;
        EXPECT_GT(along, 0.0);
        for (const auto& g : c.glyphs) {
            // The merged box must contain each source box; 0.001 leaves room for float rounding.
            EXPECT_LE(m->glyph.box.x0, g.glyph.box.x0 + 1e-3f);
            EXPECT_GE(m->glyph.box.x1, g.glyph.box.x1 - 1e-3f);
            EXPECT_LE(m->glyph.box.y0, g.glyph.box.y0 + 1e-3f);
            EXPECT_GE(m->glyph.box.y1, g.glyph.box.y1 - 1e-3f);
        }
        // P0 stays on the same side of the line as the first glyph's P0 (the descender side).
        const auto& f = c.glyphs.front();
        // Signed distance across the direction. For horizontal text, direction (1, 0), it is
        // simply y, so the check below asks whether P0 is still on the same side of P3.
        const auto across = [&](quorvant_render::text::Point p) {
            return f.dir_x * static_cast<double>(p.y) - f.dir_y * static_cast<double>(p.x);
        };
        EXPECT_EQ(across(q[0]) > across(q[3]), across(f.glyph.quad[0]) > across(f.glyph.quad[3]));
    }
}

} // namespace

}  // namespace flows_test
