// The appearance dispatch, the shared drawing operations, and the markup, box, caret and
// redaction drawings.

#include "quorvant_annot/appearance.hpp"
#include "quorvant_annot/appearance/symbols.hpp"
#include "quorvant_annot/modify.hpp"
#include "quorvant_content/pieces.hpp"

#include "draw_internal.hpp"
#include "support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace appearance_test {

namespace {

using namespace annot_test;
namespace ap = quorvant_annot::appearance;
using ap::ColorEntry;
using quorvant_annot::Rgb;
using quorvant_annot::modify::n;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The drawn content of an annotation, or "<none>".
std::string drawn(std::string_view annot) {
    const auto s = ap::build(dict_of(annot));
    return s ? content_of(*s) : "<none>";
}

TEST(NumberFormat, Table) {
    // `n` writes at most three decimals, drops trailing zeros, never uses an exponent and never
    // writes a negative zero. 0.0625 and 0.1875 are exact in binary and lie halfway between two
    // results, so they show that ties go to the even digit: 0.062 and 0.188. 0.0005 isn't such a
    // tie, as its double is slightly larger, so it becomes 0.001. NaN and infinity become 0,
    // because a content stream has no way to write them.
    const std::pair<double, const char*> rows[] = {
        {12, "12"},
        {0.5, "0.5"},
        {1.23456, "1.235"},
        {-2.25, "-2.25"},
        {0.0004, "0"},
        {0.0625, "0.062"},
        {0.1875, "0.188"},
        {100, "100"},
        {-0.0003, "0"},
        {-0.0, "0"},
        {2.0004, "2"},
        {2.0006, "2.001"},
        {-1.5, "-1.5"},
        {-0.0004999, "0"},
        {-0.0005, "-0.001"},
        {0.0005, "0.001"},
        {1e20, "100000000000000000000"},
        {-1e7, "-10000000"},
        {std::numeric_limits<double>::quiet_NaN(), "0"},
        {std::numeric_limits<double>::infinity(), "0"},
    };
    for (const auto& [x, text] : rows)
        EXPECT_EQ(n(x), text) << x;
    // The largest double is about 1.8e308, which has 309 digits when written out in full.
    EXPECT_EQ(n(std::numeric_limits<double>::max()).size(), 309u);
}

TEST(Colors, ReadingAndOperators) {
    using K = ColorEntry::Kind;
    // One number is a grey, three are RGB and four are CMYK turned into RGB. For [0.5 0 1 0.5]
    // that is (1 - 0.5) * 0.5 = 0.25, then 1 * 0.5 = 0.5, then 0. A missing or empty array means
    // no colour, while a wrong count, a wrong element type or a reference is invalid. `Build`
    // shows why the two are kept apart: an invalid /C stops the drawing and an empty one doesn't.
    const std::pair<const char*, ColorEntry> rows[] = {
        {"<< >>", {K::None, {}}},
        {"<< /C [] >>", {K::None, {}}},
        {"<< /C [0.5] >>", {K::Rgb, {0.5, 0.5, 0.5}}},
        {"<< /C [1 0 0.25] >>", {K::Rgb, {1, 0, 0.25}}},
        {"<< /C [0 0 0 1] >>", {K::Rgb, {0, 0, 0}}},
        {"<< /C [0.5 0 1 0.5] >>", {K::Rgb, {0.25, 0.5, 0}}},
        {"<< /C [2 -1 0] >>", {K::Rgb, {2, -1, 0}}}, // not clamped
        {"<< /C [1 0] >>", {K::Invalid, {}}},
        {"<< /C [1 0 0 0 0] >>", {K::Invalid, {}}},
        {"<< /C [1 /Red 0] >>", {K::Invalid, {}}},
        {"<< /C 1 >>", {K::Invalid, {}}},
        {"<< /C 4 0 R >>", {K::Invalid, {}}},
    };
    for (const auto& [dict, expected] : rows)
        EXPECT_EQ(ap::color(dict_of(dict), "C"), expected) << dict;
    // The operators write their numbers with three decimals, so 0.0001 becomes 0.
    EXPECT_EQ(ap::rg({1, 0.5, 0.0001}), "1 0.5 0 rg\n");
    EXPECT_EQ(ap::rg_stroke({0, 0.47, 0.84}), "0 0.47 0.84 RG\n");
    EXPECT_EQ(ap::nums(dict_of("<< /R [1 2.5] >>"), "R"), (std::vector<double>{1, 2.5}));
    EXPECT_EQ(ap::nums(dict_of("<< /R [] >>"), "R"), std::vector<double>{});
    // One element that isn't a number voids the whole array. An empty array is still a valid list
    // of no numbers.
    EXPECT_EQ(ap::nums(dict_of("<< /R [1 (2)] >>"), "R"), std::nullopt);
    EXPECT_EQ(ap::nums(dict_of("<< /R 1 >>"), "R"), std::nullopt);
}

TEST(BorderStyle, DashAndWidth) {
    struct Row {
        const char* dict;
        const char* dash;
        double width;
    };
    // Once /BS is a direct dictionary it decides alone: with no usable /W the width is 1, even if
    // /Border says 5. Dashes from /BS need the style /D as well as a usable array, and a missing
    // array means [3]. An array that is empty, all zeros, or has a negative entry gives a solid
    // line. In /Border the dash array is the fourth element.
    const Row rows[] = {
        {"<< >>", "", 1},
        {"<< /BS << /W 0 >> >>", "", 0},
        {"<< /BS << /W -2 >> >>", "", 1},
        {"<< /BS << /W 2.5 >> >>", "", 2.5},
        {"<< /BS << /W (3) >> >>", "", 1},
        {"<< /BS << >> /Border [0 0 5] >>", "", 1}, // /Border is not read beside /BS
        {"<< /Border [0 0 5] >>", "", 5},
        {"<< /Border [0 0] >>", "", 1},
        {"<< /BS 4 0 R /Border [0 0 5] >>", "", 5}, // a referenced /BS is ignored
        {"<< /BS << /S /D >> >>", "[3] 0 d\n", 1},
        {"<< /BS << /S /D /D [0 0] >> >>", "", 1},
        {"<< /BS << /S /S /D [4 2] >> >>", "", 1},
        {"<< /BS << /D [4 2] >> >>", "", 1},
        {"<< /BS << /S /D /D 3 >> >>", "", 1},
        {"<< /BS << /S /D /D [4 -2] >> >>", "", 1},
        {"<< /BS << /S /D /D [] >> >>", "", 1},
        {"<< /BS << /S /D /D [4 0.125] /W 2 >> >>", "[4 0.125] 0 d\n", 2},
        {"<< /Border [0 0 1 [5 2.5]] >>", "[5 2.5] 0 d\n", 1},
        {"<< /Border [0 0 1 5] >>", "", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dict);
        const Dict d = dict_of(row.dict);
        EXPECT_EQ(ap::dash(d), row.dash);
        EXPECT_EQ(ap::border_width(d), row.width);
    }
    // A dash array may have up to 64 entries. One with 65 is dropped as a whole, not cut short.
    std::string many = "<< /Border [0 0 1 [";
    for (int i = 0; i < 65; ++i)
        many += "1 ";
    EXPECT_EQ(ap::dash(dict_of(many + "]] >>")), "");
    std::string most = "<< /Border [0 0 1 [";
    for (int i = 0; i < 64; ++i)
        most += "1 ";
    EXPECT_THAT(ap::dash(dict_of(most + "]] >>")), StartsWith("[1 1 1"));
}

TEST(Resources, ExtGStateHelveticaAndForm) {
    // Full opacity, or more, needs no graphics state unless the drawing multiplies.
    EXPECT_FALSE(ap::ext_gstate(false, 1).has_value());
    EXPECT_FALSE(ap::ext_gstate(false, 1.5).has_value());
    // NaN compares false with every number, so it doesn't count as fully opaque and a state is
    // still made.
    EXPECT_TRUE(ap::ext_gstate(false, std::numeric_limits<double>::quiet_NaN()).has_value());
    const auto gs = ap::ext_gstate(true, 1);
    ASSERT_TRUE(gs.has_value());
    EXPECT_EQ(*gs, dict_of("<< /GS0 << /Type /ExtGState /BM /Multiply /CA 1.0 /ca 1.0 >> >>"));
    EXPECT_EQ(*ap::ext_gstate(false, 0.4),
              dict_of("<< /GS0 << /Type /ExtGState /CA 0.4 /ca 0.4 >> >>"));
    EXPECT_EQ(ap::helvetica_resource(),
              Object(dict_of("<< /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                             "/Encoding /WinAnsiEncoding >> >>")));

    const auto form = ap::form({0, 1, 2, 3}, "0 0 m\n", dict_of("<< /X 1 >>"));
    // The order of the keys is part of what is expected, not just their presence.
    std::vector<std::string> keys;
    for (const auto& [k, v] : form.dict)
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"Type", "Subtype", "FormType", "BBox", "Resources",
                                              "Filter"}));
    EXPECT_EQ(*form.dict.get("BBox"),
              Object(quorvant_cos::Array{Object::real(0), Object::real(1), Object::real(2),
                                         Object::real(3)}));
    // The stream is stored compressed, so the comparison below works on the decoded content.
    EXPECT_EQ(form.dict.name("Filter"), "FlateDecode");
    EXPECT_EQ(content_of(form), "0 0 m\n");
}

TEST(DefaultAppearance, Parsing) {
    struct Row {
        const char* dict;
        Rgb color;
        double size;
    };
    // The last colour operator wins, so 0.5 g followed by 1 0 0 rg is red. Components are limited
    // to the range 0 to 1, unlike those of /C: 2 -1 0.5 becomes 1 0 0.5. Sizes above 400 become
    // 400, and a size that is zero, negative or unreadable becomes 12. An rg with two numbers is
    // ignored and leaves black.
    const Row rows[] = {
        {"<< /DA (0 0 1 rg /Helv 14 Tf) >>", {0, 0, 1}, 14},
        {"<< >>", {0, 0, 0}, 12},
        {"<< /DA () >>", {0, 0, 0}, 12},
        {"<< /DA (1 0 rg /Helv 0 Tf) >>", {0, 0, 0}, 12},
        {"<< /DA (0.5 g /Helv 9 Tf 1 0 0 rg) >>", {1, 0, 0}, 9},
        {"<< /DA (/Helv 900 Tf 2 -1 0.5 rg) >>", {1, 0, 0.5}, 400},
        {"<< /DA (/Helv -3 Tf .5 g) >>", {0.5, 0.5, 0.5}, 12},
        {"<< /DA (/Helv x Tf nan g) >>", {0, 0, 0}, 12},
        {"<< /DA (+1 0 0 rg\t/Helv\n10 Tf) >>", {1, 0, 0}, 10},
        {"<< /DA (0 0 1 k /Helv 10 Tf) >>", {0, 0, 0}, 10}, // no other colour operator
        {"<< /DA /Helv >>", {0, 0, 0}, 12},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dict);
        EXPECT_EQ(ap::parse_da(dict_of(row.dict)), (ap::DefaultAppearance{row.color, row.size}));
    }
}

