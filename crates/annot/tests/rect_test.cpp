// The rectangle of a new annotation, the bounding box and the smoothing of ink strokes.

#include "quorvant_annot/appearance.hpp"
#include "quorvant_annot/create.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace rect_test {

namespace {

namespace shape = quorvant_annot::shape;
using quorvant_annot::LineEnding;
using quorvant_annot::Point;
using quorvant_annot::Rect;
using quorvant_annot::Shape;
using quorvant_annot::create::bounds;
using quorvant_annot::create::rect_for;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A null refusal means that rect holds the expected rectangle. Otherwise rect is left empty and is
// not read.
struct Row {
    const char* name;
    Shape shape;
    double width;
    std::optional<Rect> rect;      // the rectangle, or
    const char* refusal = nullptr; // the refusal's phrase
};

// A side below 1 is refused for a square, a text box and a caret, while a picture 0.5 wide passes
// and only one of width 0 is refused as empty. Three points on one line make no polygon, yet they
// are a valid polyline. A quad with a NaN is dropped, which leaves the redaction with none.
TEST(RectFor, Table) {
    const quorvant_annot::Quad flat{0, 0, 10, 0, 0, 0, 10, 0};
    // The margin around a plain stroke is the line width, but at least 1: width 2 turns the line
    // from 0 to 100 into -2 to 102, while 0 and NaN give 1. An ending raises it to seven times
    // that, 14 for width 2 and 7 for width 0. Markup takes no margin, even at width 5. The callout
    // reaches 10.5 past its tip, 20 - 10.5 = 9.5, and keeps the far corner of its box.
    const Row rows[] = {
        {"note", shape::Note{{}, {100, 700}}, 1, Rect{100, 680, 120, 700}},
        {"attachment", shape::FileAttachment{{}, {0, 0}, "a", {}}, 1, Rect{0, -20, 20, 0}},
        {"note off the page", shape::Note{{}, {1e7, 0}}, 1, {}, "position"},
        {"square, corners in any order", shape::Square{{50, 60, 10, 20}}, 3, Rect{10, 20, 50, 60}},
        {"square too narrow", shape::Square{{10, 10, 10.5, 50}}, 1, {}, "rectangle (too small)"},
        {"picture of the same rectangle", shape::Picture{false, {10, 10, 10.5, 50}, {}, {}, ""}, 1,
         Rect{10, 10, 10.5, 50}},
        {"empty picture",
         shape::Picture{false, {10, 10, 10, 50}, {}, {}, ""},
         1,
         {},
         "rectangle (empty)"},
        {"stamp", shape::Stamp{{}, {0, 0, 80, 30}, {}}, 1, Rect{0, 0, 80, 30}},
        {"text box too low", shape::TextBox{12, {0, 0, 80, 0.5}}, 1, {}, "rectangle (too small)"},
        {"caret", shape::Caret{{0, 0, 1, 1}}, 1, Rect{0, 0, 1, 1}},
        {"caret too small", shape::Caret{{0, 0, 1, 0.9}}, 1, {}, "caret"},
        {"markup of a zero-area quad", shape::Markup{{}, {flat}}, 5, Rect{0, 0, 10, 0}},
        {"markup over two quads", shape::Markup{{}, {flat, {5, 30, 20, 30, 5, 20, 20, 20}}}, 1,
         Rect{0, 0, 20, 30}},
        {"markup without quads", shape::Markup{}, 1, {}, "text area (no quadrilaterals)"},
        {"redaction with a NaN",
         shape::Redaction{{}, {{0, 0, 1, 1, kNaN, 0, 1, 1}}, ""},
         1,
         {},
         "text area (no quadrilaterals)"},
        {"short line", shape::Line{{}, {}, {0, 0}, {0.6, 0.6}}, 1, {}, "line (too short)"},
        {"line", shape::Line{{}, {}, {0, 0}, {100, 0}}, 2, Rect{-2, -2, 102, 2}},
        {"arrow", shape::Line{LineEnding::None, LineEnding::OpenArrow, {0, 0}, {100, 0}}, 2,
         Rect{-14, -14, 114, 14}},
        {"line with a NaN width", shape::Line{{}, {}, {0, 0}, {100, 0}}, kNaN,
         Rect{-1, -1, 101, 1}},
        {"ink of one point", shape::Ink{{{{5, 5}}}}, 0, Rect{4, 4, 6, 6}},
        {"ink of empty strokes", shape::Ink{{{}, {}}}, 1, {}, "drawing (no points)"},
        {"ink without strokes", shape::InkSignature{}, 1, {}, "drawing (no points)"},
        {"flat polygon",
         shape::Polygon{false, {{0, 0}, {5, 0}, {10, 0}}},
         1,
         {},
         "polygon (it needs three points)"},
        {"two-point polygon",
         shape::Polygon{false, {{0, 0}, {5, 5}}},
         1,
         {},
         "polygon (it needs three points)"},
        {"polygon", shape::Polygon{false, {{0, 0}, {10, 0}, {0, 10}}}, 2, Rect{-2, -2, 12, 12}},
        {"cloud", shape::Polygon{true, {{0, 0}, {10, 0}, {0, 10}}}, 2,
         Rect{-15.5, -15.5, 25.5, 25.5}},
        {"flat polyline", shape::PolyLine{{}, {}, {{0, 0}, {5, 0}, {10, 0}}}, 0,
         Rect{-1, -1, 11, 1}},
        {"one-point polyline",
         shape::PolyLine{{}, {}, {{0, 0}}},
         0,
         {},
         "connected lines (they need two points)"},
        {"polyline with an ending", shape::PolyLine{LineEnding::Square, {}, {{0, 0}, {10, 0}}}, 0,
         Rect{-7, -7, 17, 7}},
        {"callout", shape::Callout{{}, {100, 100, 200, 150}, {80, 120}, {20, 20}, 12}, 1,
         Rect{9.5, 9.5, 200, 150}},
        {"callout with a tiny box",
         shape::Callout{{}, {100, 100, 200, 100.5}, {0, 0}, {0, 0}, 12},
         1,
         {},
         "callout"},
        {"callout tip out of range",
         shape::Callout{{}, {100, 100, 200, 150}, {0, 0}, {kInf, 0}, 12},
         1,
         {},
         "callout"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto r = rect_for(row.shape, row.width);
        if (row.refusal) {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().message(), std::string("invalid ") + row.refusal);
        } else {
            ASSERT_TRUE(r.has_value()) << r.error().message();
            EXPECT_EQ(*r, *row.rect);
        }
    }
}

TEST(RectFor, UsableCoordinates) {
    // The usable range ends before 10 million on either side, so 1e7 itself is refused and
    // 9,999,999 below is accepted. One bad coordinate is enough, even in the second point of a
    // stroke.
    for (const double v : {1e7, -1e7, 2e7, kInf, -kInf, kNaN}) {
        SCOPED_TRACE(v);
        EXPECT_FALSE(rect_for(shape::Square{{0, 0, v, 10}}, 1).has_value());
        EXPECT_FALSE(rect_for(shape::Ink{{{{0, 0}, {1, v}}}}, 1).has_value());
        EXPECT_FALSE(rect_for(shape::Note{{}, {v, 0}}, 1).has_value());
    }
    EXPECT_EQ(rect_for(shape::Square{{0, 0, 9'999'999, 10}}, 1).value(),
              (Rect{0, 0, 9'999'999, 10}));
    EXPECT_EQ(rect_for(shape::Square{{-9'999'999, 0, 0, 10}}, 1).value(),
              (Rect{-9'999'999, 0, 0, 10}));
}

// An ink stroke's rectangle holds its smoothed curve, which swings past the points.
TEST(RectFor, InkTakesInTheCurve) {
    const std::vector<Point> hill{{0, 0}, {10, 10}, {20, 10}, {30, 0}};
    const auto r = rect_for(shape::Ink{{hill}}, 0).value();
    // The control points between the two upper points lie at y = 10 + 10/6, about 11.67, so the
    // top of the rectangle comes to about 12.67 with the margin of 1.
    const auto segments = quorvant_annot::appearance::smooth_segments(hill);
    ASSERT_EQ(segments.size(), 3u);
    // The range starts from the points' own heights, 0 to 10, and is widened by the control
    // points. Those enclose the curve, so the result may lie a little outside it.
    double lo = 0, hi = 10;
    for (const auto& s : segments) {
        lo = std::min({lo, s.c1.second, s.c2.second});
        hi = std::max({hi, s.c1.second, s.c2.second});
    }
    // Without this the test would also pass for a rectangle made from the points alone.
    EXPECT_GT(hi, 10);
    EXPECT_EQ(r, (Rect{-1, lo - 1, 31, hi + 1}));
    // Two points add only themselves.
    EXPECT_EQ(rect_for(shape::Ink{{{{0, 0}, {10, 10}}}}, 0).value(), (Rect{-1, -1, 11, 11}));
}

// A control point is set off from its point by a sixth of the chord between that point's
// neighbours. An end point stands in for its own missing neighbour.
TEST(SmoothSegments, CatmullRomThroughThePoints) {
    using quorvant_annot::appearance::CubicSegment;
    using quorvant_annot::appearance::smooth_segments;
    EXPECT_TRUE(smooth_segments({}).empty());
    const std::vector<Point> one{{1, 1}};
    EXPECT_TRUE(smooth_segments(one).empty());
    const std::vector<Point> two{{0, 0}, {6, 12}};
    // A segment holds two control points and its end; its start is the end of the one before, or
    // the first point. The step is (6, 12) / 6 = (1, 2), added at the start and taken off at the
    // end.
    EXPECT_EQ(smooth_segments(two), (std::vector<CubicSegment>{{{1, 2}, {5, 10}, {6, 12}}}));
    const std::vector<Point> three{{0, 0}, {6, 6}, {12, 0}};
    // The neighbours of the middle point are (0, 0) and (12, 0), so the step there is (2, 0). The
    // controls around (6, 6) become (4, 6) and (8, 6), in one line with it, which keeps the curve
    // smooth at the joint.
    EXPECT_EQ(smooth_segments(three),
              (std::vector<CubicSegment>{{{1, 1}, {4, 6}, {6, 6}}, {{8, 6}, {11, 1}, {12, 0}}}));
}

TEST(Bounds, SmallestRectangle) {
    EXPECT_EQ(bounds({}), std::nullopt);
    const std::vector<Point> points{{3, 4}, {-1, 8}, {kNaN, 2}, {5, kNaN}};
    // A NaN drops only its own coordinate, not the point: (NaN, 2) still gives the lowest y and
    // (5, NaN) the highest x.
    EXPECT_EQ(bounds(points), (Rect{-1, 2, 5, 8}));
}

} // namespace

}  // namespace rect_test
