/*
 * Checks how glyph outlines become polygons measured in em: the flattener alone, then one glyph
 * under its size limits, then the choice of a Japanese glyph, and finally typed script text. The
 * synthetic faces start as byte strings from GlyphTtf::build, which as_bytes and face_of hand on
 * without copying, so the tests keep those strings in named locals while a face may read them.
 * Limits are tested on both sides, with the largest accepted value and the first one past it.
 * Other tests read the compiled-in faces and so depend on the real metrics of those faces.
 */
#include "quorvant_fonts/morvo.hpp"
#include "quorvant_fonts/script.hpp"

#include "glyph_ttf.hpp"
#include "sfnt.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <string>
#include <vector>

namespace script_test {

namespace {

namespace qs = quorvant_fonts::script;
using faces_test::GlyphContour;
using faces_test::GlyphTtf;
using quorvant_fonts::detail::Sfnt;
using quorvant_fonts::morvo::MorvoFont;

// The span borrows the string's buffer and owns nothing, so it dangles once the string is
// destroyed or reallocated. Passing a temporary is fine only within the same full expression.
std::span<const std::uint8_t> as_bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

MorvoFont face_of(const std::string& bytes) {
    return {"Test", "Regular", {}, as_bytes(bytes)};
}

// All three points are on the curve, since GlyphPoint::on defaults to true. In the default em of
// 1,000 units the shape is 0.1 em wide and 0.1 em high.
GlyphContour triangle(int x = 0) {
    return {{x, 0}, {x + 100, 0}, {x + 50, 100}};
}

TEST(Flatten, ContoursAndCurves) {
    {
        SCOPED_TRACE("a move and one line is dropped; a triangle keeps three points");
        // The arguments are scale, slant, x offset and point limit. Scale 1 with no slant and no
        // offset leaves coordinates as they are, so the expected points can be read straight from
        // the calls.
        qs::Flatten f(1, 0, 0, 100);
        f.move_to(0, 0);
        f.line_to(1, 0);
        f.close();
        f.move_to(0, 0);
        f.line_to(1, 0);
        f.line_to(0, 1);
        f.close();
        f.finish();
        ASSERT_EQ(f.contours.size(), 1u);
        EXPECT_EQ(f.contours[0], (qs::Contour{{0, 0}, {1, 0}, {0, 1}}));
        // The count includes the two points of the dropped contour: 2 + 3 = 5. Discarded contours
        // therefore still use up the limit.
        EXPECT_EQ(f.points, 5u);
    }
    {
        SCOPED_TRACE("a quadratic curve is cut into 8 segments");
        qs::Flatten f(1, 0, 0, 100);
        f.move_to(0, 0);
        f.quad_to(1, 1, 2, 0);
        // No close() comes before it, so finish() has to store the contour that is still open.
        f.finish();
        ASSERT_EQ(f.contours.size(), 1u);
        const auto& c = f.contours[0];
        ASSERT_EQ(c.size(), 9u);
        // Point 1 is t = 1/8: x = 2(1/8)(7/8)(1) + (1/64)(2) = 0.25, and y = 2(1/8)(7/8)(1) =
        // 0.21875. Sums of powers of two are exact in a double, which is why plain equality works
        // here.
        EXPECT_EQ(c[1], (qs::Point{0.25, 0.21875}));
        EXPECT_EQ(c[4], (qs::Point{1, 0.5})); // t = 0.5
        EXPECT_EQ(c[8], (qs::Point{2, 0}));
    }
    {
        SCOPED_TRACE("a cubic curve too, from (x offset, 0) when nothing was drawn yet");
        qs::Flatten f(1, 0, 3, 100);
        f.cubic_to(0, 1, 2, 1, 2, 0);
        f.finish();
        ASSERT_EQ(f.contours.size(), 1u);
        const auto& c = f.contours[0];
        // Eight points and not nine: the implied start (3, 0) is used for the curve but is not
        // stored. Index 3 is therefore t = 0.5, where x = 1 before the offset of 3.
        ASSERT_EQ(c.size(), 8u);
        EXPECT_EQ(c[3], (qs::Point{4, 0.75}));
        EXPECT_EQ(c[7], (qs::Point{5, 0}));
    }
    {
        SCOPED_TRACE("scale, slant and x offset");
        qs::Flatten f(0.5, 0.21, 10, 100);
        f.move_to(0, 2); // (0, 1) in em
        // Slant adds 0.21 times the scaled height to x: 10 + 0 * 0.5 + 0.21 * 1 = 10.21. The next
        // point has height 0, so it gets no lean: 10 + 4 * 0.5 = 12.
        EXPECT_EQ(f.current.at(0), (qs::Point{10.21, 1}));
        f.line_to(4, 0);
        EXPECT_EQ(f.current.at(1), (qs::Point{12, 0}));
    }
}

TEST(Flatten, PointsPastTheLimitAreRefusedAndDrawingGoesOn) {
    qs::Flatten f(1, 0, 0, 4);
    f.move_to(0, 0);
    f.line_to(1, 0);
    f.line_to(1, 1);
    f.close();
    f.move_to(5, 5); // the fourth point
    f.line_to(6, 5);
    f.line_to(6, 6);
    f.close();
    // The refused points raise this flag but do not raise the count, which stays at the limit. The
    // calls after the limit remain valid, so a caller can run a glyph to its end and look at the
    // flag once.
    EXPECT_TRUE(f.over_limit);
    EXPECT_EQ(f.points, 4u);
    ASSERT_EQ(f.contours.size(), 1u); // the second contour kept only one point
}

TEST(BoundedOutline, GlyphsOfASmallFace) {
    GlyphTtf t;
    t.glyphs.push_back({{triangle()}, 600});                               // 1: triangle
    t.glyphs.push_back({{}, 250});                                         // 2: space
    // 256 triangles hold only 768 points, far below the point limit, so this pair of glyphs tests
    // the contour limit alone.
    t.glyphs.push_back({std::vector<GlyphContour>(256, triangle()), 500}); // 3
    t.glyphs.push_back({std::vector<GlyphContour>(257, triangle()), 500}); // 4
    GlyphContour many;
    // Lays the points on a 64 by 64 grid, from 0 to 630 in both directions, so no two coincide.
    // The extra point at (700, 700) lies off the grid and repeats none of them.
    for (int i = 0; i < 4096; ++i)
        many.push_back({i % 64 * 10, i / 64 * 10});
    t.glyphs.push_back({{many}, 500}); // 5: exactly 4,096 points
    many.push_back({700, 700});
    t.glyphs.push_back({{many}, 500}); // 6: one more
    // 7: 600 off-curve points flatten into 4,800
    GlyphContour curvy;
    // Only point 0 is on the curve. TrueType implies an on-curve point midway between two
    // neighbouring off-curve ones, so the contour becomes hundreds of curves of 8 segments each.
    // The limit thus applies to flattened points, not to the 600 stored ones.
    for (int i = 0; i < 600; ++i)
        curvy.push_back({i * 10, (i % 2) * 100, i == 0});
    t.glyphs.push_back({{curvy}, 500});
    const std::string bytes = t.build();
    const auto face = Sfnt::open(as_bytes(bytes));
    ASSERT_TRUE(face);

    const auto tri = qs::bounded_outline(*face, 1, 0.6);
    ASSERT_TRUE(tri) << tri.error().message();
    ASSERT_EQ(tri->contours.size(), 1u);
    // The face's closing segment back to the start adds no repeated point.
    EXPECT_EQ(tri->contours[0], (qs::Contour{{0, 0}, {0.1, 0}, {0.05, 0.1}}));
    // The advance is the caller's third argument handed back, while the box is computed from the
    // flattened points.
    EXPECT_EQ(tri->advance, 0.6);
    EXPECT_EQ(tri->min_x, 0);
    EXPECT_EQ(tri->max_x, 0.1);
    EXPECT_EQ(tri->max_y, 0.1);

    const auto space = qs::bounded_outline(*face, 2, 0.25);
    ASSERT_TRUE(space);
    EXPECT_TRUE(space->contours.empty());
    // With no points to measure, the box runs from 0 to the advance in x and has no height.
    EXPECT_EQ((std::vector<double>{space->min_x, space->min_y, space->max_x, space->max_y}),
              (std::vector<double>{0, 0, 0.25, 0}));

    struct Row {
        std::uint32_t glyph;
        std::optional<qs::GlyphError::Kind> error;
    };
    const Row rows[] = {
        {3, std::nullopt},
        {4, qs::GlyphError::Kind::TooComplex},
        {5, std::nullopt},
        {6, qs::GlyphError::Kind::TooComplex},
        {7, qs::GlyphError::Kind::TooComplex},
        {99, qs::GlyphError::Kind::NoGlyph},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.glyph);
        const auto g = qs::bounded_outline(*face, r.glyph, 0.5);
        if (r.error) {
            ASSERT_FALSE(g);
            EXPECT_EQ(g.error().kind, *r.error);
        } else {
            EXPECT_TRUE(g);
        }
    }
}

TEST(JapaneseGlyph, FromACompiledInFace) {
    const MorvoFont* mincho = nullptr;
    // The `!mincho` test keeps the first face that lists the script, whatever faces follow it.
    for (const auto* f : quorvant_fonts::morvo::document_faces())
        for (auto s : f->scripts)
            if (s == "Jpan" && !mincho) mincho = f;
    if (!mincho) GTEST_SKIP() << "this build compiles in no Japanese face";
    const auto g = qs::japanese_glyph_from(*mincho, U'\u65E5'); // 日
    ASSERT_TRUE(g) << g.error().message();
    EXPECT_EQ(g->advance, 1.0); // full width in a 2,048-unit em
    EXPECT_FALSE(g->contours.empty());
    EXPECT_GT(g->min_x, 0);
    EXPECT_LT(g->max_x, 1);
    EXPECT_GT(g->max_y, 0.5);
    const auto none = qs::japanese_glyph_from(*mincho, U'\U0001F600');
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().kind, qs::GlyphError::Kind::NoGlyph);
}