TEST(UndrawableText, WhichTextEachKindDraws) {
    using U = ap::Undrawable;
    // FEFF marks the text as UTF-16, and U+0378 is an unassigned character. The result names the
    // text and the character that can't be drawn. DB40 DC01 is a surrogate pair: 0x340 * 0x400 +
    // 0x10000 + 1 = 0xE0001, so pairs have to be joined before the test. A stamp's line counts
    // only if /QVStamp is true, and a square's /Contents doesn't count, since it isn't part of the
    // drawing.
    const std::pair<const char*, std::optional<U>> rows[] = {
        // A text box draws what WinAnsi lacks with a covering face: only a character no face
        // has counts, here an unassigned one.
        {"<< /Subtype /FreeText /Contents <FEFF00410394> >>", std::nullopt},
        {"<< /Subtype /FreeText /Contents <FEFF004103940378> >>", U{"the comment's text", 0x0378}},
        {"<< /Subtype /FreeText /Contents (tab\there\nand line) >>", std::nullopt},
        {"<< /Subtype /FreeText /Contents (caf\\351) >>", std::nullopt},
        // So do measurement labels and "By" lines.
        {"<< /Subtype /Line /QVMeasureValue <FEFF0033043C> >>", std::nullopt},
        {"<< /Subtype /Line /QVMeasureValue <FEFF00330378> >>", U{"the measurement label", 0x0378}},
        {"<< /Subtype /PolyLine /QVMeasureValue <FEFF0033DB40DC01> >>",
         U{"the measurement label", 0xE0001}},
        {"<< /Subtype /Stamp /QVStamp true /QVByLine <FEFF4E2D> >>", std::nullopt},
        {"<< /Subtype /Stamp /QVStamp true /QVByLine <FEFF4E2D0378> >>",
         U{"the stamp's \"By\" line", 0x0378}},
        {"<< /Subtype /Stamp /QVStamp false /QVByLine <FEFF4E2D> >>", std::nullopt},
        {"<< /Subtype /Stamp /QVByLine <FEFF4E2D> >>", std::nullopt},
        {"<< /Subtype /Redact /OverlayText <FEFF041C> >>", std::nullopt},
        {"<< /Subtype /Redact /OverlayText <FEFF041C0378> >>",
         U{"the redaction's overlay text", 0x0378}},
        {"<< /Subtype /Redact /OverlayText /Name >>", std::nullopt},
        {"<< /Subtype /Square /Contents <FEFF0394> >>", std::nullopt},
    };
    for (const auto& [dict, expected] : rows) {
        SCOPED_TRACE(dict);
        EXPECT_EQ(ap::undrawable_text(dict_of(dict)), expected);
    }
}

