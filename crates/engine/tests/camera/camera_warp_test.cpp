// The perspective warp: its error texts in order, the identity, the size cap, white margins and
// transparency.

#include "quorvant_engine/camera.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "camera/camera_pictures.hpp"
#include "camera_warp_rows.hpp"

namespace camera_warp_test {
namespace {

using camera_pictures::filled;
using quorvant_engine::camera::warp;
using quorvant_geom::perspective::Quad;

// Both texts are compared whole, so a change of wording in the engine has to be made here too.
const std::string kUnreadable = "the page could not be read as a picture";
const std::string kNotConvex = "the four corners must enclose an area (a convex quadrilateral)";

TEST(CameraWarp, RefusesBadInputWithItsText) {
    // Four bytes a pixel make 20 * 10 * 4 = 800, the length that the rows on either side of it,
    // 799 and 801, miss by one.
    const auto photo = filled(20, 10, 9, 9, 9);
    const Quad good{{{0, 0}, {20, 0}, {20, 10}, {0, 10}}};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::uint32_t w, h;
        // Kept apart from w and h so that a row can give a buffer that doesn't fit its declared
        // size.
        std::size_t bytes;
        Quad corners;
        std::string error;
    };
    const Case cases[] = {
        {"zero width", 0, 10, 0, good, kUnreadable},
        {"zero height", 20, 0, 0, good, kUnreadable},
        {"one byte short", 20, 10, 799, good, kUnreadable},
        {"one byte over", 20, 10, 801, good, kUnreadable},
        {"pixel count overflows", 0xffffffffu, 0xffffffffu, 800, good, kUnreadable},
        // The picture is checked before the corners.
        {"bad picture and corners", 20, 0, 800, {{{0, 0}, {1, 1}, {2, 2}, {3, 3}}}, kUnreadable},
        {"three corners in a line", 20, 10, 800, {{{0, 0}, {10, 0}, {20, 0}, {10, 10}}}, kNotConvex},
        {"all in a line", 20, 10, 800, {{{0, 0}, {1, 1}, {2, 2}, {3, 3}}}, kNotConvex},
        {"a corner twice", 20, 10, 800, {{{0, 0}, {20, 0}, {20, 0}, {0, 10}}}, kNotConvex},
        {"not convex", 20, 10, 800, {{{0, 0}, {20, 0}, {5, 3}, {0, 10}}}, kNotConvex},
        {"NaN corner", 20, 10, 800, {{{0, 0}, {20, 0}, {nan, 10}, {0, 10}}}, kNotConvex},
        {"infinite corner", 20, 10, 800, {{{0, 0}, {inf, 0}, {20, 10}, {0, 10}}}, kNotConvex},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The content is irrelevant to these refusals; only the length varies.
        std::vector<std::uint8_t> bytes(c.bytes, 0);
        const auto r = warp(bytes, c.w, c.h, c.corners);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), c.error);
    }
    // The control case: the same size and corners with a matching buffer are accepted, so the
    // refusals above come from what each row changed.
    EXPECT_TRUE(warp(photo.pixels, 20, 10, good).has_value());
}

TEST(CameraWarp, ImageCornersGiveTheImageBackInAnyOrder) {
    // Random premultiplied pixels: every channel at most the alpha.
    std::mt19937 rng(7);
    const std::uint32_t w = 37, h = 23;
    std::vector<std::uint8_t> px(std::size_t{w} * h * 4);
    std::vector<std::uint8_t> want(std::size_t{w} * h * 3);
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
        // Every third pixel is opaque and the others get any alpha from 0 to 255, so both kinds
        // occur throughout the picture.
        const auto a = static_cast<std::uint8_t>(i % 3 == 0 ? 255 : rng() % 256);
        px[i * 4 + 3] = a;
        for (std::size_t k = 0; k < 3; ++k) {
            // The remainder by a + 1 lies in 0..a, which keeps the pixel validly premultiplied.
            // Without that bound the sum on the next line could pass 255 and wrap.
            px[i * 4 + k] = static_cast<std::uint8_t>(rng() % (a + 1u));
            // The expected colour is the premultiplied pixel laid over white: a channel of 64 with
            // alpha 128 becomes 64 + 255 - 128 = 191.
            want[i * 3 + k] = static_cast<std::uint8_t>(px[i * 4 + k] + 255 - a);
        }
    }
    const double W = w, H = h;
    // The second order starts at the opposite corner. The third isn't a walk round the outline at
    // all but crosses itself, so warp has to arrange the corners before it uses them.
    const Quad orders[] = {
        {{{0, 0}, {W, 0}, {W, H}, {0, H}}},
        {{{W, H}, {0, H}, {0, 0}, {W, 0}}},
        {{{0, H}, {W, 0}, {0, 0}, {W, H}}},
    };
    for (const Quad& q : orders) {
        const auto r = warp(px, w, h, q);
        ASSERT_TRUE(r.has_value()) << r.error();
        EXPECT_EQ(r->width, w);
        EXPECT_EQ(r->height, h);
        // The form with two end iterators also fails when the lengths differ, so no alpha bytes or
        // extra rows can slip in.
        EXPECT_TRUE(std::equal(r->pixels.begin(), r->pixels.end(), want.begin(), want.end()));
    }
}