TEST(JapaneseGlyph, RefusedFacesAndAdvances) {
    GlyphTtf t;
    t.glyphs.push_back({{triangle()}, 600});  // 1
    t.glyphs.push_back({{triangle()}, 0});    // 2: no advance
    // An advance has to be above 0 and at most 2 em; 2000 / 1000 is exactly 2 and passes, 2001
    // does not.
    t.glyphs.push_back({{triangle()}, 2000}); // 3: exactly 2 em
    t.glyphs.push_back({{triangle()}, 2001}); // 4: wider
    t.cmap = {{'A', 1}, {'B', 2}, {'C', 3}, {'D', 4}};
    const std::string plain = t.build();
    // `plain` is already built, so changing the map here affects only the second face. 0xF041 is
    // 0xF000 + 0x41, the place where a symbol map keeps the code of 'A'.
    t.symbol = true;
    t.cmap = {{0xF041, 1}};
    const std::string symbol = t.build();
    // Only the four signature bytes differ from `plain`, so the refusal can come from nothing but
    // the signature.
    std::string woff = plain;
    woff.replace(0, 4, "wOFF");

    struct Row {
        const char* name;
        const std::string* bytes;
        char32_t c;
        bool ok;
    };
    const Row rows[] = {
        {"mapped", &plain, U'A', true},
        {"advance 0", &plain, U'B', false},
        {"advance 2 em", &plain, U'C', true},
        {"advance over 2 em", &plain, U'D', false},
        {"unmapped", &plain, U'E', false},
        {"symbol map at U+F000 + code", &symbol, U'A', true},
        {"compressed web font", &woff, U'A', false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto g = qs::japanese_glyph_from(face_of(*r.bytes), r.c);
        EXPECT_EQ(g.has_value(), r.ok);
        if (!g) {
            EXPECT_EQ(g.error().kind, qs::GlyphError::Kind::NoGlyph);
        }
    }
    // An sfnt header takes 12 bytes, so 11 cut it one byte short.
    const std::string tiny = plain.substr(0, 11);
    EXPECT_FALSE(qs::japanese_glyph_from(face_of(tiny), U'A'));
}

TEST(ScriptOutline, TypedTexts) {
    const auto latin = qs::script_outline("Kestrel");
    EXPECT_FALSE(latin.contours.empty());
    EXPECT_GT(latin.advance, 1.5);
    // Dancing Script's metrics: 1,000 units per em, ascent 920, descent -280.
    EXPECT_DOUBLE_EQ(latin.ascent, 0.92);
    EXPECT_DOUBLE_EQ(latin.descent, -0.28);
    for (const auto& c : latin.contours)
        EXPECT_GE(c.size(), 3u);

    // A space moves the pen and draws nothing.
    const auto a = qs::script_outline("a");
    const auto a_space_a = qs::script_outline("a a");
    // The space adds no contour but does add its advance, so the pen ends beyond two letters. The
    // first letter starts at pen position 0 in both texts, which makes the front contours
    // identical.
    EXPECT_EQ(a_space_a.contours.size(), 2 * a.contours.size());
    EXPECT_GT(a_space_a.advance, 2 * a.advance);
    EXPECT_EQ(a_space_a.contours.front(), a.contours.front());

    // Characters no face maps are left out.
    const auto none = qs::script_outline("\xE6\x97\xA5\xF0\x9F\x98\x80"); // 日 and an emoji
    EXPECT_TRUE(none.contours.empty());
    EXPECT_EQ(none.advance, 0);
    EXPECT_DOUBLE_EQ(none.ascent, 0.92);
    EXPECT_DOUBLE_EQ(none.descent, -0.28);

    // One character past the limit gives a wholly empty result, ascent included. Text that merely
    // has no glyphs, as above, keeps the script face's ascent and descent.
    const auto empty = qs::script_outline(std::string(257, 'a'));
    EXPECT_TRUE(empty.contours.empty());
    EXPECT_EQ(empty.advance, 0);
    EXPECT_EQ(empty.ascent, 0);
    const auto full = qs::script_outline(std::string(256, 'a'));
    EXPECT_EQ(full.contours.size(), 256 * a.contours.size());
    EXPECT_NEAR(full.advance, 256 * a.advance, 1e-9);
}

TEST(ScriptOutline, InterStandsInSlantedAtTheScriptCapHeight) {
    const auto inter = Sfnt::open(quorvant_fonts::morvo::INTER_REGULAR_FACE.data);
    ASSERT_TRUE(inter);
    // A Cyrillic capital: Inter has it, the script face does not.
    const char32_t zhe = U'\u0416';
    ASSERT_NE(inter->unicode_glyph(zhe), 0u);
    const auto out = qs::script_outline("\xD0\x96");
    ASSERT_FALSE(out.contours.empty());
    // Ratio of the two cap heights in em: 0.72 / 0.7275 is about 0.9896. Inter is shrunk by it so
    // that its capitals end level with the script's.
    const double r = (720.0 / 1000) / (1490.0 / 2048);
    const double scale = r / 2048;
    EXPECT_NEAR(out.advance, *inter->advance(inter->unicode_glyph(zhe)) * scale, 1e-12);
    // Its top sits at the script's cap height, 0.72 em, leaning right.
    double top = 0;
    double right = 0;
    for (const auto& c : out.contours)
        for (const auto& p : c) {
            top = std::max(top, p.y);
            right = std::max(right, p.x);
        }
    EXPECT_NEAR(top, 0.72, 0.005);
    // The advance passed here is 0 because only max_x is read, and a glyph with contours takes its
    // box from its points.
    const auto upright = qs::bounded_outline(*inter, inter->unicode_glyph(zhe), 0);
    ASSERT_TRUE(upright);
    // The lean at the top is 0.21 * 0.72, about 0.15 em. The lower bound proves that a slant was
    // applied, and the upper one that no point moved further than the slant allows.
    EXPECT_GT(right, upright->max_x * r + 0.1);
    EXPECT_LE(right, upright->max_x * r + 0.21 * top + 1e-9);
}

} // namespace

}  // namespace script_test