TEST(Ellipse, InscribedCounterClockwise) {
    // The arguments are two opposite corners. The path starts at the middle of the right side, and
    // the control points lie 0.5523 of a radius away from the ends of each arc: 10 + 5.523 =
    // 15.523 across and 5 + 2.761 = 7.761 up.
    EXPECT_EQ(ap::symbols::ellipse(0, 0, 20, 10), "20 5 m\n"
                                                  "20 7.761 15.523 10 10 10 c\n"
                                                  "4.477 10 0 7.761 0 5 c\n"
                                                  "0 2.239 4.477 0 10 0 c\n"
                                                  "15.523 0 20 2.239 20 5 c\n"
                                                  "h\n");
}

TEST(Build, SharedFacts) {
    struct Row {
        const char* annot;
        const char* content; // "<none>" when not drawn
    };
    // An annotation is left undrawn if its colour is invalid, its rectangle is incomplete or a
    // reference, its subtype isn't a name, or it asks for a cloudy border or a measured line. In
    // the opacity rows the border width of 0 ends the path with n, which paints nothing, so the
    // rows differ only in the graphics state.
    const Row rows[] = {
        // Nothing to draw.
        {"<< /Subtype /Square /Rect [0 0 10 10] /C [1 0] >>", "<none>"},
        {"<< /Subtype /Square /Rect [0 0 10 10] /C 4 0 R >>", "<none>"},
        {"<< /Subtype /Square /Rect [0 0 10] >>", "<none>"},
        {"<< /Subtype /Square /Rect 4 0 R >>", "<none>"},
        {"<< /Subtype (Square) /Rect [0 0 10 10] >>", "<none>"},
        {"<< /Subtype /Link /Rect [0 0 10 10] >>", "<none>"},
        {"<< /Subtype /Widget /Rect [0 0 10 10] >>", "<none>"},
        {"<< /Subtype /Square /Rect [0 0 10 10] /BE << /S /C >> >>", "<none>"},
        {"<< /Subtype /Line /Rect [0 0 10 10] /Measure << >> >>", "<none>"},
        // Opacity: an ExtGState only below 1.
        {"<< /Subtype /Square /Rect [0 0 10 10] /C [0] /CA 1.5 /BS << /W 0 >> >>",
         "0 0 0 RG\n0 w\n0 0 10 10 re\nn\n"},
        {"<< /Subtype /Square /Rect [0 0 10 10] /C [0] /CA 0.4 /BS << /W 0 >> >>",
         "/GS0 gs\n0 0 0 RG\n0 w\n0 0 10 10 re\nn\n"},
        // A /BE that asks for no cloud is ignored.
        {"<< /Subtype /Square /Rect [0 0 10 10] /BE << /S /S >> >>", ""},
        {"<< /Subtype /Square /Rect [0 0 10 10] /C [] >>", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.annot);
        EXPECT_EQ(drawn(row.annot), row.content);
    }

    // The rectangle's corners are given in reverse, and the box must come out with the smaller
    // values first.
    const auto turned = ap::build(dict_of("<< /Subtype /Square /Rect [100 200 50 150] >>"));
    ASSERT_TRUE(turned.has_value());
    EXPECT_EQ(*turned->dict.get("BBox"),
              Object(quorvant_cos::Array{Object::real(50), Object::real(150), Object::real(100),
                                         Object::real(200)}));
    // The content only names GS0. Without this entry in the resources the opacity would have no
    // effect.
    const auto faint =
        ap::build(dict_of("<< /Subtype /Square /Rect [0 0 10 10] /C [0] /CA 0.4 >>"));
    EXPECT_EQ(*faint->dict.get("Resources"),
              Object(dict_of("<< /ExtGState << /GS0 << /Type /ExtGState /CA 0.4 /ca 0.4 >> >> "
                             ">>")));
}

