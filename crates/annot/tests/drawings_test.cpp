// The drawings of lines, polygons, clouds, ink, icons, stamps and text boxes.

#include "quorvant_annot/appearance.hpp"
#include "quorvant_annot/appearance/symbols.hpp"

#include "support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <charconv>
#include <limits>
#include <sstream>

namespace drawings_test {

namespace {

using namespace annot_test;
namespace ap = quorvant_annot::appearance;
using quorvant_annot::Point;
using quorvant_annot::Rgb;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

std::string drawn(std::string_view annot) {
    const auto s = ap::build(dict_of(annot));
    return s ? content_of(*s) : "<none>";
}

// The numbers of a content text, operators left out.
std::vector<double> numbers_in(std::string_view line) {
    std::vector<double> out;
    std::istringstream words{std::string(line)};
    std::string w;
    while (words >> w) {
        double v = 0;
        // A word counts only if the whole of it is a number. Operators such as "c" fail at once,
        // and a word with a numeric start and other characters after it is dropped too.
        const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
        if (ec == std::errc() && end == w.data() + w.size()) out.push_back(v);
    }
    return out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    // The last newline does not add an empty line, so the size of the result is the number of
    // content lines.
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

TEST(LineEnd, EndingsOfWidthOneAreNineAcross) {
    struct Row {
        const char* name;
        const char* content;
    };
    // With the tip at the origin and the line running to the right, the endings reach 4.5 to
    // either side. The arrow's arms are 9 long at 30 degrees: 9 × cos 30° = 7.794 along the line
    // and 4.5 across. The R forms point the other way, so their arms lie at -7.794. The slash runs
    // at 45 degrees, 4.5 × cos 45° = 3.182.
    const Row rows[] = {
        {"None", ""},
        {"Square", "-4.5 -4.5 9 9 re h B\n"},
        {"Circle", "4.5 0 m\n"},
        {"Diamond", "4.5 0 m 0 4.5 l -4.5 0 l 0 -4.5 l h B\n"},
        {"OpenArrow", "7.794 4.5 m 0 0 l 7.794 -4.5 l S\n"},
        {"ClosedArrow", "7.794 4.5 m 0 0 l 7.794 -4.5 l h B\n"},
        {"ROpenArrow", "-7.794 -4.5 m 0 0 l -7.794 4.5 l S\n"},
        {"RClosedArrow", "-7.794 -4.5 m 0 0 l -7.794 4.5 l h B\n"},
        {"Butt", "0 -4.5 m 0 4.5 l S\n"},
        {"Slash", "3.182 -3.182 m -3.182 3.182 l S\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string out;
        // The first point is where the ending sits, the second only gives the direction, and the
        // last argument is the line width.
        EXPECT_TRUE(ap::line_end(out, row.name, {0, 0}, {10, 0}, 1));
        // The circle's row names only its starting point, so this compares beginnings; the
        // complete circle is compared below.
        EXPECT_THAT(out, StartsWith(row.content));
    }
    std::string circle;
    ASSERT_TRUE(ap::line_end(circle, "Circle", {0, 0}, {10, 0}, 1));
    // The circle is the shared ellipse path with the painting operator added, so both round to the
    // same digits.
    EXPECT_EQ(circle, ap::symbols::ellipse(-4.5, -4.5, 4.5, 4.5) + "B\n");

    // A square on a diagonal line is not turned with it.
    std::string square;
    // The box is centred on the end point, 10 - 4.5 = 5.5, with its sides parallel to the axes.
    ASSERT_TRUE(ap::line_end(square, "Square", {10, 10}, {20, 20}, 1));
    EXPECT_EQ(square, "5.5 5.5 9 9 re h B\n");

    // One string is passed to all the calls below, so the final check shows that neither a refusal
    // nor a missing direction leaves part of a path behind.
    std::string none;
    EXPECT_FALSE(ap::line_end(none, "Foo", {0, 0}, {10, 0}, 1));
    // Names are matched with their exact case.
    EXPECT_FALSE(ap::line_end(none, "openArrow", {0, 0}, {10, 0}, 1));
    EXPECT_TRUE(ap::line_end(none, "OpenArrow", {3, 3}, {3, 3}, 1)); // no direction: nothing
    // A direction that is not finite is refused, unlike two equal points, which are accepted and
    // draw nothing.
    EXPECT_FALSE(ap::line_end(none, "OpenArrow", {0, 0}, {std::numeric_limits<double>::infinity(), 0}, 1));
    EXPECT_FALSE(ap::line_end(none, "OpenArrow", {0, 0}, {std::numeric_limits<double>::quiet_NaN(), 0}, 1));
    EXPECT_EQ(none, "");
}

TEST(DrawLine, ReadingTheLine) {
    const std::string base = "/Subtype /Line /Rect [0 0 400 200] /C [1 0 0] /L [100 100 300 100]";
    struct Row {
        const char* extra;
        bool drawn;
    };
    // /LE must be an array of exactly two names, and both must be known. A bad one refuses the
    // whole line instead of drawing it without endings; the string (None) is not a name and fails
    // as well.
    const Row rows[] = {
        {"", true},
        {"/LE [/OpenArrow]", false},
        {"/LE [/OpenArrow /Foo]", false},
        {"/LE [/OpenArrow /None /None]", false},
        {"/LE []", false},
        {"/LE [/OpenArrow (None)]", false},
        {"/LE [/OpenArrow /ClosedArrow]", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.extra);
        EXPECT_EQ(drawn("<< " + base + " " + row.extra + " >>") != "<none>", row.drawn);
    }
    // A line without /C has no colour to draw with, and /L needs four numbers.
    EXPECT_EQ(drawn("<< /Subtype /Line /Rect [0 0 1 1] /L [100 100 300 100] >>"), "<none>");
    EXPECT_EQ(drawn("<< /Subtype /Line /Rect [0 0 1 1] /C [0] /L [1 2 3] >>"), "<none>");

    // The stroke takes /C and the ending's fill /IC. The arrow's tip is at (300, 100) with its
    // arms back at 300 - 7.794 = 292.206. The dash is reset before the endings so that their
    // outlines stay solid.
    EXPECT_EQ(drawn("<< " + base + " /IC [0 0 1] /LE [/None /ClosedArrow] >>"),
              "1 0 0 RG\n0 0 1 rg\n1 w 1 J 1 j\n100 100 m 300 100 l S\n[] 0 d\n"
              "292.206 95.5 m 300 100 l 292.206 104.5 l h B\n");
    // Coinciding points: a dot with round caps, no endings.
    EXPECT_EQ(drawn("<< /Subtype /Line /Rect [0 0 9 9] /C [0] /L [5 5 5 5] "
                    "/LE [/Square /Square] /BS << /S /D >> >>"),
              "0 0 0 RG\n0 0 0 rg\n1 w 1 J 1 j\n[3] 0 d\n5 5 m 5 5 l S\n[] 0 d\n");
}

TEST(DrawLine, LeadersAndCaptions) {
    const std::string base = "/Subtype /Line /Rect [0 0 400 200] /C [0] /L [100 100 300 100]";
    // "Hi" is 9.44 wide at size 10: centred on (200, 100), gap 6.72 either side.
    const std::string head = "0 0 0 RG\n0 0 0 rg\n1 w 1 J 1 j\n";
    // The content is the expected start of the drawing, without the fixed head that sets colours,
    // width, caps and joins.
    struct Row {
        const char* name;
        const char* extra;
        std::string content;
    };
    // For leaders, /LLO is the gap from the point, /LL the distance on to the line and /LLE what
    // sticks out past it: 100 + 2 = 102, 102 + 10 = 112, 112 + 3 = 115. A negative /LL goes to the
    // other side. An inline caption starts at 200 - 4.72 = 195.28 and leaves the line open from
    // 193.28 to 206.72. Moved off the line by /CO, it leaves the line whole and a short stroke
    // joins the two. /QVMeasureValue suppresses the caption.
    const Row rows[] = {
        {"leaders on the left", "/LL 10 /LLO 2 /LLE 3",
         head + "100 102 m 100 115 l S\n300 102 m 300 115 l S\n100 112 m 300 112 l S\n[] 0 d\n"},
        {"leaders on the right", "/LL -10",
         head + "100 100 m 100 90 l S\n300 100 m 300 90 l S\n100 90 m 300 90 l S\n[] 0 d\n"},
        {"no leaders at zero length", "/LL 0 /LLE 5", head + "100 100 m 300 100 l S\n[] 0 d\n"},
        {"inline caption", "/Cap true /Contents (Hi)",
         head + "100 100 m 193.28 100 l S\n206.72 100 m 300 100 l S\n[] 0 d\n"
                "q 0 g BT /Helv 10 Tf 1 0 0 1 195.28 96.5 Tm (Hi) Tj ET Q\n"},
        {"offset inline caption", "/Cap true /Contents (Hi) /CO [0 10]",
         head + "100 100 m 300 100 l S\n200 100 m 200 106 l S\n[] 0 d\n"
                "q 0 g BT /Helv 10 Tf 1 0 0 1 195.28 106.5 Tm (Hi) Tj ET Q\n"},
        {"caption on top", "/Cap true /Contents (Hi) /CP /Top",
         head + "100 100 m 300 100 l S\n[] 0 d\n"
                "q 0 g BT /Helv 10 Tf 1 0 0 1 195.28 102.5 Tm (Hi) Tj ET Q\n"},
        {"caption moved along", "/Cap true /Contents (Hi) /CP /Top /CO [50 0]",
         head + "100 100 m 300 100 l S\n[] 0 d\n"
                "q 0 g BT /Helv 10 Tf 1 0 0 1 245.28 102.5 Tm (Hi) Tj ET Q\n"},
        {"no caption without /Cap", "/Contents (Hi)", head + "100 100 m 300 100 l S\n[] 0 d\n"},
        {"no caption on a measurement", "/Cap true /Contents (Hi) /QVMeasureValue (x)",
         head + "100 100 m 300 100 l S\n[] 0 d\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one horizontal line from (100, 100) to (300, 100), so differences come
        // from the extra keys alone.
        EXPECT_THAT(drawn("<< " + base + " " + row.extra + " >>"), StartsWith(row.content));
    }

    // Drawn downwards, the caption still reads upwards.
    EXPECT_THAT(drawn("<< /Subtype /Line /Rect [0 0 400 400] /C [0] /L [100 300 100 100] "
                      "/Cap true /Contents (Hi) >>"),
                HasSubstr("Tf 0 1 -1 0 103.5 195.28 Tm"));
    // A caption longer than the line leaves no visible segment; the endings stay.
    EXPECT_EQ(drawn("<< /Subtype /Line /Rect [0 0 400 200] /C [0] /L [100 100 110 100] "
                    "/LE [/Butt /Butt] /Cap true /Contents (A long caption) >>")
                  .find(" l S\n[] 0 d"),
              std::string::npos);
}

TEST(LineCaption, FromContentsOrRichText) {
    struct Row {
        const char* annot;
        std::optional<std::string> caption;
    };
    // /Contents wins, with runs of white space folded into one space, and /RC is read only when
    // nothing is left of it. Paragraph ends and line breaks become spaces, while a span adds none.
    // Character references may be decimal or hexadecimal, but an unknown name and the surrogate
    // D800 stay as written. A lone ">" is ordinary text. Control characters alone make no caption.
    const Row rows[] = {
        {"<< /Cap true /Contents (  two\n  words ) >>", "two words"},
        {"<< /Cap true /Contents ( ) /RC (<body><p>One</p><p>Tom &amp; Jerry</p></body>) >>",
         "One Tom & Jerry"},
        {"<< /Cap true /RC (<p>a&#65;&#x42;&#X+43;&bogus;&#xD800;</p>) >>", "aABC&bogus;&#xD800;"},
        {"<< /Cap true /RC (<span>x</span><BR/>y) >>", "x y"},
        {"<< /Cap true /RC (a > b) >>", "a > b"},
        {"<< /Cap true /Contents (\001\002) >>", std::nullopt},
        {"<< /Cap false /Contents (x) >>", std::nullopt},
        {"<< /Cap true >>", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.annot);
        // The optional has to match too: no caption is a missing value and not an empty string.
        EXPECT_EQ(ap::symbols::line_caption(dict_of(row.annot)), row.caption);
    }
    // 300 characters are cut to 256, which keeps a very long comment from becoming an endless line
    // of text.
    const std::string long_text(300, 'x');
    EXPECT_EQ(ap::symbols::line_caption(dict_of("<< /Cap true /Contents (" + long_text + ") >>"))
                  ->size(),
              256u);
}

TEST(DrawPolygon, PathsAndPainting) {
    struct Row {
        const char* annot;
        std::string content;
    };
    // The last operator depends on what there is to paint. A border of width 0 leaves only the
    // fill, "f", although its colour and width are still written; without /C no stroke settings
    // appear. A polyline with neither colour nor endings closes with "n", yet one that has /LE
    // needs a colour and is refused without it. The arrow at (10, 20) arrives from below, so its
    // arms sit at y 20 - 7.794 = 12.206 and x 10 ± 4.5. Odd coordinates or a single point are
    // refused.
    const Row rows[] = {
        {"<< /Subtype /Polygon /Rect [0 0 20 20] /C [0] /Vertices [0 0 10 0 10 10] >>",
         "0 0 0 RG\n1 w 1 J 1 j\n0 0 m\n10 0 l\n10 10 l\nh\nS\n"},
        {"<< /Subtype /Polygon /Rect [0 0 20 20] /C [0] /IC [1 0 0] /BS << /W 0 >> "
         "/Vertices [0 0 10 0 10 10] >>",
         "1 0 0 rg\n0 0 0 RG\n0 w 1 J 1 j\n0 0 m\n10 0 l\n10 10 l\nh\nf\n"},
        {"<< /Subtype /Polygon /Rect [0 0 20 20] /IC [1 0 0] /Vertices [0 0 10 0] >>",
         "1 0 0 rg\n0 0 m\n10 0 l\nh\nf\n"},
        {"<< /Subtype /PolyLine /Rect [0 0 20 20] /Vertices [0 0 10 0] >>", "0 0 m\n10 0 l\nn\n"},
        {"<< /Subtype /PolyLine /Rect [0 0 20 20] /C [0] /IC [0 1 0] /Vertices [0 0 10 0 10 20] "
         "/LE [/None /ClosedArrow] >>",
         "0 0 0 RG\n1 w 1 J 1 j\n0 0 m\n10 0 l\n10 20 l\nS\n[] 0 d\n0 1 0 rg\n"
         "14.5 12.206 m 10 20 l 5.5 12.206 l h B\n"},
        {"<< /Subtype /PolyLine /Rect [0 0 20 20] /Vertices [0 0 10 0] /LE [/None /None] >>",
         "<none>"},
        {"<< /Subtype /PolyLine /Rect [0 0 20 20] /C [0] /Vertices [0 0 10 0] /LE /None >>",
         "<none>"},
        {"<< /Subtype /Polygon /Rect [0 0 20 20] /C [0] /Vertices [0 0 10] >>", "<none>"},
        {"<< /Subtype /Polygon /Rect [0 0 20 20] /C [0] /Vertices [0 0] >>", "<none>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.annot);
        // Whole contents are compared here, so an additional operator would fail as well.
        EXPECT_EQ(drawn(row.annot), row.content);
    }
}

// Every control point of a cloud's bumps lies outside the square it surrounds.
TEST(CloudPath, SevenBumpsASideBulgingOutwardsEitherWay) {
    // The same square in both directions. Which side is outside follows from the order of the
    // vertices, so a path that bulged to a fixed side would pass for one ring and turn inwards for
    // the other.
    const std::vector<Point> ccw = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    const std::vector<Point> cw = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};
    for (const auto* ring : {&ccw, &cw}) {
        SCOPED_TRACE(ring == &ccw ? "counter-clockwise" : "clockwise");
        const std::string path = ap::cloud_path(*ring, 7.5);
        const auto lines = lines_of(path);
        // One line for the move, 4 × 7 = 28 curves and one for the closing "h".
        ASSERT_EQ(lines.size(), 1u + 28u + 1u);
        EXPECT_EQ(lines.front(), "0 0 m");
        EXPECT_EQ(lines.back(), "h");
        // The bounds leave out the opening move and the closing line, neither of which has six
        // numbers.
        for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
            const auto v = numbers_in(lines[i]);
            ASSERT_EQ(v.size(), 6u) << lines[i];
            // The six numbers are two control points and the end point. Only the first four are
            // tested, since the end point lies on the side of the square itself.
            for (int k = 0; k < 4; k += 2) {
                // Being past one edge is enough: a bump below the bottom side, for instance, has y
                // = -9.524 while x stays between 0 and 100.
                const bool outside = v[k] < 0 || v[k] > 100 || v[k + 1] < 0 || v[k + 1] > 100;
                EXPECT_TRUE(outside) << lines[i];
            }
        }
        // Each bump is a seventh of the side; the bulge two thirds of it (9.524).
        EXPECT_THAT(path, HasSubstr(ring == &ccw ? "0 -9.524 14.286 -9.524 14.286 0 c\n"
                                                 : "-9.524 0 -9.524 14.286 0 14.286 c\n"));
    }
    // A repeated vertex adds no bump; the annotation's own reading of /BE /I.
    EXPECT_EQ(lines_of(ap::cloud_path(std::vector<Point>{{0, 0}, {0, 0}, {100, 0}, {100, 100},
                                                         {0, 100}},
                                      7.5))
                  .size(),
              30u);
    const std::string square = "/Subtype /Polygon /Rect [0 0 100 100] /C [0] "
                               "/Vertices [0 0 100 0 100 100 0 100] ";
    // The side of 100 is shared by fewer, larger bumps as the intensity grows: 0.1 gives 13 a
    // side, 1 gives 7 and 5 gives 3. Intensity 1 matches the 7.5 passed directly above.
    for (const auto& [intensity, bumps] :
         std::vector<std::pair<const char*, std::size_t>>{{"1", 28}, {"5", 12}, {"0.1", 52}}) {
        const std::string out =
            drawn("<< " + square + "/BE << /S /C /I " + intensity + " >> >>");
        // In this content the letter c occurs only as the curve operator, so counting it counts
        // the bumps.
        EXPECT_EQ(static_cast<std::size_t>(std::count(out.begin(), out.end(), 'c')), bumps)
            << intensity;
    }
    // A huge polygon stays within the bump budget.
    const std::vector<Point> huge = {{0, 0}, {9e6, 0}, {9e6, 9e6}, {0, 9e6}};
    // At about 14 units a bump, a side of 9,000,000 would need some 630,000 of them. The limit
    // makes the bumps larger, so the content does not grow with the polygon.
    EXPECT_LE(lines_of(ap::cloud_path(huge, 7.5)).size(), 20'010u);
}

TEST(DrawInk, StrokesAsDotsLinesAndCurves) {
    const std::string head = "<< /Subtype /Ink /Rect [0 0 50 50] /C [0 0 1] /InkList ";
    EXPECT_EQ(drawn(head + "[[10 10] [10 10 20 20 7]] >>"),
              "0 0 1 RG\n1 w 1 J 1 j\n10 10 m\n10.01 10 l\nS\n10 10 m\n20 20 l\nS\n");
    // From three points on the stroke is curved, with one curve for each step between points. Both
    // end on the given points, so the stroke passes through (10, 10) and does not just come near
    // it.
    const std::string curve = drawn(head + "[[0 0 10 10 20 0]] >>");
    EXPECT_THAT(curve, HasSubstr("0 0 m\n"));
    EXPECT_EQ(std::count(curve.begin(), curve.end(), 'c'), 2);
    EXPECT_THAT(curve, HasSubstr(" 10 10 c\n"));
    EXPECT_THAT(curve, EndsWith(" 20 0 c\nS\n"));
    // One bad stroke refuses the whole drawing, though the first is sound. The same goes for an
    // entry that is not an array, for an /InkList that is not one, and for ink without /C.
    EXPECT_EQ(drawn(head + "[[0 0 1 1] [0 /X]] >>"), "<none>");
    EXPECT_EQ(drawn(head + "[[0 0] 5] >>"), "<none>");
    EXPECT_EQ(drawn(head + "5 >>"), "<none>");
    EXPECT_EQ(drawn("<< /Subtype /Ink /Rect [0 0 50 50] /InkList [[0 0 1 1]] >>"), "<none>");
}

TEST(DrawIcon, NotesAndAttachments) {
    // The rectangle is 200 by 200 on purpose: the icon is drawn in its own box of 20 by 20
    // whatever the size of /Rect.
    const auto note = ap::build(dict_of("<< /Subtype /Text /Rect [100 100 300 300] >>"));
    ASSERT_TRUE(note.has_value());
    EXPECT_EQ(note->dict.get("BBox")->as_array()->at(2).as_f64(), 20);
    EXPECT_THAT(content_of(*note),
                StartsWith("1 0.82 0 rg\n0.25 0.25 0.25 RG 0.8 w 1 j 1 J\n3 19 m 13 19 l"));
    struct Row {
        const char* annot;
        const char* starts;
    };
    // An unknown name, a name in the wrong case and a string instead of a name all fall back to
    // the default icon of their subtype. For a text note that is the path starting at "3 19 m",
    // for an attachment the one starting at "10 2 m".
    const Row rows[] = {
        {"<< /Subtype /Text /Rect [0 0 1 1] /Name /Foo >>", "3 19 m 13 19 l"},
        {"<< /Subtype /Text /Rect [0 0 1 1] /Name /star >>", "3 19 m 13 19 l"},
        {"<< /Subtype /Text /Rect [0 0 1 1] /Name (Star) >>", "3 19 m 13 19 l"},
        {"<< /Subtype /Text /Rect [0 0 1 1] /Name /Star >>", "10 19 m 7.708 12.655 l"},
        {"<< /Subtype /Text /Rect [0 0 1 1] /Name /Circle >>", "18.5 10 m 18.5 14.695"},
        {"<< /Subtype /Text /Rect [0 0 1 1] /Name /Insert >>", "1.5 3 m 10 18 l"},
        {"<< /Subtype /FileAttachment /Rect [0 0 1 1] /Name /Foo >>", "10 2 m 10 9 l S"},
        {"<< /Subtype /FileAttachment /Rect [0 0 1 1] /Name /Tag >>", "3 10 m 8 15 l"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.annot);
        const std::string out = drawn(row.annot);
        // The settings end with the join and cap operators, so the text after that line is the
        // icon's own path. Colours and widths differ between the two subtypes and stay out of the
        // comparison.
        const auto start = out.find('\n', out.find(" J\n") - 1);
        EXPECT_THAT(out.substr(start + 1), StartsWith(row.starts));
    }
    EXPECT_THAT(drawn("<< /Subtype /FileAttachment /Rect [0 0 1 1] /C [1 0 0] >>"),
                StartsWith("1 0 0 rg\n1 0 0 RG\n1.2 w 1 j 1 J\n"));
    // The star alternates between the two radii around (10, 9.5).
    const auto star = numbers_in(drawn("<< /Subtype /Text /Rect [0 0 1 1] /Name /Star >>")
                                     .substr(std::string("1 0.82 0 rg\n").size() + 32));
    // The 32 characters cut off are the line that sets stroke colour, width, join and cap, so only
    // path numbers remain: ten points of two coordinates.
    ASSERT_EQ(star.size(), 20u);
    // Even points lie on the outer circle and odd ones on the inner. The first is (10, 19), 9.5
    // above the centre; the second, (7.708, 12.655), is 3.9 away from it. The tolerance covers the
    // rounding to three decimals.
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_NEAR(std::hypot(star[2 * i] - 10, star[2 * i + 1] - 9.5), i % 2 ? 3.9 : 9.5,
                    0.002)
            << i;
}

TEST(CirclePath, IconCircle) {
    // The circle is centred on (10, 10), the middle of the icon box, with radius 5. Its control
    // points lie 5 × 0.5523 = 2.761 from the axes, the usual four-curve approximation of a circle.
    EXPECT_EQ(ap::symbols::circle_path(10, 5),
              "15 10 m 15 12.761 12.761 15 10 15 c 7.239 15 5 12.761 5 10 c 5 7.239 7.239 5 10 5 "
              "c 12.761 5 15 7.239 15 10 c h\n");
}

TEST(QuarterTurn, Rule) {
    // A whole number is first brought into 0 to 359 and then rounded down to a quarter: 450
    // becomes 90, 89 becomes 0, and -1 becomes 359 and so 270. A real counts only when it is
    // whole. The two extreme integers leave remainders of 7 and -8, giving 0 and 270, so the
    // remainder must be taken before anything is added or negated.
    const std::pair<const char*, int> rows[] = {
        {"450", 90},  {"-90", 270}, {"45", 0},   {"89", 0},  {"180.0", 180},
        {"90.5", 0},  {"(90)", 0},  {"-1", 270}, {"720", 0}, {"270", 270},
        {"9223372036854775807", 0}, {"-9223372036854775808", 270},
    };
    for (const auto& [text, q] : rows) {
        SCOPED_TRACE(text);
        const Dict d = dict_of(std::string("<< /V ") + text + " >>");
        EXPECT_EQ(ap::quarter_turn(d.get("V")), q);
    }
    // An absent key means no turn, so callers can pass the result of a lookup straight on.
    EXPECT_EQ(ap::quarter_turn(nullptr), 0);
}

TEST(Stamp, ApprovedWorkedExample) {
    // The background is the stamp's colour at 12% on white: 1 - 0.12 × (1 - 0.13) = 0.896. The
    // frame is 2.1 wide, and its path runs at 0.5 plus half of that, 1.55, inside the edge. So it
    // ends at 123.58 - 1.55 = 122.03, with corners of radius 6.
    const auto s = ap::symbols::stamp("APPROVED", false, {0, 0, 123.58, 30}, {0.13, 0.55, 0.13}, 1,
                                      std::nullopt, {});
    const std::string out = content_of(s);
    EXPECT_THAT(out, StartsWith("0.896 0.946 0.896 rg\n0.13 0.55 0.13 RG\n2.1 w\n"
                                "7.55 1.55 m 116.03 1.55 l 119.344 1.55 122.03 4.236 122.03 7.55 c"));
    EXPECT_THAT(out, HasSubstr("BT\n0.13 0.55 0.13 rg\n/HelvB 15.6 Tf\n"
                               "1 0 0 1 13.244 9.384 Tm (APPROVED) Tj\nET\n"));
    // The name used in the content must also be found in the resources, or a viewer would have no
    // font for the label.
    const Dict* fonts = s.dict.get("Resources")->as_dict()->get("Font")->as_dict();
    ASSERT_EQ(fonts->size(), 2u);
    EXPECT_EQ(fonts->entries()[0].first, "HelvB");
    EXPECT_EQ(fonts->get("HelvB")->as_dict()->name("BaseFont"), "Helvetica-Bold");

    // Through the dispatch: the same face, named by the stamp's kind.
    EXPECT_EQ(drawn("<< /Subtype /Stamp /QVStamp true /Name /Approved /Rect [0 0 123.58 30] >>"),
              out);
}

TEST(Stamp, FacesMarksPicturesAndOutlines) {
    const std::string stamp = "/Subtype /Stamp /Rect [10 20 50 140] ";
    // A quarter turn draws upright in the turned box and carries the matrix onto /Rect.
    const auto turned = ap::build(
        dict_of("<< " + stamp + "/QVStamp true /Name /Draft /QVStampRotate 90 >>"));
    // /Rect is 40 wide and 120 high, so the face is laid out in a box of 120 by 40 and turned
    // afterwards.
    ASSERT_TRUE(turned.has_value());
    EXPECT_EQ(turned->dict.get("BBox")->as_array()->at(2).as_f64(), 120);
    EXPECT_EQ(turned->dict.get("BBox")->as_array()->at(3).as_f64(), 40);
    // The matrix takes (x, y) to (50 - y, 20 + x). The box corner (0, 0) lands on (50, 20) and
    // (120, 40) on (10, 140), which together span /Rect exactly.
    const auto* m = turned->dict.get("Matrix")->as_array();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ((*m)[2].as_f64(), -1);
    EXPECT_EQ((*m)[4].as_f64(), 50);
    EXPECT_EQ((*m)[5].as_f64(), 20);

    // Most rows look at one piece of the content, enough to tell which drawing was chosen and how
    // it was scaled.
    struct Row {
        std::string annot;
        std::string content; // a piece of the content, or "<none>"
    };
    // Names such as /Approved are drawn only with /QVStamp true, while the marks /QVCheck,
    // /QVLine, /QVCross and /QVDot need no flag. Marks scale with the rectangle, but a line is
    // never thinner than 0.5. Outline points are fractions of the box; a stray entry or an
    // unpaired number is skipped, and a reference, which cannot be followed here, gives way to the
    // name. A picture of 200 by 25 in a box of 100 by 50 is scaled by 0.5 and 2; a zero or
    // incomplete size is refused.
    const Row rows[] = {
        {"<< /Subtype /Stamp /Rect [0 0 0.5 30] /QVStamp true /Name /Draft /QVStampRotate 90 >>",
         "<none>"},
        {"<< /Subtype /Stamp /Rect [0 0 0.5 30] /QVStamp true /Name /Draft >>", "h B\n"},
        {"<< " + stamp + "/Name /Approved >>", "<none>"},
        {"<< " + stamp + "/QVStamp false /Name /Approved >>", "<none>"},
        {"<< " + stamp + "/QVStamp true /Name /Foo >>", "<none>"},
        {"<< " + stamp + ">>", "<none>"},
        {"<< /Subtype /Stamp /Rect [0 0 100 10] /Name /QVCheck >>",
         "0 0 0 RG\n1.2 w 1 J 1 j\n15 5 m 40 2 l 88 8.5 l S\n"},
        {"<< /Subtype /Stamp /Rect [0 0 100 10] /Name /QVLine >>",
         "0 0 0 RG\n2 w 1 J\n0 5 m 100 5 l S\n"},
        {"<< /Subtype /Stamp /Rect [0 0 100 0.2] /Name /QVLine /C [1 0 0] >>",
         "1 0 0 RG\n0.5 w 1 J\n0 0.1 m 100 0.1 l S\n"},
        {"<< /Subtype /Stamp /Rect [0 0 10 10] /Name /QVCross >>",
         "1.8 1.8 m 8.2 8.2 l 1.8 8.2 m 8.2 1.8 l S\n"},
        {"<< /Subtype /Stamp /Rect [0 0 10 10] /Name /QVDot >>", "0 0 0 rg\n8 5 m\n"},
        {"<< /Subtype /Stamp /Rect [0 0 10 10] /QVOutline [[0 0 1 0 1] [0 0 /X 1 0 1 1] 5] >>",
         "0 0 0 rg\n0 0 m\n10 0 l\n0 0 m\n10 0 l\n10 10 l\nh\nf\n"},
        {"<< /Subtype /Stamp /Rect [0 0 10 10] /QVOutline 5 0 R /Name /QVDot >>", "8 5 m\n"},
        {"<< /Subtype /Stamp /Rect [0 0 100 50] /QVPicture 9 0 R /QVPictureSize [200 25] >>",
         "q 0.5 0 0 2 0 0 cm /Pic Do Q\n"},
        {"<< /Subtype /Stamp /Rect [0 0 100 50] /QVPicture 9 0 R /QVPictureSize [0 50] >>",
         "<none>"},
        {"<< /Subtype /Stamp /Rect [0 0 100 50] /QVPicture 9 0 R /QVPictureSize [100] >>",
         "<none>"},
        {"<< /Subtype /Stamp /Rect [0 0 100 50] /QVPicture 9 0 R /QVPictureImage true >>",
         "q 100 0 0 50 0 0 cm /Pic Do Q\n"},
        {"<< " + stamp + "/QVStamp true /Name /QVSignHere /C [0 0 1] >>",
         "0 0 1 rg\n0 0 1 RG\n3 w 1 j\n"},
        {"<< /Subtype /Stamp /Rect [0 0 200 40] /QVStamp true /Name /QVSignHere /C [0 0 1] >>",
         "BT\n1 1 1 rg\n"},
        {"<< " + stamp + "/QVStamp true /Name /Approved /C [0 0 1] >>", "BT\n0 0 1 rg\n"},
        {"<< " + stamp + "/QVStamp true /Name /Approved /CA 0.5 >>", "/GS0 gs\n0.896"},
        {"<< /Subtype /Stamp /Rect [0 0 100 40] /QVStamp true /Name /Final /QVByLine () >>",
         "/HelvB 20 Tf\n"},
        {"<< /Subtype /Stamp /Rect [0 0 100 40] /QVStamp true /Name /Final /QVByLine () >>",
         " 19.2 Tm (FINAL) Tj\n/Helv 8.8 Tf\n"},
    };
    // The annotation text labels a failure, as several rows differ in a single key.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.annot);
        if (row.content == "<none>") {
            EXPECT_EQ(drawn(row.annot), "<none>");
        } else {
            EXPECT_THAT(drawn(row.annot), HasSubstr(row.content));
        }
    }

    // An image picture turns with its stamp; one placed by its size does not.
    const auto image = ap::build(dict_of("<< /Subtype /Stamp /Rect [0 0 100 50] /QVPicture 9 0 R "
                                         "/QVPictureImage true /QVPictureRotate 270 >>"));
    ASSERT_TRUE(image.has_value());
    // At 270 degrees the second matrix number is -1, where a turn of 90 would give 1.
    EXPECT_EQ(image->dict.get("Matrix")->as_array()->at(1).as_f64(), -1);
    // The picture is not copied into the stamp. The resource keeps the reference 9 0, so that
    // object has to stay in the document for the stamp to show.
    EXPECT_EQ(image->dict.get("Resources")->as_dict()->get("XObject")->as_dict()->reference("Pic"),
              (ObjRef{9, 0}));
    const auto sized = ap::build(dict_of("<< /Subtype /Stamp /Rect [0 0 100 50] /QVPicture 9 0 R "
                                         "/QVPictureSize [1 1] /QVPictureRotate 270 >>"));
    ASSERT_TRUE(sized.has_value());
    // The same /QVPictureRotate is ignored when /QVPictureSize sets the placement.
    EXPECT_EQ(sized->dict.get("Matrix"), nullptr);

    // A long second line shrinks itself only.
    const std::string by = drawn("<< /Subtype /Stamp /Rect [0 0 100 40] /QVStamp true /Name /Final "
                                 "/QVByLine (A very long line of text for a small stamp) >>");
    // The label keeps the 20 it has with a short second line, while the second line no longer has
    // its usual 8.8.
    EXPECT_THAT(by, HasSubstr("/HelvB 20 Tf\n"));
    EXPECT_THAT(by, Not(HasSubstr("/Helv 8.8 Tf\n")));
    // A face too narrow for any text shows its frame alone.
    const std::string narrow =
        drawn("<< /Subtype /Stamp /Rect [0 0 12 40] /QVStamp true /Name /Final >>");
    // The frame's closing operators are there but no text block is opened, so the narrow stamp is
    // still an appearance and not a refusal.
    EXPECT_THAT(narrow, HasSubstr("h B\n"));
    EXPECT_THAT(narrow, Not(HasSubstr("BT")));
}

TEST(DrawFreeText, BoxBorderAndText) {
    // The box is 200 by 50, and /DA supplies the text's colour and its size of 14.
    const std::string box = "/Subtype /FreeText /Rect [100 100 300 150] /DA (0 0 1 rg /Helv 14 Tf) ";
    // The text is clipped to the box and set 2 inside it, so it starts at x = 102. The first
    // baseline is 0.9 of the size below the inner top: 150 - 2 - 12.6 = 135.4.
    EXPECT_EQ(drawn("<< " + box + "/Contents (Hello) >>"),
              "100 100 200 50 re W n\nBT\n/Helv 14 Tf\n0 0 1 rg\n"
              "1 0 0 1 102 135.4 Tm (Hello) Tj\nET\n");
    // The border of width 1 is stroked half its width inside the edge, and it pushes the text in
    // by 1 more, to 103 and 134.4. /C fills the box here and leaves the border in the text colour.
    // The dash is reset before the text.
    EXPECT_EQ(drawn("<< " + box + "/C [1 1 0] /Border [0 0 1] /Contents (Hi) >>"),
              "1 1 0 rg\n100 100 200 50 re f\n0 0 1 RG\n1 w\n100.5 100.5 199 49 re S\n[] 0 d\n"
              "100 100 200 50 re W n\nBT\n/Helv 14 Tf\n0 0 1 rg\n"
              "1 0 0 1 103 134.4 Tm (Hi) Tj\nET\n");
    // A border of width 0 takes no room, so the text stands where it does without a border.
    EXPECT_THAT(drawn("<< " + box + "/BS << /W 0 >> /Contents (Hi) >>"),
                HasSubstr("1 0 0 1 102 135.4 Tm"));
    // Without /DA the text is black at 12. With no /Contents the box is still a valid appearance,
    // with an empty text block.
    EXPECT_EQ(drawn("<< /Subtype /FreeText /Rect [0 0 50 20] >>"),
              "0 0 50 20 re W n\nBT\n/Helv 12 Tf\n0 0 0 rg\nET\n");

    // Alignment: "Hi" is 13.216 wide at 14; the wrapping width 196.
    struct Row {
        const char* q;
        const char* x;
    };
    // Centred: 102 + (196 - 13.216) / 2 = 193.392. Right: 102 + 182.784 = 284.784. A whole real
    // such as 2.0 is accepted, and anything other than 1 or 2 reads as left.
    for (const Row& row : {Row{"1", "193.392"}, Row{"2", "284.784"}, Row{"2.0", "284.784"},
                           Row{"1.5", "102"}, Row{"3", "102"}, Row{"-1", "102"}}) {
        SCOPED_TRACE(row.q);
        EXPECT_THAT(drawn("<< " + box + "/Contents (Hi) /Q " + row.q + " >>"),
                    HasSubstr(std::string("1 0 0 1 ") + row.x + " 135.4 Tm"));
    }
    // Lines go on while the baseline is not below bottom - size.
    const std::string many = drawn("<< " + box + "/Contents (1\n2\n3\n4\n5\n6\n7) >>");
    // Lines are 1.2 × 14 = 16.8 apart: 135.4, 118.6, 101.8 and then 85. The limit is 100 - 14 =
    // 86, so the third line is the last one written and the fourth is left out.
    EXPECT_THAT(many, HasSubstr("1 0 0 1 102 101.8 Tm (3) Tj"));
    EXPECT_THAT(many, Not(HasSubstr("(4) Tj")));
}

TEST(DrawFreeText, CalloutsAndTurns) {
    const std::string callout = "/Subtype /FreeText /Rect [0 0 200 100] /DA (1 0 0 rg) ";
    // With /CL the text box can only be found through /RD, which must hold four numbers, none of
    // them negative. A missing or short /RD refuses the drawing and does not fall back to the
    // whole rectangle.
    EXPECT_EQ(drawn("<< " + callout + "/CL [0 0 50 50] /RD [5 5 5] >>"), "<none>");
    EXPECT_EQ(drawn("<< " + callout + "/CL [0 0 50 50] >>"), "<none>");
    EXPECT_EQ(drawn("<< " + callout + "/CL [0 0 50 50] /RD [0 0 0 -1] >>"), "<none>");
    // Three numbers do not make pairs of coordinates for the pointer line.
    EXPECT_EQ(drawn("<< " + callout + "/CL [0 0 50] /RD [0 0 0 0] >>"), "<none>");
    // A callout has one ending, so /LE is a single name here, where a line needs an array of two.
    EXPECT_EQ(drawn("<< " + callout + "/CL [0 0 50 50] /RD [0 0 0 0] /LE [/OpenArrow] >>"),
              "<none>");
    // These margins leave a box 200 - 199.5 = 0.5 wide, too narrow for text.
    EXPECT_EQ(drawn("<< " + callout + "/CL [0 0 50 50] /RD [0 0 199.5 0] >>"), "<none>");
    EXPECT_THAT(drawn("<< " + callout + "/CL [0 0 50 50] /RD [0 0 0 0] >>"),
                HasSubstr("0 0 200 100 re W n\n"));
    // The pointer goes from its tip at (10, 10) through the knee at (10, 50) to the text box at
    // (60, 50).
    const std::string arrow =
        drawn("<< " + callout + "/CL [10 10 10 50 60 50] /RD [60 20 10 10] /LE /OpenArrow >>");
    // The pointer is stroked in the red of /DA. At its width of 0.5 the arrow is 7.5 across,
    // against 9 at width 1, so the arms end at 10 ± 3.75 and 10 + 6.495 = 16.495. /RD cuts the
    // rectangle down to the clip: it starts at (60, 20) and measures 200 - 60 - 10 = 130 by 100 -
    // 20 - 10 = 70.
    EXPECT_THAT(arrow, StartsWith("1 0 0 RG\n1 1 1 rg\n0.5 w 1 J 1 j\n10 10 m\n10 50 l\n60 50 l\n"
                                  "S\n6.25 16.495 m 10 10 l 13.75 16.495 l S\n60 20 130 70 re W n\n"));

    const auto turned = ap::build(dict_of(
        "<< /Subtype /FreeText /Rect [0 0 50 200] /QVTextRotate 90 /Contents (Hi) >>"));
    ASSERT_TRUE(turned.has_value());
    // The rectangle is 50 by 200 and the box is laid out as 200 by 50, so lines wrap along the
    // long side before the turn.
    EXPECT_EQ(turned->dict.get("BBox")->as_array()->at(2).as_f64(), 200);
    EXPECT_EQ(turned->dict.get("BBox")->as_array()->at(3).as_f64(), 50);
    std::vector<double> m;
    for (const Object& v : *turned->dict.get("Matrix")->as_array())
        m.push_back(*v.as_f64());
    // The matrix takes (x, y) to (50 - y, x), so the far corner (200, 50) lands on (0, 200) and
    // the turned box fills /Rect.
    EXPECT_EQ(m, (std::vector<double>{0, 1, -1, 0, 50, 0}));
    const auto callout_turned = ap::build(dict_of("<< " + callout +
                                                  "/CL [0 0 50 50] /RD [0 0 0 0] /QVTextRotate 90 >>"));
    ASSERT_TRUE(callout_turned.has_value());
    // A callout ignores the turn: its pointer and text box are placed in the same coordinates as
    // /Rect, and a matrix would move the tip away from its target.
    EXPECT_EQ(callout_turned->dict.get("Matrix"), nullptr);
    // A rectangle only 0.5 wide is refused for turned text, just as it is for a turned stamp.
    EXPECT_EQ(drawn("<< /Subtype /FreeText /Rect [0 0 0.5 200] /QVTextRotate 90 >>"), "<none>");
}

} // namespace

}  // namespace drawings_test
