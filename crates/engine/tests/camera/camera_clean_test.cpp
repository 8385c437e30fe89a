// The paper clean-up: its input checks, the whitening numbers per level, the black-and-white
// threshold and the despeckle shapes.

#include "quorvant_engine/camera_clean.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace camera_clean_test {
namespace {

namespace cc = quorvant_engine::camera_clean;
using cc::CleanedImage;
using cc::CleanMode;

struct Rgb {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> px;
    Rgb(std::uint32_t w, std::uint32_t h, std::uint8_t v) : width(w), height(h), px(std::size_t{w} * h * 3, v) {}
    void set(std::size_t x, std::size_t y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        std::uint8_t* p = px.data() + (y * width + x) * 3;
        p[0] = r;
        p[1] = g;
        p[2] = b;
    }
    void block(std::size_t x0, std::size_t y0, std::size_t w, std::size_t h, std::uint8_t r,
               std::uint8_t g, std::uint8_t b) {
        for (std::size_t y = y0; y < y0 + h; ++y)
            for (std::size_t x = x0; x < x0 + w; ++x) set(x, y, r, g, b);
    }
    std::uint8_t at(std::size_t x, std::size_t y, std::size_t ch = 0) const {
        return px[(y * width + x) * 3 + ch];
    }
};

std::uint8_t at(const std::vector<std::uint8_t>& px, std::uint32_t w, std::size_t x, std::size_t y,
                std::size_t ch = 0) {
    return px[(y * w + x) * 3 + ch];
}

const CleanMode kModes[] = {CleanMode::Original, CleanMode::Colour, CleanMode::Greyscale,
                            CleanMode::BlackAndWhite};

TEST(CameraClean, BadInputGivesNothingInEveryMode) {
    struct Case {
        const char* name;
        std::uint32_t w, h;
        std::size_t bytes;
    };
    const Case cases[] = {
        {"zero width", 0, 4, 0},
        {"zero height", 4, 0, 0},
        {"one byte short", 4, 4, 47},
        {"one byte over", 4, 4, 49},
        {"RGBA bytes", 4, 4, 64},
        {"pixel count overflows", 0xffffffffu, 0xffffffffu, 48},
        {"byte count overflows", 0x80000000u, 0x80000000u, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes(c.bytes, 128);
        for (const CleanMode m : kModes) {
            SCOPED_TRACE(static_cast<int>(m));
            EXPECT_FALSE(cc::apply(bytes, c.w, c.h, m, 50).has_value());
        }
        EXPECT_FALSE(cc::clean(bytes, c.w, c.h, 50).has_value());
        std::vector<std::uint8_t> copy = bytes;
        cc::despeckle(copy, c.w, c.h);
        EXPECT_EQ(copy, bytes);
    }
}

TEST(CameraClean, LevelZeroAndOriginalKeepThePixels) {
    Rgb img(20, 20, 180);
    img.set(3, 3, 255, 0, 0);
    img.set(4, 3, 0, 0, 0);
    const auto colour = cc::apply(img.px, 20, 20, CleanMode::Colour, 0);
    ASSERT_TRUE(colour.has_value());
    EXPECT_EQ(*colour, (CleanedImage{CleanedImage::Kind::Rgb, img.px}));
    for (const std::uint8_t level : {std::uint8_t{0}, std::uint8_t{50}, std::uint8_t{100}, std::uint8_t{255}}) {
        EXPECT_EQ(*cc::apply(img.px, 20, 20, CleanMode::Original, level),
                  (CleanedImage{CleanedImage::Kind::Rgb, img.px}));
    }
    // Greyscale at level 0 is the grey conversion alone: pure red is 76.
    const auto grey = cc::apply(img.px, 20, 20, CleanMode::Greyscale, 0);
    ASSERT_TRUE(grey.has_value());
    EXPECT_EQ(grey->kind, CleanedImage::Kind::Gray);
    ASSERT_EQ(grey->pixels.size(), 400u);
    EXPECT_EQ(grey->pixels[3 * 20 + 3], 76);
    EXPECT_EQ(grey->pixels[3 * 20 + 4], 0);
    EXPECT_EQ(grey->pixels[0], 180);
}

TEST(CameraClean, GreyPaperTurnsWhiteAndInkStaysBlack) {
    // Paper of 200 with a black mark well over a speck's size.
    Rgb img(96, 96, 200);
    img.block(40, 40, 10, 10, 0, 0, 0);
    struct Case {
        std::uint8_t level;
        std::uint8_t paper;
    };
    const Case cases[] = {{25, 233}, {50, 255}, {100, 255}, {200, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.level});
        const auto out = cc::clean(img.px, 96, 96, c.level);
        ASSERT_TRUE(out.has_value());
        for (const auto& [x, y] : {std::pair{0, 0}, {95, 95}, {30, 70}, {52, 45}}) {
            for (std::size_t ch = 0; ch < 3; ++ch) EXPECT_EQ(at(*out, 96, x, y, ch), c.paper) << x << "," << y;
        }
        for (const auto& [x, y] : {std::pair{40, 40}, {45, 45}, {49, 49}})
            EXPECT_EQ(at(*out, 96, x, y), 0) << x << "," << y;
    }
}

TEST(CameraClean, MidGreyMarkDarkensWithTheLevel) {
    // A mark of 128, four pixels across, on white paper.
    Rgb img(64, 64, 255);
    img.block(30, 30, 4, 4, 128, 128, 128);
    struct Case {
        std::uint8_t level;
        std::uint8_t mark;
    };
    const Case cases[] = {{25, 122}, {50, 114}, {100, 89}, {200, 89}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.level});
        const auto out = cc::clean(img.px, 64, 64, c.level);
        ASSERT_TRUE(out.has_value());
        for (std::size_t ch = 0; ch < 3; ++ch) {
            EXPECT_EQ(at(*out, 64, 31, 31, ch), c.mark);
            EXPECT_EQ(at(*out, 64, 5, 5, ch), 255);
        }
    }
}

