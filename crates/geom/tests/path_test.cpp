#include "quorvant_geom/path.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace path_test {

using namespace quorvant_geom::path;

namespace {

Path square(double x0, double y0, double x1, double y1, bool clockwise = false) {
    Path p;
    p.move_to({x0, y0});
    if (clockwise) {
        p.line_to({x0, y1});
        p.line_to({x1, y1});
        p.line_to({x1, y0});
    } else {
        p.line_to({x1, y0});
        p.line_to({x1, y1});
        p.line_to({x0, y1});
    }
    p.close();
    return p;
}

}  // namespace

TEST(PathBounds, CurvesByTheirExtremaNotTheirControlPoints) {
    // A cubic from (0,0) to (10,0) with both controls at height 10 peaks at 7.5.
    Path c;
    c.move_to({0, 0});
    c.cubic_to({0, 10}, {10, 10}, {10, 0});
    auto b = c.bounds();
    ASSERT_TRUE(b);
    EXPECT_DOUBLE_EQ(b->x0, 0);
    EXPECT_DOUBLE_EQ(b->x1, 10);
    EXPECT_DOUBLE_EQ(b->y0, 0);
    EXPECT_NEAR(b->y1, 7.5, 1e-12);

    // A quadratic with its control at (5, 10) peaks at 5.
    Path q;
    q.move_to({0, 0});
    q.quad_to({5, 10}, {10, 0});
    ASSERT_TRUE(q.bounds());
    EXPECT_NEAR(q.bounds()->y1, 5.0, 1e-12);

    // An S-curve overshoots its end points on x on both sides.
    Path s;
    s.move_to({0, 0});
    s.cubic_to({-10, 3}, {20, 6}, {10, 10});
    auto sb = s.bounds();
    ASSERT_TRUE(sb);
    EXPECT_LT(sb->x0, 0.0);
    EXPECT_GT(sb->x0, -10.0);
    EXPECT_GT(sb->x1, 10.0);
    EXPECT_LT(sb->x1, 20.0);
    // Check the extremes against a dense sampling.
    double lo = 0, hi = 0;
    for (int i = 0; i <= 100000; ++i) {
        double t = i / 100000.0, u = 1 - t;
        double x = 3 * u * u * t * -10 + 3 * u * t * t * 20 + t * t * t * 10;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    EXPECT_NEAR(sb->x0, lo, 1e-6);
    EXPECT_NEAR(sb->x1, hi, 1e-6);
}

TEST(PathBounds, EmptyLoneMoveAndNotANumber) {
    EXPECT_FALSE(Path{}.bounds());
    Path m;
    m.move_to({3, 4});
    EXPECT_EQ(m.bounds(), (Box{3, 4, 3, 4}));
    Path n;
    n.move_to({NAN, 1});
    n.line_to({5, NAN});
    n.line_to({2, 7});
    EXPECT_EQ(n.bounds(), (Box{2, 1, 5, 7}));
}

TEST(PathWinding, SquaresNestedAndOpposed) {
    Path same = square(0, 0, 100, 100);
    const Path inner = square(25, 25, 75, 75);
    for (const Element& e : inner.elements()) {
        switch (e.verb) {
        case Verb::Move: same.move_to(e.pts[0]); break;
        case Verb::Line: same.line_to(e.pts[0]); break;
        default: same.close();
        }
    }
    EXPECT_EQ(same.winding({50, 50}), 2);   // nonzero: inside, even-odd: outside
    EXPECT_EQ(same.winding({10, 50}), 1);
    EXPECT_EQ(same.winding({150, 50}), 0);
    EXPECT_EQ(square(0, 0, 10, 10, true).winding({5, 5}), -1);
}

TEST(PathWinding, UnclosedSubpathsCloseAndCurvesCountExactly) {
    Path open;
    open.move_to({0, 0});
    open.line_to({10, 0});
    open.line_to({10, 10});
    open.line_to({0, 10});
    EXPECT_EQ(open.winding({5, 5}), 1);

    // A half disc bounded by a cubic arc: points just inside and outside the arc.
    Path dome;
    dome.move_to({0, 0});
    dome.cubic_to({0, 10}, {10, 10}, {10, 0});
    dome.close();
    EXPECT_EQ(std::abs(dome.winding({5, 7.4})), 1);
    EXPECT_EQ(dome.winding({5, 7.6}), 0);
    EXPECT_EQ(dome.winding({-1, 1}), 0);
    EXPECT_EQ(dome.winding({11, 1}), 0);
    Path bowl;
    bowl.move_to({0, 0});
    bowl.quad_to({5, 10}, {10, 0});
    bowl.close();
    EXPECT_EQ(std::abs(bowl.winding({5, 4.9})), 1);
    EXPECT_EQ(bowl.winding({5, 5.1}), 0);
    EXPECT_EQ(bowl.winding({NAN, 1}), 0);
}

TEST(PathCurrent, EndsAndCloses) {
    Path p;
    EXPECT_FALSE(p.current());
    p.move_to({1, 2});
    p.cubic_to({3, 3}, {4, 4}, {5, 6});
    EXPECT_EQ(p.current(), (Point{5, 6}));
    p.close();
    EXPECT_EQ(p.current(), (Point{1, 2}));
}

}  // namespace path_test
