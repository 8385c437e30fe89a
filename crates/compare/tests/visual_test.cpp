// Regions where two page images differ: cells, the threshold, proportional sampling, growing
// over two cells and clipping to the first image.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvant_compare/compare.hpp"

namespace visual_test {

namespace {

using quorvant_compare::Region;

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;

    Image(std::uint32_t w, std::uint32_t h, std::uint8_t grey = 255)
        : width(w), height(h), rgba(std::size_t{w} * h * 4, grey) {}
    void set(std::uint32_t x, std::uint32_t y, std::uint8_t r, std::uint8_t g, std::uint8_t b,
             std::uint8_t a = 255) {
        auto* p = &rgba[(std::size_t{y} * width + x) * 4];
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = a;
    }
    quorvant_compare::ImageView view() const { return {rgba, width, height}; }
};

std::vector<Region> regions(const Image& a, const Image& b, std::uint8_t threshold = 24) {
    return quorvant_compare::visual_regions(a.view(), b.view(), threshold);
}

TEST(VisualRegions, CellsThresholdAndClipping) {
    struct Row {
        const char* name;
        std::uint32_t w, h;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> changed;  // pixels of b set dark
        std::uint8_t value;                                           // their red, green, blue
        std::vector<Region> expected;
    };
    const std::vector<Row> rows = {
        {"identical", 32, 32, {}, 0, {}},
        {"one pixel marks its cell", 32, 32, {{9, 9}}, 0, {{8, 8, 16, 16}}},
        {"at the threshold", 32, 32, {{9, 9}}, 255 - 24, {}},
        {"just over", 32, 32, {{9, 9}}, 255 - 25, {{8, 8, 16, 16}}},
        {"two cells apart join", 64, 16, {{1, 1}, {17, 1}}, 0, {{0, 0, 24, 8}}},
        {"three cells apart do not", 64, 16, {{1, 1}, {25, 1}}, 0, {{0, 0, 8, 8}, {24, 0, 32, 8}}},
        {"diagonal within two", 64, 64, {{1, 1}, {17, 17}}, 0, {{0, 0, 24, 24}}},
        {"chained", 64, 16, {{1, 1}, {17, 1}, {33, 9}}, 0, {{0, 0, 40, 16}}},
        {"clipped to the image", 10, 13, {{9, 12}}, 0, {{8, 8, 10, 13}}},
        {"in order of the first cell", 64, 64, {{60, 1}, {1, 40}}, 0,
         {{56, 0, 64, 8}, {0, 40, 8, 48}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Image a(row.w, row.h), b(row.w, row.h);
        for (const auto& [x, y] : row.changed) b.set(x, y, row.value, row.value, row.value);
        EXPECT_EQ(regions(a, b), row.expected);
    }
}

TEST(VisualRegions, AlphaIsIgnoredAndAnyChannelCounts) {
    Image a(16, 16), b(16, 16);
    b.set(3, 3, 255, 255, 255, 0);
    EXPECT_TRUE(regions(a, b).empty());
    b.set(12, 3, 255, 255, 200);
    EXPECT_EQ(regions(a, b), (std::vector<Region>{{8, 0, 16, 8}}));
}

TEST(VisualRegions, SecondImageIsSampledProportionally) {
    // b at half the size: a's pixel (x, y) reads b's (x / 2, y / 2).
    Image a(32, 32), half(16, 16);
    half.set(5, 5, 0, 0, 0);
    EXPECT_EQ(regions(a, half), (std::vector<Region>{{8, 8, 16, 16}}));
    // b at three times the size: only b's pixels at multiples of 3 are read.
    Image triple(96, 96);
    triple.set(31, 31, 0, 0, 0);  // between samples
    EXPECT_TRUE(regions(a, triple).empty());
    triple.set(30, 33, 0, 0, 0);  // a's (10, 11)
    EXPECT_EQ(regions(a, triple), (std::vector<Region>{{8, 8, 16, 16}}));
}

TEST(VisualRegions, EmptyImagesHaveNoRegions) {
    Image a(16, 16), none(0, 16), flat(16, 0);
    EXPECT_TRUE(regions(a, none).empty());
    EXPECT_TRUE(regions(none, a).empty());
    EXPECT_TRUE(regions(flat, a).empty());
    // A buffer shorter than its size claims: the missing pixels are not compared.
    Image dark(16, 16, 0);
    quorvant_compare::ImageView short_view{std::span(dark.rgba).first(16 * 4), 16, 16};
    EXPECT_EQ(quorvant_compare::visual_regions(short_view, a.view(), 24),
              (std::vector<Region>{{0, 0, 16, 8}}));
}

// Every cell changed: one region grown without recursion.
TEST(VisualRegions, PageFullOfChangesIsOneRegion) {
    Image a(2000, 2600, 255), b(2000, 2600, 0);
    EXPECT_EQ(regions(a, b), (std::vector<Region>{{0, 0, 2000, 2600}}));
}

}  // namespace

}  // namespace visual_test