TEST(CameraClean, SpecksGoFromLevelSixtyOn) {
    Rgb img(40, 40, 255);
    img.set(10, 10, 0, 0, 0);
    struct Case {
        std::uint8_t level;
        std::uint8_t speck;
    };
    const Case cases[] = {{50, 0}, {59, 0}, {60, 255}, {100, 255}, {200, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.level});
        const auto out = cc::clean(img.px, 40, 40, c.level);
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(at(*out, 40, 10, 10), c.speck);
    }
}

TEST(CameraClean, DespeckleShapes) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> dark;
        std::vector<std::pair<int, int>> kept;
    };
    const Case cases[] = {
        {"single pixel", {{5, 5}}, {}},
        {"touching pair", {{5, 5}, {6, 5}}, {}},
        {"diagonal pair", {{5, 5}, {6, 6}}, {}},
        // Judged on the image before the pass: the middle keeps its two neighbours even though
        // the first end has already gone.
        {"row of three", {{4, 5}, {5, 5}, {6, 5}}, {{5, 5}}},
        {"2 x 2 block", {{5, 5}, {6, 5}, {5, 6}, {6, 6}}, {{5, 5}, {6, 5}, {5, 6}, {6, 6}}},
        {"corner pixel", {{0, 0}}, {}},
        {"L in the corner", {{0, 0}, {1, 0}, {0, 1}}, {{0, 0}, {1, 0}, {0, 1}}},
        {"ends of a gapped row", {{3, 8}, {5, 8}, {7, 8}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rgb img(12, 12, 255);
        for (const auto& [x, y] : c.dark) img.set(x, y, 10, 10, 10);
        cc::despeckle(img.px, 12, 12);
        Rgb want(12, 12, 255);
        for (const auto& [x, y] : c.kept) want.set(x, y, 10, 10, 10);
        EXPECT_EQ(img.px, want.px);
    }
    // Dark means 299 R + 587 G + 114 B below 128,000.
    Rgb edge(5, 5, 255);
    edge.set(1, 1, 128, 128, 128);  // 128,000: light, stays
    edge.set(3, 3, 127, 128, 128);  // 127,701: dark, removed
    cc::despeckle(edge.px, 5, 5);
    EXPECT_EQ(edge.at(1, 1), 128);
    EXPECT_EQ(edge.at(3, 3), 255);
}

TEST(CameraClean, BlackAndWhiteThreshold) {
    // Marks on white paper whose level-50 whitening has a grey of 115 and of 114.
    Rgb img(64, 64, 255);
    img.block(10, 10, 4, 4, 129, 129, 129);
    img.block(40, 40, 4, 4, 128, 128, 128);
    const auto grey = cc::apply(img.px, 64, 64, CleanMode::Greyscale, 50);
    ASSERT_TRUE(grey.has_value());
    ASSERT_EQ(grey->pixels[11 * 64 + 11], 115);
    ASSERT_EQ(grey->pixels[41 * 64 + 41], 114);
    struct Case {
        std::uint8_t level;
        std::uint8_t first, second;  // the two marks in black and white
    };
    // The threshold rises from 0.45 at level 0 to 0.85 at level 100 and stays there; the
    // whitening is that of level 50 whatever the level.
    const Case cases[] = {{0, 255, 0}, {1, 0, 0}, {100, 0, 0}, {200, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.level});
        const auto bw = cc::apply(img.px, 64, 64, CleanMode::BlackAndWhite, c.level);
        ASSERT_TRUE(bw.has_value());
        EXPECT_EQ(bw->kind, CleanedImage::Kind::Gray);
        ASSERT_EQ(bw->pixels.size(), 64u * 64u);
        EXPECT_EQ(bw->pixels[11 * 64 + 11], c.first);
        EXPECT_EQ(bw->pixels[41 * 64 + 41], c.second);
        EXPECT_EQ(bw->pixels[0], 255);
    }
    // Light grey paper that level 100's threshold of 0.85 turns black and level 50's keeps.
    Rgb light(32, 32, 255);
    light.block(8, 8, 8, 8, 205, 205, 205);
    const auto whitened = cc::apply(light.px, 32, 32, CleanMode::Greyscale, 50);
    const std::uint8_t g = whitened->pixels[10 * 32 + 10];
    ASSERT_GT(g, 0.65 * 255);
    ASSERT_LT(g, 0.85 * 255);
    EXPECT_EQ(cc::apply(light.px, 32, 32, CleanMode::BlackAndWhite, 50)->pixels[10 * 32 + 10], 255);
    EXPECT_EQ(cc::apply(light.px, 32, 32, CleanMode::BlackAndWhite, 100)->pixels[10 * 32 + 10], 0);
    // A lone black pixel is despeckled away in black and white.
    Rgb speck(20, 20, 255);
    speck.set(9, 9, 0, 0, 0);
    EXPECT_EQ(cc::apply(speck.px, 20, 20, CleanMode::BlackAndWhite, 0)->pixels[9 * 20 + 9], 255);
}

