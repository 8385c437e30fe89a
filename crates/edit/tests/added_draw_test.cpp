// The exact operators of added items: standard-font text, image placement, and shaped text
// drawn with Type 3 fonts made of glyph outlines.

#include "quorvant_edit/added/draw.hpp"

#include "support.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace added_draw_test {

namespace {

using namespace edit_test;
namespace added = quorvant_edit::added;
namespace draw = quorvant_edit::added::draw;
namespace layout = quorvant_edit::added::layout;
using quorvant_fonts::shaping::ShapedCluster;
using quorvant_fonts::shaping::ShapedScript;

// The text "x" is a filler: most tests hand their lines to the drawing call as an argument. Fields
// not set here keep the defaults of TextBox, and expected strings depend on those, for example the
// black fill "0 0 0 rg" and the absence of a Tc operator.
draw::TextBox box(double x0, double y0, double x1, double y1, double size = 10) {
    draw::TextBox b;
    b.text = "x";
    b.rect = {x0, y0, x1, y1};
    b.size = size;
    return b;
}

// The operands of every text matrix after its "1 0 0 1": "x y".
std::vector<std::string> tm_operands(const std::string& ops) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while ((at = ops.find("1 0 0 1 ", at)) != std::string::npos) {
        // The 8 added below is the length of "1 0 0 1 ". The search resumes at the " Tm" just
        // found, so each matrix is collected once and in drawing order.
        const std::size_t end = ops.find(" Tm", at);
        out.push_back(ops.substr(at + 8, end - at - 8));
        at = end;
    }
    return out;
}

// The first baseline lies 0.95 of the size below the top edge, 700 - 9.5 = 690.5, and each further
// line is 1.2 of the size lower, 690.5 - 12 = 678.5. Colour components are limited to 0..1 when
// written, so 1.5 becomes 1 and -0.2 becomes 0, and parentheses in the text are escaped.
TEST(StandardText, ExactOperators) {
    draw::TextBox b = box(100, 650, 300, 700);
    b.colour = {1.5, -0.2, 0.5};
    const std::vector<std::string> lines{"Hello (world)", "two"};
    EXPECT_EQ(draw::standard_text("QVFHelvetica", b, lines),
              "BT /QVFHelvetica 10 Tf 1 0 0.5 rg\n"
              "1 0 0 1 100 690.5 Tm 0 Tw (Hello \\(world\\)) Tj\n"
              "1 0 0 1 100 678.5 Tm 0 Tw (two) Tj\n"
              "ET\n");
    // Character spacing adds one Tc line between the colour and the first text matrix. With the
    // default spacing, as in the string above, that line is absent.
    b.char_spacing = 1.5;
    EXPECT_NE(draw::standard_text("QVFHelvetica", b, lines).find("rg\n1.5 Tc\n1 0 0 1 "),
              std::string::npos);
}