TEST(CameraWarp, LargeSheetsAreScaledToFortyMegapixels) {
    // Only the output's size is tested here, so a tiny photo will do even for sheets that reach
    // far beyond it.
    const auto photo = filled(16, 16, 200, 10, 10);
    struct Case {
        Quad corners;
        std::uint32_t w, h;
    };
    // Sizes are cut to whole pixels, not rounded. The first sheet has 80 million pixels, so each
    // side shrinks by sqrt(40 / 80): 8000 becomes 5656.85 and then 5656. In the second the bottom
    // edge of 40 beats the top of 30, and the slanted right edge, sqrt(10 * 10 + 12 * 12) = 15.62,
    // beats the left of 12 and gives 15.
    const Case cases[] = {
        // k = sqrt(0.5)
        {{{{0, 0}, {10000, 0}, {10000, 8000}, {0, 8000}}}, 7071, 5656},
        // The longer of each pair of opposite edges decides.
        {{{{0, 0}, {30, 0}, {40, 12}, {0, 12}}}, 40, 15},
        {{{{0, 0}, {30, 0}, {30, 9}, {0, 12}}}, 30, 12},
        // Sub-pixel sheets still give one pixel.
        {{{{1, 1}, {1.5, 1}, {1.5, 1.25}, {1, 1.25}}}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const auto r = warp(photo.pixels, 16, 16, c.corners);
        ASSERT_TRUE(r.has_value()) << r.error();
        EXPECT_EQ(r->width, c.w);
        EXPECT_EQ(r->height, c.h);
        // The result has three bytes a pixel, with no alpha channel.
        EXPECT_EQ(r->pixels.size(), std::size_t{c.w} * c.h * 3);
    }
}

TEST(CameraWarp, OutsideThePhotoIsWhite) {
    // The sheet extends 20 pixels beyond an opaque red photo of 40 x 30 on every side; the
    // output has the photo's own scale.
    const auto photo = filled(40, 30, 250, 0, 0);
    // The sheet is 60 + 20 = 80 wide and 50 + 20 = 70 high, and the photo's top left corner lands
    // at (20, 20) in the output.
    const auto r = warp(photo.pixels, 40, 30, {{{-20, -20}, {60, -20}, {60, 50}, {-20, 50}}});
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->width, 80u);
    ASSERT_EQ(r->height, 70u);
    const auto at = [&](std::size_t x, std::size_t y) {
        // The fixed row length of 80 is valid because the width was asserted just before; with
        // another width this would read the wrong pixels.
        const std::uint8_t* p = r->pixels.data() + (y * 80 + x) * 3;
        return std::vector<int>{p[0], p[1], p[2]};
    };
    const std::vector<int> white{255, 255, 255}, red{250, 0, 0};
    // Besides the corner, one point is taken in the margin on each side. Output (10, 35), for
    // example, is photo position (-10, 15), left of the photo.
    EXPECT_EQ(at(0, 0), white);
    EXPECT_EQ(at(10, 35), white);
    EXPECT_EQ(at(70, 35), white);
    EXPECT_EQ(at(40, 5), white);
    EXPECT_EQ(at(40, 65), white);
    // The photo's own pixels come through unchanged, its edge pixels included.
    for (std::size_t y = 21; y < 49; ++y)
        for (std::size_t x = 21; x < 59; ++x) ASSERT_EQ(at(x, y), red) << x << "," << y;
}

