#include "quorvant_render/image_limits.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace quorvant_render::raster::images;

TEST(ImageLimits, FilterPlanBytes) {
    EXPECT_EQ(filter_plan_bytes(100, 50), 6560u);
    EXPECT_EQ(filter_plan_bytes(10, 3), 736u);
    EXPECT_EQ(filter_plan_bytes(3, 10), 1200u);
    EXPECT_EQ(filter_plan_bytes(50, 50), 0u);
}

TEST(ImageLimits, ResamplingBudget) {
    // Three channels of 16384² at 16383² pass; four channels with the soft mask do not.
    Size big{16384, 16384}, target{16383, 16383};
    EXPECT_TRUE(resampling_byte_len(big, target, 3, 3ull * 16384 * 16384, true).allowed);
    EXPECT_FALSE(resampling_byte_len(big, target, 4, 4ull * 16384 * 16384, true).allowed);
    // Data shorter than the size requires, two channels, and a target too large are refused.
    EXPECT_FALSE(resampling_byte_len({100, 100}, {50, 50}, 3, 29'999, true).allowed);
    EXPECT_FALSE(resampling_byte_len({100, 100}, {50, 50}, 2, 20'000, true).allowed);
    EXPECT_FALSE(resampling_byte_len({70000, 10}, {70000, 10}, 1, 700'000, false).allowed);
    auto ok = resampling_byte_len({4000, 3000}, {400, 300}, 3, 36'000'000, true);
    EXPECT_TRUE(ok.allowed);
    EXPECT_EQ(ok.bytes, 3u * 400 * 300);
}

TEST(ImageLimits, TargetsVisibilityAndTinyImages) {
    // A 4000 x 3000 image drawn at 400 x 300 device pixels is resampled to that size; drawn at
    // twice its size it keeps its own.
    EXPECT_EQ(resampling_target({400.0 / 4000, 0, 0, 300.0 / 3000, 0, 0}, {4000, 3000}),
              (Size{400, 300}));
    EXPECT_EQ(resampling_target({2, 0, 0, 2, 0, 0}, {4000, 3000}), (Size{4000, 3000}));
    EXPECT_FALSE(transform_is_valid({0, 0, 0, 1, 0, 0}));
    EXPECT_FALSE(transform_is_valid({1, 0, 0, std::numeric_limits<double>::infinity(), 0, 0}));
    EXPECT_TRUE(transform_is_valid({1, 0, 0, 1, 0, 0}));
    // Bounds wholly 3 pixels left of the canvas are culled; 1 pixel left is within the margin.
    EXPECT_FALSE(image_may_be_visible({1, 0, 0, 1, -13.5, 0}, {10, 10}, 100, 100));
    EXPECT_TRUE(image_may_be_visible({1, 0, 0, 1, -11.5, 0}, {10, 10}, 100, 100));
    EXPECT_TRUE(image_is_tiny({3, 0, 0, 5, 0, 0}, {1, 1}));
    EXPECT_FALSE(image_is_tiny({4, 0, 0, 4, 0, 0}, {1, 1}));
}

TEST(ImageLimits, PathCullingAndSnap) {
    const std::array<float, 2> fill[] = {{-13, 10}, {-3, 20}};
    EXPECT_FALSE(may_paint_canvas(fill, {1, 0, 0, 1, 0, 0}, 100, 100, 0));
    const std::array<float, 2> stroke[] = {{-11, 10}, {-1, 20}};  // 1 pixel outside
    EXPECT_TRUE(may_paint_canvas(stroke, {1, 0, 0, 1, 0, 0}, 100, 100, 2.0 * 1.4142135));
    EXPECT_EQ(snap_minified_image({0.5, 0, 0, 0.5, 10.4, 20.6}, {100, 100}, {50, 50}),
              (SnapRect{10, 21, 50, 50}));
    EXPECT_FALSE(snap_minified_image({0.5, 0.2, 0, 0.5, 0, 0}, {100, 100}, {50, 50}));
}

}  // namespace
