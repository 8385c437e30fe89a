// Boxes and rules found in rendered page images.

#include "quorvant_forms/detect.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace raster_test {

namespace {

namespace detect = quorvant_forms::detect;
namespace raster = quorvant_forms::detect::raster;
using detect::Rect;
using Rects = std::vector<Rect>;

// A white RGBA image to draw gray rectangles into.
struct Image {
    std::uint32_t w, h;
    std::vector<std::uint8_t> px;
    Image(std::uint32_t width, std::uint32_t height) : w(width), h(height), px(4ull * width * height, 255) {}
    // Pixels x0..x1-1, y0..y1-1 (rows from the top) set to `gray`.
    void fill(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1, std::uint8_t gray = 0) {
        for (std::uint32_t y = y0; y < y1; ++y)
            for (std::uint32_t x = x0; x < x1; ++x)
                for (int c = 0; c < 3; ++c) px[4 * (static_cast<std::size_t>(y) * w + x) + static_cast<std::size_t>(c)] = gray;
    }
    // An outline 2 pixels thick around the inside [x0, x1) x [y0, y1).
    void outline(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1, bool left = true) {
        fill(x0 - 2, y0 - 2, x1 + 2, y0);
        fill(x0 - 2, y1, x1 + 2, y1 + 2);
        if (left) fill(x0 - 2, y0 - 2, x0, y1 + 2);
        fill(x1, y0 - 2, x1 + 2, y1 + 2);
    }
    detect::Shapes shapes(double s) const { return raster::shapes(px, w, h, s); }
};

TEST(RasterShapes, RefusesBadArguments) {
    Image img(100, 100);
    img.outline(20, 20, 80, 60);
    ASSERT_FALSE(img.shapes(1).boxes.empty());
    EXPECT_EQ(img.shapes(0.2), detect::Shapes{});
    EXPECT_EQ(img.shapes(25), detect::Shapes{});
    EXPECT_EQ(img.shapes(std::numeric_limits<double>::quiet_NaN()), detect::Shapes{});
    EXPECT_EQ(raster::shapes(std::vector<std::uint8_t>(4 * 7 * 100, 255), 7, 100, 1), detect::Shapes{});
    EXPECT_EQ(raster::shapes(std::vector<std::uint8_t>(4ull * 4000 * 3001, 255), 4000, 3001, 1), detect::Shapes{});
    std::vector<std::uint8_t> short_by_one(img.px.begin(), img.px.end() - 1);
    EXPECT_EQ(raster::shapes(short_by_one, 100, 100, 1), detect::Shapes{});
}

TEST(RasterShapes, EmptyRectangleIsABoxWithoutLines) {
    // At s = 2 the box reaches one pixel into the drawn lines: the barrier takes one pixel off
    // the blank inside, the pad adds two.
    Image img(400, 200);
    img.outline(102, 82, 302, 122);
    const auto s = img.shapes(2);
    EXPECT_EQ(s.boxes, (Rects{{50.5, 38.5, 151.5, 59.5}}));
    EXPECT_TRUE(s.lines.empty());
    // Without its left side the inside joins the page around it: no box, and the open top and
    // bottom strokes become rules.
    Image open(400, 200);
    open.outline(102, 82, 302, 122, false);
    const auto o = open.shapes(2);
    EXPECT_TRUE(o.boxes.empty());
    EXPECT_EQ(o.lines.size(), 2u);
}

TEST(RasterShapes, SmallSquareWithAMarkIsDropped) {
    Image img(200, 200);
    img.outline(80, 80, 110, 110);
    EXPECT_EQ(img.shapes(2).boxes.size(), 1u);
    // Scattered marks: three dark pixels a row, no straight run of 8.
    for (std::uint32_t y = 90; y < 96; ++y)
        for (std::uint32_t x = 90; x < 96; x += 2) img.fill(x, y, x + 1, y + 1);
    EXPECT_TRUE(img.shapes(2).boxes.empty());
}

TEST(RasterShapes, MarkedTopRowsShrinkTheBox) {
    // A 300 x 60 box at s = 1 whose top 10 rows hold scattered marks: the box runs from one
    // pixel below the marks to two pixels past the blank area's bottom.
    Image img(500, 200);
    img.outline(100, 50, 400, 110);
    for (std::uint32_t y = 52; y < 62; ++y)
        for (std::uint32_t x = 110; x < 390; x += 3) img.fill(x, y, x + 1, y + 1);
    const auto s = img.shapes(1);
    ASSERT_EQ(s.boxes.size(), 1u);
    // Blank region: columns 101..398, rows 51..108 (the barrier takes a pixel); marks in rows
    // 52..61, so the empty band is rows 62..108 and the box starts at 62 + gap.
    EXPECT_EQ(s.boxes[0], (Rect{99, 200.0 - 111, 401, 200.0 - 63}));
}

TEST(RasterShapes, UnderlinesAndTicks) {
    Image img(200, 100);
    img.fill(50, 50, 150, 52);
    EXPECT_EQ(img.shapes(1).lines, (Rects{{50, 49.5, 150, 49.5}}));
    Image shorter(200, 100);
    shorter.fill(50, 50, 69, 52);
    EXPECT_TRUE(shorter.shapes(1).lines.empty());
    // A tick at one end only keeps the rule; at both ends it is a box edge.
    img.fill(50, 44, 51, 52);
    EXPECT_EQ(img.shapes(1).lines.size(), 1u);
    img.fill(149, 44, 150, 52);
    EXPECT_TRUE(img.shapes(1).lines.empty());
    // Gray 150 on white is dark; gray 230 never is.
    Image gray(200, 100);
    gray.fill(50, 50, 150, 52, 150);
    EXPECT_EQ(gray.shapes(1).lines.size(), 1u);
    Image pale(200, 100);
    pale.fill(50, 50, 150, 52, 230);
    EXPECT_TRUE(pale.shapes(1).lines.empty());
}

TEST(RasterRuns, BridgesGapsOfUpToGapPixels) {
    const auto plane = [](const char* row) {
        std::vector<std::uint8_t> out;
        for (const char* c = row; *c != 0; ++c) out.push_back(*c == '1' ? 1 : 0);
        return out;
    };
    const auto dashes = plane("1110111011101110111");
    const auto joined = raster::runs(dashes, static_cast<std::uint32_t>(dashes.size()), 1, 4, 1, true);
    EXPECT_EQ(joined, std::vector<std::uint8_t>(dashes.size(), 1));
    const auto apart = plane("11100111001110011100");
    EXPECT_EQ(raster::runs(apart, static_cast<std::uint32_t>(apart.size()), 1, 4, 1, true),
              std::vector<std::uint8_t>(apart.size(), 0));
    // Vertically the same plane is one pixel per column; stood up as one column it joins.
    EXPECT_EQ(raster::runs(dashes, static_cast<std::uint32_t>(dashes.size()), 1, 4, 1, false),
              std::vector<std::uint8_t>(dashes.size(), 0));
    EXPECT_EQ(raster::runs(dashes, 1, static_cast<std::uint32_t>(dashes.size()), 4, 1, false), joined);
    EXPECT_EQ(raster::runs(apart, 1, static_cast<std::uint32_t>(apart.size()), 4, 1, false),
              std::vector<std::uint8_t>(apart.size(), 0));
    // Two columns side by side keep their own runs: a run in the first, dashes apart in the
    // second.
    std::vector<std::uint8_t> two;
    for (std::size_t y = 0; y < apart.size(); ++y) {
        two.push_back(1);
        two.push_back(apart[y]);
    }
    std::vector<std::uint8_t> expected;
    for (std::size_t y = 0; y < apart.size(); ++y) {
        expected.push_back(1);
        expected.push_back(0);
    }
    EXPECT_EQ(raster::runs(two, 2, static_cast<std::uint32_t>(apart.size()), 4, 1, false), expected);
}

} // namespace

}  // namespace raster_test
