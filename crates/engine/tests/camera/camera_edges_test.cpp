// The corner finder on photos drawn in code, and its steps on hand-made grids, edge maps and
// lines where a test needs exact numbers.

#include "quorvant_engine/camera_edges.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "camera/camera_pictures.hpp"
#include "camera_edges_steps.hpp"

namespace camera_edges_test {
namespace {

namespace ce = quorvant_engine::camera_edges;
namespace steps = quorvant_engine::camera_edges::steps;
using camera_pictures::distance;
using camera_pictures::filled;
using camera_pictures::sheet_photo;
using quorvant_geom::perspective::Point;
using quorvant_geom::perspective::Quad;

constexpr double kDeg = 0.017453292519943295;

void expect_corners_near(const std::optional<Quad>& found, const Quad& want, double tolerance) {
    ASSERT_TRUE(found.has_value());
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_LE(distance((*found)[k], want[k]), tolerance)
            << "found (" << (*found)[k].x << ", " << (*found)[k].y << ") want (" << want[k].x
            << ", " << want[k].y << ")";
    }
}

TEST(CameraEdges, RefusesBadSizesAndByteCounts) {
    struct Case {
        std::uint32_t w, h;
        long extra;  // bytes beyond w * h * 4
    };
    const Case cases[] = {{15, 15, 0}, {15, 40, 0}, {40, 15, 0}, {40, 40, -1}, {40, 40, 1},
                          {0, 0, 0},   {40, 40, -6400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " " + std::to_string(c.extra));
        // A sheet that the finder would otherwise report.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(
            static_cast<long>(std::size_t{c.w} * c.h * 4) + c.extra), 255);
        EXPECT_FALSE(ce::detect_document(bytes, c.w, c.h).has_value());
    }
    // Sizes whose pixel count overflows are refused before any byte is read.
    const std::vector<std::uint8_t> few(64, 0);
    EXPECT_FALSE(ce::detect_document(few, 0xffffffffu, 0xffffffffu).has_value());
    EXPECT_FALSE(ce::detect_document(few, 0x80000000u, 0x80000002u).has_value());
}

TEST(CameraEdges, SixteenPixelsASideIsEnoughForASheet) {
    const Quad sheet{{{3, 3}, {13, 3}, {13, 13}, {3, 13}}};
    expect_corners_near(ce::detect_document(sheet_photo(16, 16, sheet, 250, 0).pixels, 16, 16),
                        sheet, 1.0);
    // One pixel less either way and the same sheet is not looked at.
    EXPECT_FALSE(ce::detect_document(sheet_photo(15, 16, sheet, 250, 0).pixels, 15, 16));
    EXPECT_FALSE(ce::detect_document(sheet_photo(16, 15, sheet, 250, 0).pixels, 16, 15));
}