TEST(CameraWarp, TransparentPixelsComeOutWhite) {
    struct Case {
        const char* name;
        std::uint8_t r, g, b, a;
        std::vector<int> want;
    };
    // The inputs are premultiplied, so white fills what the alpha leaves open: with alpha 128 that
    // is 127, and the red pixel gives 64 + 127 = 191 and 0 + 127 = 127 twice.
    const Case cases[] = {
        {"transparent", 0, 0, 0, 0, {255, 255, 255}},
        {"half covered red", 64, 0, 0, 128, {191, 127, 127}},
        {"opaque", 10, 20, 30, 255, {10, 20, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto photo = filled(30, 20, c.r, c.g, c.b, c.a);
        // A turned, skewed sheet inside the photo samples only that colour.
        const auto r = warp(photo.pixels, 30, 20, {{{3, 2}, {27, 4}, {25, 18}, {4, 17}}});
        ASSERT_TRUE(r.has_value());
        for (std::size_t i = 0; i < r->pixels.size(); i += 3) {
            // The extra parentheses keep the preprocessor from splitting the macro's arguments at
            // the commas inside the braces.
            ASSERT_EQ((std::vector<int>{r->pixels[i], r->pixels[i + 1], r->pixels[i + 2]}), c.want)
                << i / 3;
        }
    }
}

TEST(CameraWarp, SamplesBilinearlyBetweenPixels) {
    // Two columns, black and white; a sheet half a pixel in from each side maps the output's
    // single column of centres onto the boundary between them.
    auto photo = filled(2, 1, 0, 0, 0);
    // The output's centre at 0.5 falls on photo position 1.0, midway between the pixel centres 0.5
    // and 1.5, so both columns weigh the same: (0 + 255) / 2 = 127.5.
    photo.at(1, 0)[0] = photo.at(1, 0)[1] = photo.at(1, 0)[2] = 255;
    const auto r = warp(photo.pixels, 2, 1, {{{0.5, 0}, {1.5, 0}, {1.5, 1}, {0.5, 1}}});
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->width, 1u);
    EXPECT_EQ(r->pixels[0], 128);  // 127.5 rounded half away from zero
}

TEST(CameraWarp, FourPixelsAtATimeGiveTheSameBytes) {
    // The wide routine is called directly below, so the test has to stop here on a processor that
    // can't run its instructions.
    if (!quorvant_engine::camera::rows::have_avx2()) GTEST_SKIP() << "no AVX2 here";
    namespace rows = quorvant_engine::camera::rows;
    // A fixed seed repeats the same pixels and corners on each run with the same standard library,
    // so a failing round can be replayed by its traced number.
    std::mt19937 rng(11);
    const std::uint32_t w = 61, h = 47;
    std::vector<std::uint8_t> px(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) {
        const auto a = static_cast<std::uint8_t>(rng() % 3 == 0 ? 255 : rng() % 256);
        px[i + 3] = a;
        for (std::size_t k = 0; k < 3; ++k) px[i + k] = static_cast<std::uint8_t>(rng() % (a + 1u));
    }
    std::uniform_real_distribution<double> jitter(-30.0, 30.0);
    for (int n = 0; n < 40; ++n) {
        SCOPED_TRACE(n);
        // Corners around the photo's, some far outside it, and output widths that leave one to
        // three pixels after the groups of four.
        const Quad q{{{jitter(rng), jitter(rng)}, {w + jitter(rng), jitter(rng)},
                      {w + jitter(rng), h + jitter(rng)}, {jitter(rng), h + jitter(rng)}}};
        // Widths run from 37 to 41, which leaves 1, 2, 3, 0 and 1 pixels after the groups of four;
        // the 40 rounds go through them eight times.
        const std::uint32_t ow = 37 + static_cast<std::uint32_t>(n % 5), oh = 29;
        const double W = ow, H = oh;
        // The output rectangle comes first and the photo's quad second: the mapping runs from
        // output to photo, so a colour can be looked up for each output pixel.
        const auto hom = quorvant_geom::perspective::Homography::from_points(
            {{{0, 0}, {W, 0}, {W, H}, {0, H}}}, q);
        // The jitter can move a top corner down to nearly 30 and a bottom corner up to 17, so a
        // well-formed quad isn't a given; the check comes before the homography is dereferenced.
        ASSERT_TRUE(hom.has_value());
        std::vector<std::uint8_t> plain(std::size_t{ow} * oh * 3), wide(plain.size());
        const rows::Source src{px.data(), w, h};
        rows::warp_rows_plain(src, *hom, ow, 0, oh, plain.data());
        rows::warp_rows_avx2(src, *hom, ow, 0, oh, wide.data());
        // The bytes must be identical, without a tolerance, so both routines have to round the
        // same way.
        ASSERT_EQ(plain, wide);
    }
}

}  // namespace
}  // namespace camera_warp_test