TEST(CameraClean, ImagesUnderSixteenPixelsWork) {
    struct Case {
        std::uint32_t w, h;
    };
    for (const Case c : {Case{1, 1}, Case{5, 3}, Case{15, 15}, Case{3, 40}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const Rgb img(c.w, c.h, 200);
        for (const CleanMode m : kModes) {
            const auto out = cc::apply(img.px, c.w, c.h, m, 50);
            ASSERT_TRUE(out.has_value());
            const std::size_t n = std::size_t{c.w} * c.h;
            ASSERT_EQ(out->pixels.size(), m == CleanMode::Original || m == CleanMode::Colour ? 3 * n : n);
            if (m != CleanMode::Original) {
                EXPECT_EQ(out->pixels[0], 255);
            }
        }
    }
}

TEST(CameraClean, PrintCoveredTilesTakeThePaperOfTheirSurroundings) {
    // A dark grey band 24 pixels tall across tiles of 8: those tiles' own paper value is the
    // band's, but the rank filter lifts them to the grey paper around, so the band stays dark
    // rather than being whitened as paper.
    Rgb img(128, 128, 180);
    img.block(0, 52, 128, 24, 60, 60, 60);
    const auto out = cc::clean(img.px, 128, 128, 50);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(at(*out, 128, 64, 10), 255);
    EXPECT_LT(at(*out, 128, 64, 64), 60);
}

}  // namespace
}  // namespace camera_clean_test