TEST(CameraEdges, UniformPhotosHaveNoSheet) {
    struct Case {
        const char* name;
        std::uint8_t r, g, b, a;
    };
    const Case cases[] = {{"white", 255, 255, 255, 255},
                          {"black", 0, 0, 0, 255},
                          {"grey", 128, 128, 128, 255},
                          {"transparent", 0, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = filled(640, 480, c.r, c.g, c.b, c.a);
        EXPECT_FALSE(ce::detect_document(p.pixels, p.width, p.height).has_value());
    }
}

TEST(CameraEdges, TransparentPixelsCountAsWhite) {
    // Premultiplied transparent black composites to white.
    const auto p = filled(20, 20, 0, 0, 0, 0);
    const auto grid = steps::luma_grid(p.pixels, 20, 20);
    for (const float v : grid.cells)
        ASSERT_NEAR(v, 255.0f, 0.01f);
    // A transparent sheet on a dark opaque photo is found like a white one.
    const Quad sheet{{{150, 120}, {1000, 120}, {1000, 780}, {150, 780}}};
    const auto photo = sheet_photo(1200, 900, sheet, 0, 40, 0);
    expect_corners_near(ce::detect_document(photo.pixels, 1200, 900), sheet, 4.0);
}

TEST(CameraEdges, GridSizeAndResultScale) {
    struct Case {
        std::uint32_t w, h, block;
        std::size_t gw, gh;
        double scale;
    };
    const Case cases[] = {
        {1200, 900, 3, 400, 300, 3.0},
        {1201, 900, 4, 301, 225, 1201.0 / 301.0},
        {16, 16, 1, 16, 16, 1.0},
        {400, 20, 1, 400, 20, 1.0},
        {401, 20, 2, 201, 10, 401.0 / 201.0},
        {4000, 3000, 10, 400, 300, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const auto g = steps::grid_size(c.w, c.h);
        EXPECT_EQ(g.block, c.block);
        EXPECT_EQ(g.width, c.gw);
        EXPECT_EQ(g.height, c.gh);
        EXPECT_DOUBLE_EQ(steps::result_scale(c.w, c.h, g.width, g.height), c.scale);
    }
}

TEST(CameraEdges, GridCellsAreBlockMeansOfLuminance) {
    // 802 x 20: blocks of 3, the last column of cells one pixel wide.
    auto p = filled(802, 20, 0, 0, 0);
    for (std::uint32_t y = 0; y < 20; ++y) {
        p.at(801, y)[0] = 255;  // the last, narrow cell is pure red
        p.at(0, y)[2] = 90;     // a third of the first cell's pixels are blue
    }
    const auto grid = steps::luma_grid(p.pixels, 802, 20);
    ASSERT_EQ(grid.width, 268u);
    ASSERT_EQ(grid.height, 7u);
    EXPECT_FLOAT_EQ(grid.cells[267], 0.299f * 255.0f);
    EXPECT_NEAR(grid.cells[0], 0.114f * 90.0f / 3.0f, 1e-4f);
    // The bottom row of cells holds two pixel rows (20 = 6 * 3 + 2).
    EXPECT_FLOAT_EQ(grid.cells[6 * 268 + 267], 0.299f * 255.0f);
}

TEST(CameraEdges, BlurIsBinomialWithRepeatedBorders) {
    ce::LumaGrid g{std::vector<float>(25, 0.0f), 5, 5};
    g.cells[2 * 5 + 2] = 16.0f;  // a spike in the middle
    const auto b = ce::blur(g);
    const float want[5][5] = {{0, 0, 0, 0, 0},
                              {0, 1, 2, 1, 0},
                              {0, 2, 4, 2, 0},
                              {0, 1, 2, 1, 0},
                              {0, 0, 0, 0, 0}};
    for (std::size_t y = 0; y < 5; ++y)
        for (std::size_t x = 0; x < 5; ++x)
            EXPECT_FLOAT_EQ(b.cells[y * 5 + x], want[y][x]) << x << "," << y;
    // A spike in a corner counts its clamped copies: 4 + 2 + 2 + 1 sixteenths with the three
    // outside neighbours repeating it, 9/16 in all.
    ce::LumaGrid c{std::vector<float>(9, 0.0f), 3, 3};
    c.cells[0] = 16.0f;
    EXPECT_FLOAT_EQ(ce::blur(c).cells[0], 9.0f);
}

TEST(CameraEdges, ThresholdIsAQuarterOfThe98thPercentile) {
    struct Case {
        const char* name;
        std::vector<float> magnitudes;
        float want;
    };
    std::vector<float> hundred(100);
    for (std::size_t i = 0; i < 100; ++i) hundred[i] = static_cast<float>(i) * 2.0f;  // element 98 is 196
    std::vector<float> with_nan = hundred;
    with_nan.insert(with_nan.begin(), 50, std::nanf(""));
    const Case cases[] = {
        {"hundred", hundred, 49.0f},
        {"not finite left out", with_nan, 49.0f},
        {"weak gradients", {1, 2, 3, 4}, 24.0f},
        {"none finite", {std::nanf(""), INFINITY}, 24.0f},
        {"empty", {}, 24.0f},
        {"single", {400}, 100.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ce::Edge> grads;
        for (const float m : c.magnitudes) grads.push_back({m, 0.0f});
        EXPECT_FLOAT_EQ(steps::edge_threshold(grads), c.want);
    }
}

TEST(CameraEdges, SuppressionKeepsRidgesInsideTheBorder) {
    // A vertical ridge of magnitude along x = 5 with flanks, gradients pointing along x.
    const std::size_t w = 10, h = 10;
    std::vector<ce::Edge> g(w * h, {0.0f, 0.0f});
    for (std::size_t y = 0; y < h; ++y) {
        g[y * w + 4] = {50.0f, 0.0f};
        g[y * w + 5] = {80.0f, 0.0f};
        g[y * w + 6] = {80.0f, 0.0f};  // an equal neighbour does not suppress
        g[y * w + 1] = {90.0f, 0.0f};  // strong but inside the two-cell border
    }
    const auto map = steps::suppress(g, w, h, 24.0f);
    for (std::size_t y = 0; y < h; ++y) {
        SCOPED_TRACE(y);
        const bool inner = y >= 2 && y <= 7;
        EXPECT_FALSE(map.at(4, y).has_value());
        EXPECT_EQ(map.at(5, y).has_value(), inner);
        EXPECT_EQ(map.at(6, y).has_value(), inner);
        EXPECT_FALSE(map.at(1, y).has_value());
    }
    // Below the threshold nothing survives.
    EXPECT_FALSE(steps::suppress(g, w, h, 81.0f).at(5, 4).has_value());
}

// An edge map with segments of edge cells whose gradient points along `normal` radians.
struct Edges {
    steps::EdgeMap map;
    Edges(std::size_t w, std::size_t h) : map{std::vector<std::optional<ce::Edge>>(w * h), w, h} {}
    void segment(Point a, Point b, float normal, float magnitude = 100.0f) {
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        const auto n = static_cast<int>(std::ceil(len * 2)) + 1;
        for (int i = 0; i <= n; ++i) {
            const double t = static_cast<double>(i) / n;
            const auto x = static_cast<long>(std::lround(a.x + (b.x - a.x) * t));
            const auto y = static_cast<long>(std::lround(a.y + (b.y - a.y) * t));
            if (x < 0 || y < 0 || x >= static_cast<long>(map.width) || y >= static_cast<long>(map.height)) continue;
            map.cells[static_cast<std::size_t>(y) * map.width + static_cast<std::size_t>(x)] =
                ce::Edge{magnitude, normal};
        }
    }
    // The outline of an axis-aligned rectangle, gradients across each side.
    void rectangle(double x0, double y0, double x1, double y1) {
        const auto pi = std::numbers::pi_v<float>;
        segment({x0, y0}, {x1, y0}, pi / 2);
        segment({x0, y1}, {x1, y1}, -pi / 2);
        segment({x0, y0}, {x0, y1}, 0.0f);
        segment({x1, y0}, {x1, y1}, pi);
    }
};

ce::Line line(int degrees, double rho) {
    return {degrees * kDeg, rho};
}

TEST(CameraEdges, HoughFindsEachSideOnceAndClearsWrappedRows) {
    Edges e(200, 160);
    e.rectangle(30, 20, 170, 140);
    const auto lines = steps::hough_lines(e.map);
    ASSERT_GE(lines.size(), 4u);
    // The four sides are the four strongest lines, the longer sides first.
    std::vector<std::pair<long, long>> top;
    for (std::size_t i = 0; i < 4; ++i)
        top.emplace_back(std::lround(lines[i].theta / kDeg), std::lround(lines[i].rho));
    EXPECT_EQ(top[0].first, 90);
    EXPECT_EQ(top[1].first, 90);
    EXPECT_EQ(top[2].first, 0);
    EXPECT_EQ(top[3].first, 0);
    // The vertical sides vote near 0 degrees and near 180 (as 179, 178, ... with negated rho):
    // clearing the peak at 0 also clears those mirrored votes, so no line near 175..179 with
    // rho near -30 or -170 follows.
    for (const auto& l : lines) {
        const long deg = std::lround(l.theta / kDeg);
        if (deg >= 174) {
            EXPECT_GT(std::abs(std::lround(l.rho) + 30), 6) << deg << " " << l.rho;
            EXPECT_GT(std::abs(std::lround(l.rho) + 170), 6) << deg << " " << l.rho;
        }
    }
    EXPECT_LE(lines.size(), 24u);
    // No edges, no lines.
    EXPECT_TRUE(steps::hough_lines(Edges(50, 50).map).empty());
}

TEST(CameraEdges, CandidatesNeedLinesOfBothKinds) {
    Edges e(200, 200);
    e.rectangle(20, 20, 180, 180);
    struct Case {
        const char* name;
        std::vector<ce::Line> lines;
        bool found;
    };
    const Case cases[] = {
        {"four sides", {line(90, 20), line(90, 180), line(0, 20), line(0, 180)}, true},
        {"ruled: only near-horizontal", {line(90, 20), line(90, 60), line(90, 100), line(90, 180)}, false},
        {"one vertical", {line(90, 20), line(90, 180), line(0, 20)}, false},
        // 45 degrees counts as near-horizontal and 44 as near-vertical.
        {"135 and 45 are horizontal", {line(135, 20), line(45, 180), line(90, 20), line(90, 180)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(steps::best_candidate(c.lines, e.map).has_value(), c.found);
    }
}

TEST(CameraEdges, AreaAndBoxLimits) {
    // Grid 100 x 100: the area floor is 1200 cells, the box -2 ... 102.
    struct Case {
        const char* name;
        double x0, y0, x1, y1;
        bool found;
    };
    const Case cases[] = {
        {"12.25 % of the grid", 10, 10, 45, 45, true},    // 35 x 35 = 1225
        {"11.56 % of the grid", 10, 10, 44, 44, false},   // 34 x 34 = 1156
        // A side outside the grid is backed by the edge cells on the grid's border, which its
        // outermost probes reach; the box alone decides.
        {"corners 2 % outside", -2, 10, 60, 60, true},
        {"corners 2.4 % outside", -2.4, 10, 60, 60, false},
        {"top 1.9 % above", 30, -1.9, 90, 60, true},
        {"top 2.4 % above", 30, -2.4, 90, 60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Edges e(100, 100);
        e.rectangle(std::clamp(c.x0, 0.0, 99.0), std::clamp(c.y0, 0.0, 99.0),
                    std::clamp(c.x1, 0.0, 99.0), std::clamp(c.y1, 0.0, 99.0));
        const std::vector<ce::Line> lines = {line(90, c.y0), line(90, c.y1), line(0, c.x0),
                                             line(0, c.x1)};
        const auto best = steps::best_candidate(lines, e.map);
        ASSERT_EQ(best.has_value(), c.found);
        if (best) {
            EXPECT_DOUBLE_EQ(best->corners[0].x, c.x0);
            EXPECT_DOUBLE_EQ(best->corners[2].y, c.y1);
        }
    }
}

TEST(CameraEdges, EqualScoresKeepTheFirstCandidate) {
    // Two equal sheets one above the other; the quads spanning both are too thinly backed.
    Edges e(200, 220);
    e.rectangle(20, 10, 180, 60);
    e.rectangle(20, 160, 180, 210);
    const ce::Line a0 = line(90, 10), a1 = line(90, 60), b0 = line(90, 160), b1 = line(90, 210);
    const ce::Line left = line(0, 20), right = line(0, 180);
    struct Case {
        const char* name;
        std::vector<ce::Line> lines;
        double top;
    };
    const Case cases[] = {
        {"upper first", {a0, a1, b0, b1, left, right}, 10},
        {"lower first", {b0, b1, a0, a1, left, right}, 160},
        {"verticals first", {left, right, b0, b1, a0, a1}, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto best = steps::best_candidate(c.lines, e.map);
        ASSERT_TRUE(best.has_value());
        EXPECT_DOUBLE_EQ(best->corners[0].y, c.top);
        EXPECT_DOUBLE_EQ(best->coverage[0], 1.0);
    }
}

TEST(CameraEdges, CoverageCountsMatchingDirectionsWithinTwoCells) {
    const auto pi = std::numbers::pi_v<float>;
    struct Case {
        const char* name;
        double offset;     // of the edge cells from the side, across it
        float direction;   // of their gradients
        double share;      // of the side that has edge cells
        double want;
    };
    const Case cases[] = {
        {"on the side", 0, pi / 2, 1.0, 1.0},
        {"two cells off", 2, pi / 2, 1.0, 1.0},
        {"three cells off", 3, pi / 2, 1.0, 0.0},
        {"opposite gradient", 0, -pi / 2, 1.0, 1.0},
        {"0.3 rad off", 0, pi / 2 + 0.3f, 1.0, 1.0},
        {"0.4 rad off", 0, pi / 2 + 0.4f, 1.0, 0.0},
        {"across the side", 0, 0.0f, 1.0, 0.0},
        {"left half", 0, pi / 2, 0.5, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Edges e(120, 40);
        // The side runs from x = 10 to x = 110 on y = 20; samples sit between 15 and 105.
        e.segment({10, 20 + c.offset}, {10 + 100 * c.share, 20 + c.offset}, c.direction);
        EXPECT_NEAR(steps::side_coverage({10, 20}, {110, 20}, e.map), c.want, 0.02);
    }
    Edges none(10, 10);
    EXPECT_EQ(steps::side_coverage({5, 5}, {5.5, 5.5}, none.map), 0.0);
}

TEST(CameraEdges, RefinementFitsTheSidesOrGivesUp) {
    const auto pi = std::numbers::pi_v<float>;
    const Quad square{{{40, 40}, {160, 40}, {160, 160}, {40, 160}}};
    {
        SCOPED_TRACE("edges two cells outside move the corners out");
        Edges e(200, 200);
        e.rectangle(38, 38, 162, 162);
        const Quad r = steps::refine(square, e.map);
        EXPECT_NEAR(r[0].x, 38, 1e-9);
        EXPECT_NEAR(r[0].y, 38, 1e-9);
        EXPECT_NEAR(r[2].x, 162, 1e-9);
        EXPECT_NEAR(r[2].y, 162, 1e-9);
    }
    {
        SCOPED_TRACE("a side backed by fewer than ten cells");
        Edges e(200, 200);
        e.rectangle(38, 38, 162, 162);
        for (std::size_t x = 0; x < 200; ++x)
            for (std::size_t y = 150; y < 200; ++y) e.map.cells[y * 200 + x].reset();
        e.segment({60, 162}, {66, 162}, -pi / 2);  // seven cells
        EXPECT_EQ(steps::refine(square, e.map), square);
    }
    {
        SCOPED_TRACE("a side under four cells");
        const Quad kite{{{40, 40}, {43, 40}, {160, 160}, {40, 160}}};
        Edges e(200, 200);
        e.rectangle(38, 38, 162, 162);
        EXPECT_EQ(steps::refine(kite, e.map), kite);
    }
    {
        // A parallelogram with 30-degree corners: sides moved 2.5 cells outwards move its
        // sharp corners by 2.5 / sin(15 degrees), about 9.7 cells.
        SCOPED_TRACE("corners that would move more than six cells");
        const double c = std::cos(pi / 6), s = std::sin(pi / 6);
        const Quad slanted{{{20, 60}, {120, 60}, {120 + 100 * c, 60 + 100 * s}, {20 + 100 * c, 60 + 100 * s}}};
        Edges e(220, 200);
        const auto shift = [&](Point a, Point b, double d) {
            const double len = std::hypot(b.x - a.x, b.y - a.y);
            const Point n{(b.y - a.y) / len, -(b.x - a.x) / len};  // outwards for this winding
            return std::pair<Point, Point>{{a.x + n.x * d, a.y + n.y * d}, {b.x + n.x * d, b.y + n.y * d}};
        };
        for (std::size_t k = 0; k < 4; ++k) {
            const Point a = slanted[k], b = slanted[(k + 1) % 4];
            const auto [sa, sb] = shift(a, b, 2.5);
            const auto normal = static_cast<float>(std::atan2(b.x - a.x, -(b.y - a.y)));
            e.segment(sa, sb, normal);
        }
        EXPECT_EQ(steps::refine(slanted, e.map), slanted);
        // The same edges on the side lines themselves refine without moving far.
        Edges on(220, 200);
        for (std::size_t k = 0; k < 4; ++k) {
            const Point a = slanted[k], b = slanted[(k + 1) % 4];
            on.segment(a, b, static_cast<float>(std::atan2(b.x - a.x, -(b.y - a.y))));
        }
        const Quad r = steps::refine(slanted, on.map);
        EXPECT_NE(r, slanted);
        for (std::size_t k = 0; k < 4; ++k) EXPECT_LT(distance(r[k], slanted[k]), 1.0);
    }
}

TEST(CameraEdges, FindsAxisAlignedSheets) {
    struct Case {
        const char* name;
        std::uint32_t w, h;
        Quad sheet;
    };
    const Case cases[] = {
        {"half of 1200 x 900, f = 3", 1200, 900, {{{150, 120}, {1000, 120}, {1000, 780}, {150, 780}}}},
        {"1201 x 900, f = 4", 1201, 900, {{{160, 100}, {1150, 100}, {1150, 820}, {160, 820}}}},
        {"portrait 900 x 1200", 900, 1200, {{{100, 200}, {780, 200}, {780, 1100}, {100, 1100}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto photo = sheet_photo(c.w, c.h, c.sheet);
        expect_corners_near(ce::detect_document(photo.pixels, c.w, c.h), c.sheet, 4.0);
    }
}

TEST(CameraEdges, FindsATurnedSheetInOrder) {
    // Turned by 12 degrees about the photo's centre; the top-left corner comes first.
    const double a = 12 * kDeg;
    Quad sheet;
    const Point base[4] = {{-330, -250}, {330, -250}, {330, 250}, {-330, 250}};
    for (std::size_t k = 0; k < 4; ++k) {
        sheet[k] = {600 + base[k].x * std::cos(a) - base[k].y * std::sin(a),
                    450 + base[k].x * std::sin(a) + base[k].y * std::cos(a)};
    }
    const auto photo = sheet_photo(1200, 900, sheet);
    expect_corners_near(ce::detect_document(photo.pixels, 1200, 900), sheet, 4.0);
}

TEST(CameraEdges, RuledPaperFillingThePhotoHasNoSheet) {
    auto p = filled(800, 600, 245, 245, 245);
    for (std::uint32_t y = 20; y < 600; y += 30)
        for (std::uint32_t x = 0; x < 800; ++x)
            for (std::uint32_t t = 0; t < 3; ++t) {
                std::uint8_t* px = p.at(x, y + t);
                px[0] = 60;
                px[1] = 80;
                px[2] = 160;
            }
    EXPECT_FALSE(ce::detect_document(p.pixels, 800, 600).has_value());
}

TEST(CameraEdges, SmallSheetsAreNotDocuments) {
    // About 9 % of the photo: below the area floor.
    const Quad sheet{{{500, 350}, {860, 350}, {860, 590}, {500, 590}}};
    const auto photo = sheet_photo(1200, 900, sheet);
    EXPECT_FALSE(ce::detect_document(photo.pixels, 1200, 900).has_value());
}

}  // namespace
}  // namespace camera_edges_test
