// The area snapshot's scale, pixel rectangle and size limit, and which marquees start one.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "quorvant_ui/canvas/zoom_snap.hpp"

namespace snap_test {

namespace {

namespace zs = quorvant_ui::canvas::zoom_snap;

// Checks the sums behind an area snapshot: scale gives the render scale, pixel_rect turns an area
// into pixels at that scale, fits limits their number, and starts decides whether a marquee is
// large enough to begin.
TEST(Snapshot, ScaleIsPixelsPerPointTimesZoomWithinLimits) {
    struct Row {
        std::optional<float> ppp;
        float zoom, scale;
    };
    // The product is held between 0.5 and 8: 1 × 0.1 rises to 0.5 and 3 × 64 = 192 drops to 8. A
    // missing pixel density counts as 2, and a NaN zoom gives the lower limit.
    const Row rows[] = {
        {2, 1, 2},     {2, 8, 8},   {1, 0.1f, 0.5f}, {1, 1.5f, 1.5f},
        {std::nullopt, 1, 2},       {2, std::numeric_limits<float>::quiet_NaN(), 0.5f},
        {3, 64, 8},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.ppp.value_or(-1)) + " × " + std::to_string(r.zoom));
        EXPECT_EQ(zs::scale(r.ppp, r.zoom), r.scale);
    }
}

TEST(Snapshot, PixelRectangleFloorsTheNearEdgesAndRoundsTheSizeUp) {
    struct Row {
        std::array<float, 4> rect;
        float s;
        zs::PixelRect px;
    };
    // The size comes from the unrounded edges: 60.3 - 10.3 gives 50, where rounding both edges
    // outwards would give 51. In the fourth row 0.25 × 2 = 0.5 rounds up to 1.
    const Row rows[] = {
        {{0, 0, 100, 50}, 2, {0, 0, 200, 100}},
        {{0, 0, 100, 50}, 8, {0, 0, 800, 400}},
        {{10.3f, 20.7f, 60.3f, 40.7f}, 1, {10, 20, 50, 20}},
        {{10.25f, 0.5f, 10.5f, 0.75f}, 2, {20, 1, 1, 1}},   // at least one pixel
        {{-5, -5, 5, 5}, 1, {0, 0, 10, 10}},                 // negative becomes 0
        {{0, 0, 1e30f, 1e30f}, 8, {0, 0, 4294967295u, 4294967295u}},  // saturates
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.rect[0]) + "," + std::to_string(r.rect[1]));
        EXPECT_EQ(zs::pixel_rect(r.rect, r.s), r.px);
    }
}

TEST(Snapshot, SixtyFourMillionPixelsAreTheLimit) {
    EXPECT_TRUE(zs::fits({0, 0, 8000, 8000}));
    EXPECT_FALSE(zs::fits({0, 0, 8001, 8000}));
    // A 32-bit product of these sides would wrap round to 1 and pass.
    EXPECT_FALSE(zs::fits({0, 0, 4294967295u, 4294967295u}));  // no overflow in the product
    // 1000.125 × 1000 page-view units at 8: 8001 × 8000.
    EXPECT_FALSE(zs::fits(zs::pixel_rect({0, 0, 1000.125f, 1000}, 8)));
    EXPECT_TRUE(zs::fits(zs::pixel_rect({0, 0, 1000, 1000}, 8)));
}

TEST(Snapshot, OnlyAMarqueeOfTwoByTwoUnitsStartsOne) {
    using R = quorvant_toolkit::Rect;
    EXPECT_FALSE(zs::starts(R{{0, 0}, {1.9f, 300}}));
    EXPECT_FALSE(zs::starts(R{{0, 0}, {300, 1.9f}}));
    EXPECT_FALSE(zs::starts(R{{5, 5}, {5, 5}}));  // a click
    // The limit itself is enough, but both sides must reach it.
    EXPECT_TRUE(zs::starts(R{{0, 0}, {2, 2}}));
}

}  // namespace

}  // namespace snap_test
