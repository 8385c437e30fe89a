#include "quorvant_geom/perspective.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace perspective_test {

namespace {

using quorvant_geom::perspective::Homography;
using quorvant_geom::perspective::order_quad;
using quorvant_geom::perspective::Point;
using quorvant_geom::perspective::Quad;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::string show(const Quad& q) {
    std::string s;
    for (const Point p : q)
        s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    return s;
}

TEST(OrderQuad, PutsCornersInOrder) {
    struct Case {
        Quad in;
        Quad want;
    };
    const std::vector<Case> cases = {
        {{{{10, 10}, {0, 0}, {0, 10}, {10, 0}}}, {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}},
        // Turned by 45 degrees: (5, 0) and (0, 5) share the smallest sum; the earlier in angle
        // order wins.
        {{{{0, 5}, {5, 10}, {10, 5}, {5, 0}}}, {{{5, 0}, {10, 5}, {5, 10}, {0, 5}}}},
        // Already ordered, and reversed.
        {{{{0, 0}, {4, 0}, {4, 3}, {0, 3}}}, {{{0, 0}, {4, 0}, {4, 3}, {0, 3}}}},
        {{{{0, 3}, {4, 3}, {4, 0}, {0, 0}}}, {{{0, 0}, {4, 0}, {4, 3}, {0, 3}}}},
        // A photographed page: a general convex quad.
        {{{{512, 40}, {30, 700}, {20, 10}, {600, 650}}},
         {{{20, 10}, {512, 40}, {600, 650}, {30, 700}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(show(c.in));
        const auto got = order_quad(c.in);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, c.want) << show(*got);
    }
}

TEST(OrderQuad, RefusesUnusableShapes) {
    const std::vector<std::pair<const char*, Quad>> cases = {
        {"two equal points", {{{0, 0}, {0, 0}, {10, 10}, {0, 10}}}},
        {"three on a line", {{{0, 0}, {5, 0}, {10, 0}, {5, 10}}}},
        {"concave", {{{0, 0}, {10, 0}, {3, 3}, {0, 10}}}},
        {"nearly flat", {{{0, 0}, {1000, 0}, {1000, 1e-5}, {0, 1e-5}}}},
        {"all equal", {{{1, 1}, {1, 1}, {1, 1}, {1, 1}}}},
        {"NaN", {{{0, 0}, {10, 0}, {10, kNaN}, {0, 10}}}},
        {"infinite", {{{0, 0}, {kInf, 0}, {10, 10}, {0, 10}}}},
        {"minus infinite", {{{0, 0}, {10, 0}, {10, 10}, {-kInf, 10}}}},
    };
    for (const auto& [name, q] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(order_quad(q).has_value());
    }
}

constexpr Quad kUnit{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};

TEST(Homography, SolvesKnownTransforms) {
    struct Case {
        const char* name;
        Quad src, dst;
        std::array<double, 9> want;
    };
    const std::vector<Case> cases = {
        {"identity", kUnit, kUnit, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"stretch x", kUnit, {{{0, 0}, {2, 0}, {2, 1}, {0, 1}}}, {2, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"translate", kUnit, {{{3, 4}, {4, 4}, {4, 5}, {3, 5}}}, {1, 0, 3, 0, 1, 4, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto h = Homography::from_points(c.src, c.dst);
        ASSERT_TRUE(h.has_value());
        for (std::size_t k = 0; k < 9; ++k)
            EXPECT_NEAR(h->h[k], c.want[k], 1e-12) << "h" << k;
        EXPECT_EQ(h->h[8], 1.0);
    }
}

TEST(Homography, ReproducesItsTargets) {
    // The use it exists for: output image corners onto a photographed, perspective-skewed page.
    const Quad out{{{0, 0}, {850, 0}, {850, 1100}, {0, 1100}}};
    const Quad photo{{{112.5, 80.25}, {1900, 140}, {2010.75, 2950}, {40, 2700.5}}};
    const auto h = Homography::from_points(out, photo);
    ASSERT_TRUE(h.has_value());
    EXPECT_NE(h->h[6], 0.0);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto p = h->map(out[i]);
        ASSERT_TRUE(p.has_value());
        EXPECT_NEAR(p->x, photo[i].x, 1e-6 * 2011);
        EXPECT_NEAR(p->y, photo[i].y, 1e-6 * 2951);
    }
    // A point inside maps inside the photographed quad's bounding box.
    const auto mid = h->map({425, 550});
    ASSERT_TRUE(mid.has_value());
    EXPECT_GT(mid->x, 40);
    EXPECT_LT(mid->x, 2010.75);
}

TEST(Homography, RefusesIllConditionedInput) {
    const Quad good = kUnit;
    const std::vector<std::pair<const char*, std::pair<Quad, Quad>>> cases = {
        {"three sources on a line", {{{{0, 0}, {1, 1}, {2, 2}, {0, 1}}}, good}},
        {"all sources equal", {{{{1, 1}, {1, 1}, {1, 1}, {1, 1}}}, good}},
        {"NaN source", {{{{0, 0}, {1, kNaN}, {1, 1}, {0, 1}}}, good}},
        {"infinite target", {good, {{{0, 0}, {1, 0}, {kInf, 1}, {0, 1}}}}},
        // Targets that would need a source corner mapped through infinity.
        {"three targets on a line", {good, {{{0, 0}, {1, 1}, {2, 2}, {0, 1}}}}},
    };
    for (const auto& [name, pair] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Homography::from_points(pair.first, pair.second).has_value());
    }
}

} // namespace

}  // namespace perspective_test