TEST(Build, AHighlightAlwaysMultiplies) {
    // Full opacity alone would need no graphics state, but the blend mode does. The quad lists its
    // corners as top left, top right, bottom left, bottom right, and the outline visits the last
    // two in swapped order. Following the stored order would make the path cross itself.
    const auto s = ap::build(dict_of("<< /Subtype /Highlight /Rect [0 0 10 10] /C [1 1 0] "
                                     "/QuadPoints [0 10 10 10 0 0 10 0] >>"));
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(*s->dict.get("Resources"),
              Object(dict_of("<< /ExtGState << /GS0 << /Type /ExtGState /BM /Multiply /CA 1.0 "
                             "/ca 1.0 >> >> >>")));
    EXPECT_EQ(content_of(*s), "/GS0 gs\n1 1 0 rg\n0 10 m 10 10 l 10 0 l 0 0 l h f\n");
}

TEST(Markup, Drawings) {
    // One quad, 100 wide and 10 high, so the expected numbers can be read as tenths of its height.
    const std::string quad = " /QuadPoints [0 10 100 10 0 0 100 0] ";
    struct Row {
        std::string annot;
        const char* content;
    };
    // The number of coordinates must be a multiple of 8: the first row has 12 and isn't drawn.
    // Lines are 0.07 of the quad's height thick, kept between 0.5 and 3: height 10 gives 0.7,
    // height 100 gives 3 instead of 7, and height 2 gives 0.5 instead of 0.14. An underline sits
    // at 0.08 of the height and a strike-out at 0.42, so 0.8 and 4.2 for a height of 10.
    const Row rows[] = {
        {"<< /Subtype /Highlight /Rect [0 0 1 1] /C [1 1 0] /QuadPoints [0 1 2 3 4 5 6 7 8 9 1 2] "
         ">>",
         "<none>"},
        {"<< /Subtype /Highlight /Rect [0 0 1 1] /C [1 1 0] /QuadPoints [] >>", "<none>"},
        {"<< /Subtype /Highlight /Rect [0 0 1 1] /C [1 1 0] >>", "<none>"},
        {"<< /Subtype /Highlight /Rect [0 0 1 1]" + quad + ">>", "<none>"},
        {"<< /Subtype /Highlight /Rect [0 0 1 1] /C [1 1 0] /QuadPoints [0 10 10 10 0 0 10 0 "
         "0 30 10 30 0 20 10 20] >>",
         "/GS0 gs\n1 1 0 rg\n0 10 m 10 10 l 10 0 l 0 0 l h f\n"
         "1 1 0 rg\n0 30 m 10 30 l 10 20 l 0 20 l h f\n"},
        {"<< /Subtype /Underline /Rect [0 0 1 1] /C [0 0 1]" + quad + ">>",
         "0 0 1 RG\n0.7 w\n0 0.8 m 100 0.8 l S\n"},
        {"<< /Subtype /StrikeOut /Rect [0 0 1 1] /C [0 0 1]" + quad + ">>",
         "0 0 1 RG\n0.7 w\n0 4.2 m 100 4.2 l S\n"},
        {"<< /Subtype /Underline /Rect [0 0 1 1] /C [0] /QuadPoints [0 100 9 100 0 0 9 0] >>",
         "0 0 0 RG\n3 w\n0 8 m 9 8 l S\n"},
        {"<< /Subtype /Underline /Rect [0 0 1 1] /C [0] /QuadPoints [0 2 9 2 0 0 9 0] >>",
         "0 0 0 RG\n0.5 w\n0 0.16 m 9 0.16 l S\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.annot);
        EXPECT_EQ(drawn(row.annot), row.content);
    }
}

// The zigzag's points as (x, y) pairs, read back from the content.
std::vector<std::pair<double, double>> zigzag(const std::string& content) {
    std::vector<std::pair<double, double>> out;
    // The bytes are viewed, not copied, so `content` has to stay alive while they are parsed.
    auto ops = quorvant_content::parse_pieces(
        std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()),
        std::span<const std::size_t>{});
    for (const auto& op : ops.ops) {
        // Only moves and lines carry a point here, so one quad gives one point more than it has
        // segments.
        if (op.name != "m" && op.name != "l") continue;
        out.emplace_back(*op.operands[0].as_f64(), *op.operands[1].as_f64());
    }
    return out;
}

