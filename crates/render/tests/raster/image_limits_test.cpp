#include "quorvant_render/image_limits.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace image_limits_test {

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
    const std::array<float, 2> stroke[] = {{-11, 10}, {-1, 20}}; // 1 pixel outside
    EXPECT_TRUE(may_paint_canvas(stroke, {1, 0, 0, 1, 0, 0}, 100, 100, 2.0 * 1.4142135));
    EXPECT_EQ(snap_minified_image({0.5, 0, 0, 0.5, 10.4, 20.6}, {100, 100}, {50, 50}),
              (SnapRect{10, 21, 50, 50}));
    EXPECT_FALSE(snap_minified_image({0.5, 0.2, 0, 0.5, 0, 0}, {100, 100}, {50, 50}));
}

// Scales an image of `size` to `w` x `h` device pixels at (x, y).
Transform drawn_at(Size size, double w, double h, double x = 0, double y = 0) {
    return {w / static_cast<double>(size.width), 0, 0, h / static_cast<double>(size.height), x, y};
}

TEST(ImageLimits, VerdictsAndTheirMessages) {
    struct Case {
        const char* name;
        ImageFacts facts;
        ImageVerdict want;
    };
    auto facts = [](Size size, Transform m) {
        ImageFacts f;
        f.size = size;
        f.transform = m;
        f.canvas_width = 1000;
        f.canvas_height = 1000;
        return f;
    };
    const Size big{16384, 16384};
    ImageFacts masked = facts(big, drawn_at(big, 16383, 16383));
    masked.interpolate = true;
    masked.alpha = big;
    masked.alpha_interpolate = true;
    ImageFacts other_sampling = masked;
    other_sampling.alpha_interpolate = false; // drawn as a mask of its own
    ImageFacts nearest = masked;
    nearest.interpolate = nearest.alpha_interpolate = false;
    const Size wide{70000, 3000};
    ImageFacts wide_masked = facts(wide, drawn_at(wide, 32767, 2900));
    wide_masked.interpolate = wide_masked.alpha_interpolate = true;
    wide_masked.alpha = wide;
    ImageFacts bad_alpha = facts({100, 100}, drawn_at({100, 100}, 100, 100));
    bad_alpha.alpha = Size{0, 100};
    ImageFacts tiny = facts({10, 10}, drawn_at({10, 10}, 3, 5));
    tiny.image_option = true;
    ImageFacts not_tiny = tiny;
    not_tiny.transform = drawn_at({10, 10}, 4, 4);

    const std::vector<Case> cases = {
        {"plain", facts({100, 100}, drawn_at({100, 100}, 50, 50)), {true, {}}},
        {"first column zero", facts({10, 10}, {0, 0, 0, 1, 5, 5}), {false, {kInvalidTransform}}},
        {"too many source pixels",
         facts({20000, 20000}, drawn_at({20000, 20000}, 10, 10)),
         {false, {kInvalidSource}}},
        {"empty alpha plane", bad_alpha, {false, {kInvalidAlpha}}},
        {"enlarged 70000 x 10",
         facts({70000, 10}, drawn_at({70000, 10}, 140000, 20)),
         {false, {kCannotFitBackend}}},
        {"enlarged 60000 x 10", facts({60000, 10}, drawn_at({60000, 10}, 120000, 20)), {true, {}}},
        // Three channels pass the budget; four with the soft mask do not.
        {"16384 squared with a soft mask", masked, {true, {kResampleFallback}}},
        {"soft mask sampled otherwise", other_sampling, {true, {}, true}},
        {"nearest sampling needs no resampler budget", nearest, {true, {}}},
        {"four-channel fallback too wide for the back end",
         wide_masked,
         {false, {kResampleFallback, kResampleFailedBackend}}},
        {"tiny with the image option", tiny, {false, {}}},
        {"4 x 4 with the image option", not_tiny, {true, {}}},
        {"off the canvas", facts({10, 10}, drawn_at({10, 10}, 10, 10, -13.5, 0)), {false, {}}},
        {"invisible beats invalid", facts({10, 10}, {0, 0, 0, 0, -50, -50}), {false, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(image_verdict(c.facts), c.want);
    }
}

} // namespace

}  // namespace image_limits_test