TEST(StandardText, AlignmentAndWordSpacing) {
    // "ab" in Helvetica 10: a 556 + b 556 = 11.12 points; "a b" adds a 278 space.
    struct Row {
        const char* name;
        // 1 centres, 2 sets flush right and 3 justifies.
        std::uint8_t align;
        double x0, x1;
        std::vector<std::string> lines;
        std::vector<std::string> tm;  // x y of every line
        std::vector<std::string> tws; // Tw of every line
    };
    // Flush right starts at 200 - 11.12 = 188.88, and centred at 100 + (100 - 11.12) / 2 = 144.44.
    // In the 5 point box the same sum gives 100 + (5 - 11.12) / 2 = 96.94, left of the box.
    // Justified "a b" is 13.9 points wide, so its one space takes 100 - 13.9 = 86.1 as Tw.
    const std::vector<Row> rows{
        {"right", 2, 100, 200, {"ab"}, {"188.88 690.5"}, {"0"}},
        {"centre", 1, 100, 200, {"ab"}, {"144.44 690.5"}, {"0"}},
        // A box narrower than the text: the free space is negative and not limited.
        {"centre too wide", 1, 100, 105, {"ab"}, {"96.94 690.5"}, {"0"}},
        {"swapped x", 2, 200, 100, {"ab"}, {"188.88 690.5"}, {"0"}},
        // Justified: spread over the spaces but on the last line; no spaces, or a line wider
        // than the box, gives 0.
        {"justified",
         3,
         100,
         200,
         {"a b", "ab", "a b"},
         {"100 690.5", "100 678.5", "100 666.5"},
         {"86.1", "0", "0"}},
        {"justified too wide", 3, 100, 105, {"a b", "a"}, {"100 690.5", "100 678.5"}, {"0", "0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        draw::TextBox b = box(row.x0, 600, row.x1, 700);
        b.align = row.align;
        const std::string ops = draw::standard_text("F", b, row.lines);
        EXPECT_EQ(tm_operands(ops), row.tm);
        std::vector<std::string> tws;
        // Tw stands right after each Tm, so its operand is the text between " Tm " and " Tw".
        // Stepping on by 4, the length of " Tm ", keeps the same match from being found again.
        for (std::size_t at = 0; (at = ops.find(" Tm ", at)) != std::string::npos; at += 4)
            tws.push_back(ops.substr(at + 4, ops.find(" Tw", at) - at - 4));
        EXPECT_EQ(tws, row.tws);
    }
}

TEST(StandardText, FontNames) {
    draw::TextBox b = box(0, 0, 10, 10);
    EXPECT_EQ(draw::standard_font_name(b), "QVFHelvetica");
    // The two families name their styles differently: the slanted Helvetica is "Oblique" and the
    // slanted Times is "Italic". Without either style Times still needs the ending "Roman", while
    // Helvetica has none.
    b.bold = b.italic = true;
    EXPECT_EQ(draw::standard_font_name(b), "QVFHelveticaBoldOblique");
    b.family = added::Family::Times;
    EXPECT_EQ(draw::standard_font_name(b), "QVFTimesBoldItalic");
    b.bold = b.italic = false;
    EXPECT_EQ(draw::standard_font_name(b), "QVFTimesRoman");
}

TEST(ImagePlacement, Crops) {
    const double nan = std::nan("");
    struct Row {
        std::array<double, 4> given, drawn;
    };
    const std::vector<Row> rows{
        {{0.6, 0, 0.6, 0}, {0.475, 0, 0.475, 0}},     {{-0.1, 0, 0.2, 0}, {0, 0, 0.2, 0}},
        {{0, 0.5, 0, 0.5}, {0, 0.475, 0, 0.475}},     {{nan, INFINITY, 0.1, 0.2}, {0, 0, 0.1, 0.2}},
        {{0.475, 0, 0.475, 0}, {0.475, 0, 0.475, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(fmt::format("{}", fmt::join(row.given, " ")));
        const auto c = draw::effective_crop(row.given);
        // The limited values come from floating-point arithmetic, so they are compared with a
        // tolerance and not exactly.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(c[i], row.drawn[i], 1e-12) << i;
    }
}

// A PDF image fills the unit square, and "a b c d e f cm" sends its corner (0, 0) to (e, f) and
// (1, 0) to (a + e, b + f). The clip path before it is the normalised rectangle, which is the same
// for every turn, flip and crop and hides what a crop pushes outside.
TEST(ImagePlacement, Matrices) {
    struct Row {
        const char* name;
        added::types::Rect rect;
        std::array<double, 4> crop;
        // Quarter turns run counterclockwise: with one turn the lower left corner of the image
        // lands at (300, 200), the lower right corner of the box, and its bottom edge runs up the
        // right side.
        std::uint8_t turns;
        bool flip_h, flip_v;
        std::string ops;
    };
    // For the cropped row the full width is 200 / (1 - 0.5) = 400, and the image starts at 100 -
    // 0.5 * 400 = -100. In the last row the order matters: turning first and mirroring afterwards
    // would give "0 50 200 0 100 200" instead.
    const std::vector<Row> rows{
        {"plain",
         {100, 200, 300, 250},
         {},
         0,
         false,
         false,
         "100 200 200 50 re W n 200 0 0 50 100 200 cm /Im Do\n"},
        {"swapped x",
         {300, 200, 100, 250},
         {},
         0,
         false,
         false,
         "100 200 200 50 re W n 200 0 0 50 100 200 cm /Im Do\n"},
        {"one turn",
         {100, 200, 300, 250},
         {},
         1,
         false,
         false,
         "100 200 200 50 re W n 0 50 -200 0 300 200 cm /Im Do\n"},
        {"two turns",
         {100, 200, 300, 250},
         {},
         2,
         false,
         false,
         "100 200 200 50 re W n -200 0 0 -50 300 250 cm /Im Do\n"},
        {"three turns",
         {100, 200, 300, 250},
         {},
         3,
         false,
         false,
         "100 200 200 50 re W n 0 -50 200 0 100 250 cm /Im Do\n"},
        {"mirrored left-right",
         {100, 200, 300, 250},
         {},
         0,
         true,
         false,
         "100 200 200 50 re W n -200 0 0 50 300 200 cm /Im Do\n"},
        {"mirrored top-bottom",
         {100, 200, 300, 250},
         {},
         0,
         false,
         true,
         "100 200 200 50 re W n 200 0 0 -50 100 250 cm /Im Do\n"},
        // Half of the width cut away at the left: the image doubles and starts a width left.
        {"cropped",
         {100, 200, 300, 250},
         {0.5, 0, 0, 0},
         0,
         false,
         false,
         "100 200 200 50 re W n 400 0 0 50 -100 200 cm /Im Do\n"},
        // Mirrored then turned: the mirror comes first.
        {"mirrored and turned",
         {100, 200, 300, 250},
         {},
         1,
         true,
         false,
         "100 200 200 50 re W n 0 -50 -200 0 300 250 cm /Im Do\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        draw::ImageBox image;
        image.rect = row.rect;
        image.crop = row.crop;
        image.quarter_turns = row.turns;
        image.flip_h = row.flip_h;
        image.flip_v = row.flip_v;
        EXPECT_EQ(draw::image_ops(image, "Im"), row.ops);
    }
}

// Shaped drawing with glyphs made up for the test: glyph g is a square of side g/1000 em at
// the origin, glyph 0 has no outline, glyph 999 cannot be had.
struct Glyphs {
    // Counts calls of the source, so that a test can tell whether outlines are cached. It is
    // mutable because source() is const and its lambda therefore changes the count through a const
    // this.
    mutable int fetched = 0;
    draw::GlyphSource source() const {
        // The lambda captures this, so the Glyphs object must outlive the source made from it.
        return [this](ShapedScript, std::uint32_t g)
                   -> quorvant_core::Result<draw::GlyphOutline, layout::GlyphError> {
            ++fetched;
            if (g == 999)
                return std::unexpected(layout::GlyphError{layout::GlyphError::Kind::TooComplex});
            draw::GlyphOutline o;
            // This advance does not reach the expected output: the widths there come from the
            // cluster, as OneFontExactly shows with 600 for a cluster advance of 0.6.
            o.advance = 0.5;
            if (g == 0) return o;
            // Glyph 100 becomes a square of 0.1 em, which the glyph procedures write as 100 units.
            // The maximum has to be set along with the contour, because the bounding boxes in the
            // font are built from it and not from the points.
            const double s = g / 1000.0;
            o.contours.push_back({{0, 0}, {s, 0}, {s, s}, {0, s}});
            o.max_x = o.max_y = s;
            return o;
        };
    }
};

// The advance is in ems, so 0.5 at size 10 moves the next cluster 5 points to the right.
ShapedCluster cluster(std::uint32_t glyph, std::string text, double advance = 0.5,
                      ShapedScript script = ShapedScript::Arabic) {
    return ShapedCluster{{{glyph, 0, 0}}, std::move(text), advance, script};
}

// Clusters are given in visual order, left to right, while the text is in logical order. The width
// is in points and has to be real where a line is aligned by it, as in the justified paragraph.
layout::LaidLine laid(std::string text, std::vector<ShapedCluster> clusters, bool rtl = true,
                      double width = 0) {
    layout::LaidLine l;
    l.text = std::move(text);
    l.rtl = rtl;
    l.pieces.push_back(layout::Piece{layout::Piece::Shaped{std::move(clusters)}});
    l.width = width;
    return l;
}

struct Drawn {
    Doc doc = one_page();
    Dict fonts;
    std::string out;
    std::size_t objects_before = 0;
};

Drawn run(const draw::TextBox& b, const std::vector<layout::LaidLine>& lines,
          const Dict& reserved = {}, Dict fonts = {}) {
    Drawn d;
    d.fonts = std::move(fonts);
    // Counted before drawing, so that a test can check exactly how many objects the drawing adds.
    d.objects_before = d.doc.object_numbers().size();
    Glyphs glyphs;
    const auto r =
        draw::draw_laid_shaped(d.doc, b, lines, reserved, d.fonts, d.out, glyphs.source());
    // The message after << is evaluated when the check fails, so error() is not called on a
    // successful result.
    EXPECT_TRUE(r.has_value()) << r.error().message();
    return d;
}

const Dict& font_of(const Drawn& d, std::size_t k) {
    // The returned reference points into the object kept here, which lets it outlast this function
    // and even a temporary Drawn. The next call on the same thread replaces the object, so finish
    // with one font before asking for another.
    static thread_local quorvant_cos::document::ObjectPtr held;
    held = d.doc.resolve(d.fonts.entries()[k].second);
    return *held->as_dict();
}

TEST(ShapedText, NoLinesAndEmptyLines) {
    draw::TextBox b = box(0, 0, 100, 100);
    // A component that is not a number is written as 0, and 2 is limited to 1.
    b.colour = {0.25, std::nan(""), 2};
    EXPECT_EQ(run(b, {}).out, "BT 0.25 0 1 rg\nET\n");
    b.char_spacing = -2;
    const Drawn d = run(b, {});
    EXPECT_EQ(d.out, "BT 0.25 0 1 rg\n-2 Tc\nET\n");
    EXPECT_TRUE(d.fonts.empty());
    // Without clusters no font is made, so neither the font dictionary nor the document grows.
    EXPECT_EQ(d.doc.object_numbers().size(), d.objects_before);
    // A line without pieces still gets its marked span, whose ActualText holds just the byte order
    // mark FEFF. No font is selected, since nothing is shown.
    layout::LaidLine empty;
    EXPECT_EQ(run(box(0, 0, 100, 100), {empty}).out,
              "BT 0 0 0 rg\n/Span <</ActualText <FEFF>>> BDC\nEMC\nET\n");
}

std::string data_of_ref(const Doc& doc, const Object& ref) {
    // The object must be an indirect reference. data_of returns decoded data: the procedures
    // compared below are stored with FlateDecode.
    return data_of(doc, *ref.as_ref());
}

TEST(ShapedText, OneFontExactly) {
    const draw::TextBox b = box(0, 0, 100, 100, 20);
    // The clusters come in visual order, so the second letter of the text is drawn first and gets
    // code 1, while ActualText keeps the logical order 05D0 05D1. The second cluster starts at 0.6
    // * 20 = 12 points, and the baseline is 100 - 0.95 * 20 = 81.
    const Drawn d = run(b, {laid("אב", {cluster(100, "ב", 0.6, ShapedScript::Hebrew),
                                        cluster(0, "א", 0.2505, ShapedScript::Hebrew)})});
    ASSERT_EQ(d.fonts.size(), 1u);
    const std::string name = d.fonts.entries()[0].first;
    // Objects: two procedures, the ToUnicode stream, the descriptor, the font.
    EXPECT_EQ(d.doc.object_numbers().size(), d.objects_before + 5);
    // The resource name is built from the number of the font's own object, so the font needs its
    // number before the text operators can be written.
    EXPECT_EQ(name, fmt::format("QVAr{}", d.fonts.entries()[0].second.as_ref()->num));
    EXPECT_EQ(d.out, fmt::format("BT 0 0 0 rg\n/Span <</ActualText <FEFF05D005D1>>> BDC\n"
                                 "/{} 20 Tf 1 0 0 1 0 81 Tm (\x01) Tj\n"
                                 "1 0 0 1 12 81 Tm (\x02) Tj\nEMC\nET\n",
                                 name));

    const Dict& font = font_of(d, 0);
    std::vector<std::string> keys;
    for (const auto& [k, v] : font)
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"Type", "Subtype", "FontDescriptor", "FontBBox",
                                              "FontMatrix", "FirstChar", "LastChar", "Widths",
                                              "Encoding", "CharProcs", "ToUnicode"}));
    EXPECT_EQ(font.name("Subtype"), "Type3");
    EXPECT_EQ(font.integer("LastChar"), 2);
    // Widths are rounded to whole units, 250.5 to 251, while the glyph procedure below keeps 250.5
    // in its d1 operator.
    EXPECT_EQ(quorvant_cos::object::f64s_of(*font.get("Widths")->as_array()),
              (std::vector<double>{600, 251}));
    EXPECT_EQ(quorvant_cos::object::f64s_of(*font.get("FontBBox")->as_array()),
              (std::vector<double>{0, 0, 100, 100}));
    const Dict* procs = font.get("CharProcs")->as_dict();
    ASSERT_TRUE(procs);
    EXPECT_EQ(data_of_ref(d.doc, *procs->get("g01")),
              "600 0 0 0 100 100 d1\n0 0 m\n100 0 l\n100 100 l\n0 100 l\nh\nf\n");
    // A glyph without an outline still needs a procedure: d1 states its width and an empty box,
    // with no path and no fill. Procedure names are "g" and the code as two hexadecimal digits.
    EXPECT_EQ(data_of_ref(d.doc, *procs->get("g02")), "250.5 0 0 0 0 0 d1\n");
    const auto proc = d.doc.resolve(*procs->get("g01"));
    EXPECT_EQ(proc->as_stream()->dict.name("Filter"), "FlateDecode");
    EXPECT_EQ(data_of_ref(d.doc, *font.get("ToUnicode")),
              "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CMapType 2 def\n"
              "1 begincodespacerange\n<01> <FF>\nendcodespacerange\n2 beginbfchar\n"
              "<01> <05D1>\n<02> <05D0>\nendbfchar\nendcmap\n"
              "CMapName currentdict /CMap defineresource pop\nend\nend\n");
    // The descriptor's FontName is the name of the script, which the resource name QVAr with its
    // number does not show.
    const auto descriptor = d.doc.resolve(*font.get("FontDescriptor"));
    EXPECT_EQ(descriptor->as_dict()->name("FontName"), "Hebrew");
}

TEST(ShapedText, TwoFontsPast240Clusters) {
    std::vector<ShapedCluster> clusters;
    for (std::uint32_t g = 1; g <= 241; ++g)
        clusters.push_back(cluster(g, "x"));
    // The same clusters again on a second line: no new codes, no new procedures.
    const Drawn d = run(box(0, 0, 100, 100), {laid("a", clusters), laid("b", clusters)});
    ASSERT_EQ(d.fonts.size(), 2u);
    // Each distinct cluster has one procedure, 241 in all, and each of the two fonts adds three
    // objects: ToUnicode stream, descriptor and font.
    EXPECT_EQ(d.doc.object_numbers().size(), d.objects_before + 241 + 6);
    EXPECT_EQ(font_of(d, 0).integer("LastChar"), 240);
    EXPECT_EQ(font_of(d, 1).integer("LastChar"), 1);
    // F0 is 240, the last code a font gives out before the next one is opened.
    EXPECT_TRUE(font_of(d, 0).get("CharProcs")->as_dict()->get("gF0"));
    // The last cluster switches to the second font, with code 1; each line starts unset.
    const std::string second = "/" + d.fonts.entries()[1].first + " 10 Tf ";
    std::size_t uses = 0;
    for (std::size_t at = 0; (at = d.out.find(second, at)) != std::string::npos; ++at)
        ++uses;
    EXPECT_EQ(uses, 2u);
    // Cluster 241 comes after 240 advances of 0.5 em at size 10, so it stands at x = 1200.
    EXPECT_NE(d.out.find(second + "1 0 0 1 1200 90.5 Tm (\x01) Tj\nEMC\n"), std::string::npos);
}

TEST(ShapedText, RepeatedClusterAndOutlineCache) {
    // This test calls the drawing directly and not through run(), because it needs the fetch count
    // of its own Glyphs object.
    Drawn d;
    Glyphs glyphs;
    const ShapedCluster c = cluster(7, "ل");
    ShapedCluster twin = c; // the same glyph in another cluster: one outline fetch
    twin.text = "ﻝ";
    const std::vector<layout::LaidLine> lines{laid("لل", {c, c}), laid("ل", {c, twin})};
    ASSERT_TRUE(draw::draw_laid_shaped(d.doc, box(0, 0, 100, 100), lines, {}, d.fonts, d.out,
                                       glyphs.source()));
    // Outlines are cached by glyph and codes are given by cluster: the four clusters drawn share
    // one outline, but c and twin differ in their text and so take two codes.
    EXPECT_EQ(glyphs.fetched, 1);
    EXPECT_EQ(font_of(d, 0).integer("LastChar"), 2);
    // A cluster differing only in the last bit of its advance is another cluster.
    ShapedCluster nudged = c;
    nudged.advance = std::nextafter(c.advance, 1.0);
    EXPECT_EQ(font_of(run(box(0, 0, 100, 100), {laid("لل", {c, nudged})}), 0).integer("LastChar"),
              2);
}

TEST(ShapedText, NameClashTakesSuffix) {
    // The first font of a drawing on this document is object 4 + 1 procedure + 2 = 7.
    Dict reserved;
    reserved.set("QVAr7", Object::integer(0));
    Dict existing;
    existing.set("QVAr7_1", Object::integer(0));
    const Drawn d = run(box(0, 0, 100, 100), {laid("x", {cluster(1, "x")})}, reserved, existing);
    // The font already present stays as it was. A name is refused if it is taken in either
    // dictionary, so QVAr7 fails on the reserved names, QVAr7_1 on the existing fonts, and the
    // suffix 2 is the first free one.
    ASSERT_EQ(d.fonts.size(), 2u);
    EXPECT_EQ(d.fonts.entries()[1].first, "QVAr7_2");
    EXPECT_EQ(d.fonts.entries()[1].second.as_ref()->num, 7u);
}

TEST(ShapedText, CodesThatNeedEscapes) {
    // The clusters are all different and numbered in order of appearance, so cluster g gets code
    // g. A hundred of them are enough to reach 92, the backslash.
    std::vector<ShapedCluster> clusters;
    for (std::uint32_t g = 1; g <= 100; ++g)
        clusters.push_back(cluster(g, "x"));
    const Drawn d = run(box(0, 0, 100, 100), {laid("x", clusters)});
    // An unescaped parenthesis or backslash would change how the string is parsed, and a raw
    // carriage return in a PDF string is read as a line feed, which would show the glyph of code
    // 10 instead of 13.
    for (const auto& [code, written] : std::vector<std::pair<int, std::string>>{
             {40, "(\\()"}, {41, "(\\))"}, {92, "(\\\\)"}, {10, "(\\n)"}, {13, "(\\r)"}}) {
        SCOPED_TRACE(code);
        const double x = (code - 1) * 5.0;
        EXPECT_NE(d.out.find(fmt::format("1 0 0 1 {} 90.5 Tm {} Tj\n", x, written)),
                  std::string::npos);
    }
}

TEST(ShapedText, JustifiedRightToLeftParagraph) {
    // Three clusters of 0.5 em at size 10: each line is 15 points wide, its middle one a space.
    draw::TextBox b = box(100, 0, 200, 100);
    b.align = 3;
    const auto line = [] {
        return laid("ا ب", {cluster(1, "ب"), cluster(0, " "), cluster(2, "ا")}, true, 15);
    };
    const Drawn d = run(b, {line(), line()});
    const auto tm = tm_operands(d.out);
    // Every cluster has its own text matrix, the space included, which makes three per line. The
    // extra room is therefore seen in the position of the cluster after the space: 105 + 5 + 85 =
    // 195.
    ASSERT_EQ(tm.size(), 6u);
    // Line 1 spans the box: it starts at the left edge and its space takes the free 85 points.
    EXPECT_EQ(tm[0], "100 90.5");
    EXPECT_EQ(tm[1], "105 90.5");
    EXPECT_EQ(tm[2], "195 90.5");
    // The last line is flush right.
    EXPECT_EQ(tm[3], "185 78.5");
    EXPECT_EQ(tm[4], "190 78.5");
    EXPECT_EQ(tm[5], "195 78.5");
}

TEST(ShapedText, PlainPiecesUseTheStandardFont) {
    draw::TextBox b = box(0, 0, 100, 100);
    b.bold = true;
    layout::LaidLine l = laid("ab א", {cluster(1, "א", 0.5, ShapedScript::Hebrew)}, false);
    // The plain piece goes in front of the shaped one, so the line has to change from the standard
    // font to a Type 3 font, and the shaped cluster starts where the plain text ends, at 14.45.
    l.pieces.insert(l.pieces.begin(), layout::Piece{layout::Piece::Text{"ab "}});
    const Drawn d = run(b, {l});
    // "ab " in Helvetica-Bold 10: 5.56 + 6.11 + 2.78 points.
    EXPECT_NE(d.out.find("/QVFHelveticaBold 10 Tf 0 Tw 1 0 0 1 0 90.5 Tm (ab ) Tj\n/QVAr"),
              std::string::npos);
    EXPECT_NE(d.out.find(" 10 Tf 1 0 0 1 14.45 90.5 Tm (\x01) Tj\n"), std::string::npos);
}

TEST(ShapedText, OutlineFailureNamesTheCluster) {
    Drawn d;
    Glyphs glyphs;
    // Called directly because run() expects success. The failing glyph 999 has to come back as an
    // error naming the script and the text of its cluster.
    const auto r = draw::draw_laid_shaped(d.doc, box(0, 0, 100, 100),
                                          std::vector{laid("س", {cluster(999, "س")})}, {}, d.fonts,
                                          d.out, glyphs.source());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "the Arabic font's glyphs for \"س\" are too complex");
}

TEST(ShapedText, CompiledFacesDrawArabic) {
    draw::TextBox b = box(100, 600, 300, 700, 12);
    b.text = "مرحبا بالعالم";
    Doc doc = one_page();
    Dict fonts;
    std::string out;
    // No lines and no glyph source are passed here: draw_shaped lays out b.text itself and takes
    // its outlines from the built-in faces. The checks therefore avoid exact positions, which
    // would depend on those faces.
    const auto r = draw::draw_shaped(doc, b, {}, fonts, out);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    ASSERT_EQ(fonts.size(), 1u);
    const auto font = doc.resolve(fonts.entries()[0].second);
    EXPECT_EQ(doc.resolve(*font->as_dict()->get("FontDescriptor"))->as_dict()->name("FontName"),
              "Arabic");
    // The span carries the logical text.
    EXPECT_NE(out.find("/Span <</ActualText <FEFF06450631062D06280627002006280627"),
              std::string::npos);
    // The space between the two words is drawn with the Arabic font too, so the standard font is
    // not selected at all.
    EXPECT_EQ(out.find("QVFHelvetica"), std::string::npos);
}

} // namespace

}  // namespace added_draw_test