TEST(Markup, Squiggly) {
    const std::string content = drawn("<< /Subtype /Squiggly /Rect [0 0 1 1] /C [1 0 0] "
                                      "/QuadPoints [0 10 100 10 0 0 100 0] >>");
    // Each step goes 2.5 to the right and switches between 1.5 and 0. A width of 100 makes 40
    // steps, an even number, so the last point is back at 1.5.
    EXPECT_THAT(content, StartsWith("1 0 0 RG\n0.5 w 1 j\n0 1.5 m\n2.5 0 l\n5 1.5 l\n"));
    const auto points = zigzag(content);
    ASSERT_EQ(points.size(), 41u); // the start and 40 segments
    EXPECT_EQ(points.back(), (std::pair<double, double>{100, 1.5}));
    EXPECT_THAT(content, testing::EndsWith("S\n"));

    // P3 = P4: one segment; no height: the page's up direction, amplitude 0.75 and period 1.5.
    EXPECT_EQ(zigzag(drawn("<< /Subtype /Squiggly /Rect [0 0 1 1] /C [1 0 0] "
                           "/QuadPoints [5 10 5 10 5 0 5 0] >>"))
                  .size(),
              2u);
    // With no height there is no up direction to take from the quad. The width of 3 is covered in
    // two steps of 1.5.
    const auto flat = zigzag(drawn("<< /Subtype /Squiggly /Rect [0 0 1 1] /C [1 0 0] "
                                   "/QuadPoints [0 0 3 0 0 0 3 0] >>"));
    EXPECT_EQ(flat, (std::vector<std::pair<double, double>>{{0, 1.5}, {1.5, 0}, {3, 1.5}}));
    // A huge quad is bounded.
    EXPECT_EQ(zigzag(drawn("<< /Subtype /Squiggly /Rect [0 0 1 1] /C [1 0 0] "
                           "/QuadPoints [0 10 1e9 10 0 0 1e9 0] >>"))
                  .size(),
              10'001u);
}

// A hundred and one quads, each long enough for the most segments one quad draws: the content
// would pass a million segments, so the annotation is not drawn at all; a hundred still are.
TEST(Markup, ASquigglyOfTooManySegmentsIsNotDrawn) {
    // Each of these quads reaches the limit of 10,000 segments, so 101 of them make 1,010,000,
    // while 100 make exactly a million, which is still allowed.
    auto squiggly = [](int quads) {
        std::string annot = "<< /Subtype /Squiggly /Rect [0 0 1 1] /C [1 0 0] /QuadPoints [";
        for (int i = 0; i < quads; ++i)
            annot += "0 10 1e9 10 0 0 1e9 0 ";
        return annot + "] >>";
    };
    EXPECT_EQ(drawn(squiggly(101)), "<none>");
    // These are points, not segments: each quad adds its own starting move, which makes 10,001 per
    // quad.
    EXPECT_EQ(zigzag(drawn(squiggly(100))).size(), 100u * 10'001u);
}

TEST(Box, Drawings) {
    struct Row {
        const char* annot;
        const char* content;
    };
    // The rectangle is drawn half a line width inside /Rect, so that the stroke doesn't reach
    // beyond it: width 4 turns 20 by 10 into 16 by 6 at (2, 2). The default width of 1 insets a
    // shape that is only filled as well. The last operator follows from what there is to paint: S
    // for a stroke, f for a fill, B for both and n for neither. An unusable /IC means no fill,
    // unlike an invalid /C, which stops the drawing.
    const Row rows[] = {
        {"<< /Subtype /Square /Rect [0 0 20 10] /C [1 0 0] /BS << /W 4 /S /D /D [2] >> >>",
         "1 0 0 RG\n4 w\n[2] 0 d\n2 2 16 6 re\nS\n"},
        {"<< /Subtype /Square /Rect [0 0 20 10] /IC [0 1 0] >>", "0 1 0 rg\n0.5 0.5 19 9 re\nf\n"},
        {"<< /Subtype /Square /Rect [0 0 20 10] /C [1 0 0] /IC [0 1 0] >>",
         "0 1 0 rg\n1 0 0 RG\n1 w\n0.5 0.5 19 9 re\nB\n"},
        {"<< /Subtype /Square /Rect [0 0 20 10] /C [1 0 0] /BS << /W 0 >> >>",
         "1 0 0 RG\n0 w\n0 0 20 10 re\nn\n"},
        {"<< /Subtype /Square /Rect [0 0 20 10] /C [1 0 0] /IC [0 1 0] /BS << /W 0 >> >>",
         "0 1 0 rg\n1 0 0 RG\n0 w\n0 0 20 10 re\nf\n"},
        {"<< /Subtype /Square /Rect [0 0 20 10] /IC [0 1] >>", ""},
        {"<< /Subtype /Square /Rect [0 0 20 10] >>", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.annot);
        EXPECT_EQ(drawn(row.annot), row.content);
    }
    // The circle has the same inset of half a width, so 22 by 12 runs from 0.5 to 21.5 and 11.5.
    // The outline comes from the helper whose numbers the ellipse test checks.
    EXPECT_EQ(drawn("<< /Subtype /Circle /Rect [0 0 22 12] /C [0 0 1] >>"),
              "0 0 1 RG\n1 w\n" + ap::symbols::ellipse(0.5, 0.5, 21.5, 11.5) + "S\n");
}

TEST(Caret, Drawings) {
    struct Row {
        const char* annot;
        const char* content;
    };
    // /RD takes room off the left, top, right and bottom: [2 1 4 3] leaves x from 2 to 16 and y
    // from 3 to 9. A negative entry, or one wider than the rectangle, makes it ignored. The
    // paragraph sign is 0.537 * 6 = 3.222 wide and stands 0.6 from the caret, so without spare
    // room the caret ends at 20 - 3.222 - 0.6 = 16.178. The sign is the single WinAnsi byte B6,
    // not UTF-8.
    const Row rows[] = {
        {"<< /Subtype /Caret /Rect [0 0 20 10] /Sy /None >>",
         "0 0.47 0.84 rg\n0 0 m 8 2 10 7.5 10 10 c 10 7.5 12 2 20 0 c h f\n"},
        {"<< /Subtype /Caret /Rect [0 0 20 10] /C [1 0 0] /RD [0 0 -1 0] >>",
         "1 0 0 rg\n0 0 m 8 2 10 7.5 10 10 c 10 7.5 12 2 20 0 c h f\n"},
        {"<< /Subtype /Caret /Rect [0 0 20 10] /C [1 0 0] /RD [0 0 30 0] >>",
         "1 0 0 rg\n0 0 m 8 2 10 7.5 10 10 c 10 7.5 12 2 20 0 c h f\n"},
        {"<< /Subtype /Caret /Rect [0 0 20 10] /C [1 0 0] /RD [2 1 4 3] >>",
         "1 0 0 rg\n2 3 m 7.6 4.2 9 7.5 9 9 c 9 7.5 10.4 4.2 16 3 c h f\n"},
        {"<< /Subtype /Caret /Rect [0 0 20 10] /Sy /P >>",
         "0 0.47 0.84 rg\n0 0 m 6.471 2 8.089 7.5 8.089 10 c 8.089 7.5 9.707 2 16.178 0 c h f\n"
         "BT /Helv 6 Tf 16.778 1.08 Td (\xB6) Tj ET\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.annot);
        EXPECT_EQ(drawn(row.annot), row.content);
    }
    const auto plain = ap::build(dict_of("<< /Subtype /Caret /Rect [0 0 20 10] /Sy /None >>"));
    // The font is listed only when a sign is drawn with it.
    EXPECT_EQ(plain->dict.get("Resources")->as_dict()->get("Font"), nullptr);
    const auto sign = ap::build(dict_of("<< /Subtype /Caret /Rect [0 0 20 10] /Sy /P >>"));
    EXPECT_EQ(*sign->dict.get("Resources")->as_dict()->get("Font"), ap::helvetica_resource());
    // Room beside the inner rectangle keeps the caret whole and the sign at full size.
    EXPECT_EQ(drawn("<< /Subtype /Caret /Rect [0 0 20 10] /RD [0 0 5 0] /Sy /P >>"),
              "0 0.47 0.84 rg\n0 0 m 6 2 7.5 7.5 7.5 10 c 7.5 7.5 9 2 15 0 c h f\n"
              "BT /Helv 6 Tf 15.6 1.08 Td (\xB6) Tj ET\n");
}

TEST(Redaction, Outlines) {
    // Only the outline is drawn, in a default red when /C is missing. The overlay text and the
    // fill colour are given here to show that neither gets into this drawing.
    EXPECT_EQ(drawn("<< /Subtype /Redact /Rect [0 0 1 1] /QuadPoints [0 10 10 10 0 0 10 0] "
                    "/OverlayText (x) /IC [0 0 0] >>"),
              "0.89 0.13 0.13 RG\n1 w\n0 10 m 10 10 l 10 0 l 0 0 l h S\n");
    EXPECT_EQ(drawn("<< /Subtype /Redact /Rect [0 0 1 1] /C [0 0 0] "
                    "/QuadPoints [0 10 10 10 0 0 10 0] /CA 0.5 >>"),
              "/GS0 gs\n0 0 0 RG\n1 w\n0 10 m 10 10 l 10 0 l 0 0 l h S\n");
    // A valid rectangle doesn't stand in for missing quads.
    EXPECT_EQ(drawn("<< /Subtype /Redact /Rect [0 0 10 10] >>"), "<none>");
}

TEST(MeasurementLabel, CentredBelowTheTop) {
    const Dict line = dict_of("<< /Subtype /Line /QVMeasureValue (12 mm) >>");
    // The context is filled by hand to call the label code without the rest of the drawing. It
    // holds a pointer to the dictionary, so `line` has to outlive its use.
    ap::DrawContext ctx;
    ctx.dict = &line;
    ctx.subtype = "Line";
    ctx.rect = {0, 0, 100, 40};
    ap::AppearanceDrawing drawing;
    ap::detail::measurement_label(ctx, drawing);
    // The Helvetica widths, in thousandths, of the two digits, the space and the two letters m. At
    // 10 points they make 30.56, so the text starts at (100 - 30.56) / 2 = 34.72. The baseline of
    // 28 lies 12 below the top of the rectangle.
    const double w = 10 * (556 + 556 + 278 + 833 + 833) / 1000.0;
    EXPECT_EQ(drawing.content,
              "0 0.47 0.84 rg\nBT /Helv 10 Tf " + n((100 - w) / 2) + " 28 Td (12 mm) Tj ET\n");
    EXPECT_EQ(*drawing.resources.get("Font"), ap::helvetica_resource());

    // The annotation's colour; no label past 256 characters or on other kinds.
    ctx.color = Rgb{1, 0, 0};
    // Emptied before the next call, so the check sees only what that call wrote.
    drawing = {};
    ap::detail::measurement_label(ctx, drawing);
    EXPECT_THAT(drawing.content, StartsWith("1 0 0 rg\nBT"));
    // 257 characters is the first length without a label, and 256 below is the last one that still
    // gets it.
    const Dict longer =
        dict_of("<< /QVMeasureValue (" + std::string(257, 'x') + ") /Subtype /Line >>");
    ctx.dict = &longer;
    drawing = {};
    ap::detail::measurement_label(ctx, drawing);
    EXPECT_EQ(drawing.content, "");
    const Dict exact =
        dict_of("<< /QVMeasureValue (" + std::string(256, 'x') + ") /Subtype /Line >>");
    ctx.dict = &exact;
    ap::detail::measurement_label(ctx, drawing);
    EXPECT_THAT(drawing.content, HasSubstr("Tj ET"));
    // The dictionary still says Line, so this shows that the kind is taken from the context and
    // not read from the dictionary again.
    ctx.subtype = "Square";
    drawing = {};
    ap::detail::measurement_label(ctx, drawing);
    EXPECT_EQ(drawing.content, "");
}

} // namespace

}  // namespace appearance_test
