// The arithmetic of page pictures: tiled or not, the overview's key, tile sizes and the tiles
// over the visible part, in order.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quorvant_ui/canvas/cache.hpp"
#include "quorvant_ui/canvas/page_tiles.hpp"

namespace tiles_test {

namespace {

namespace tl = quorvant_ui::canvas::tiles;
using quorvant_ui::canvas::cache::scale_key;
using quorvant_render::raster::Tile;

struct PictureRow {
    const char* what;
    float w, h, scale;
    std::uint32_t max_side;
    bool tiled;
    float overview_scale;  // expected
    std::uint32_t tile;    // expected tile side at `scale`
};

TEST(PageTiles, TiledOverviewAndTileSizeByScaleAndLimit) {
    const float s100 = 4.0f / 3.0f;
    const float s400 = 4 * (4.0f / 3.0f);
    const float s6400p2 = 64 * (4.0f / 3.0f) * 2;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const PictureRow rows[] = {
        {"letter at 100 %", 612, 792, s100, 16384, false, s100, 1024},
        {"letter at 400 %", 612, 792, s400, 16384, true, 2048.0f / 792, 1056},
        {"letter at 400 %, 2048 limit", 612, 792, s400, 2048, true, 2048.0f / 792, 1056},
        {"letter at 400 %, 1000 limit", 612, 792, s400, 1000, true, 1000.0f / 792, 1000},
        {"letter at 6400 % on a 2x screen", 612, 792, s6400p2, 16384, true, 2048.0f / 792, 4096},
        {"letter at 6400 %, 4096 limit", 612, 792, s6400p2, 4096, true, 2048.0f / 792, 4096},
        {"3-point page", 3, 792, s100, 16384, false, s100, 1024},
        {"zero page counts as 1", 0, 0, s100, 16384, false, s100, 1024},
        {"negative page counts as 1", -5, -7, s100, 16384, false, s100, 1024},
        {"14,400-point page at 100 %", 14400, 14400, s100, 16384, true, 2048.0f / 14400, 4096},
        {"a scale that is not a number", 612, 792, nan, 16384, false, nan, 1024},
        {"a limit below the smallest tile", 612, 792, s400, 32, true, 32.0f / 792, 64},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(tl::is_tiled(r.scale, r.w, r.h, r.max_side), r.tiled);
        const std::uint64_t key = scale_key(static_cast<double>(r.scale));
        const tl::Overview ov = tl::whole_page(r.scale, key, r.w, r.h, r.max_side);
        EXPECT_EQ(ov.tiled, r.tiled);
        if (std::isnan(r.overview_scale)) {
            EXPECT_TRUE(std::isnan(ov.scale));
        } else {
            EXPECT_FLOAT_EQ(ov.scale, r.overview_scale);
            EXPECT_EQ(ov.key, r.tiled ? scale_key(static_cast<double>(ov.scale)) : key);
            // The overview never asks for more than the limits allow on its long side.
            const tl::Raster raster = tl::raster_size(ov.scale, r.w, r.h);
            EXPECT_LE(std::max(raster.width, raster.height),
                      r.tiled ? std::min<std::uint32_t>(r.max_side, 2048) : 4096u);
        }
        EXPECT_EQ(tl::tile_size(r.scale, tl::raster_size(r.scale, r.w, r.h), r.max_side), r.tile);
    }
}

TEST(PageTiles, RasterSizesSaturateAndStayPositive) {
    EXPECT_EQ(tl::raster_size(4.0 / 3, 612, 792), (tl::Raster{816, 1056}));
    // A product within 0.01 of a whole pixel is that pixel.
    EXPECT_EQ(tl::raster_size(1.0, 100.005f, 1), (tl::Raster{100, 1}));
    EXPECT_EQ(tl::raster_size(85.3, 1e30f, 1e30f),
              (tl::Raster{std::numeric_limits<std::uint32_t>::max(),
                          std::numeric_limits<std::uint32_t>::max()}));
    EXPECT_EQ(tl::raster_size(std::nan(""), 612, 792), (tl::Raster{1, 1}));
    EXPECT_EQ(tl::raster_size(-3, 612, 792), (tl::Raster{1, 1}));
    EXPECT_EQ(tl::raster_size(std::numeric_limits<double>::infinity(), 612, 792),
              (tl::Raster{std::numeric_limits<std::uint32_t>::max(),
                          std::numeric_limits<std::uint32_t>::max()}));
}

TEST(PageTiles, NearestTilesFirstRowByRowOnTies) {
    // Letter at 400 %: 3264 × 4224 pixels in tiles of 1056, the whole page visible.
    const tl::Raster raster{3264, 4224};
    const auto tiles = tl::visible_tiles({0, 0, 3264, 4224}, raster, 1056);
    ASSERT_EQ(tiles.size(), 16u);
    auto at = [](std::uint32_t tx, std::uint32_t ty) { return std::pair{tx * 1056, ty * 1056}; };
    const std::pair<std::uint32_t, std::uint32_t> first[] = {at(1, 1), at(1, 2), at(2, 1),
                                                               at(2, 2), at(1, 0), at(0, 1),
                                                               at(0, 2), at(1, 3)};
    for (std::size_t i = 0; i < std::size(first); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tiles[i].x, first[i].first);
        EXPECT_EQ(tiles[i].y, first[i].second);
    }
    // The last column is cut at the raster's edge.
    for (const Tile& t : tiles) {
        EXPECT_EQ(t.width, t.x == 3168 ? 96u : 1056u);
        EXPECT_EQ(t.height, 1056u);
    }
}

TEST(PageTiles, NoTileStartsPastTheRasterEdge) {
    // A region touching the right and bottom edges only.
    EXPECT_TRUE(tl::visible_tiles({2112, 2112, 2112, 2112}, {2112, 2112}, 1056).empty());
    const auto one = tl::visible_tiles({2113, 0, 2113, 10}, {2113, 2113}, 1056);
    for (const Tile& t : one) {
        EXPECT_LT(t.x, 2113u);
        EXPECT_GT(t.width, 0u);
    }
    // A region of zero size at the origin still gives the corner tile, never more.
    EXPECT_EQ(tl::visible_tiles({0, 0, 0, 0}, {100, 100}, 64).size(), 1u);
}

TEST(PageTiles, VisibleRegionFollowsTheViewRotation) {
    // The screen shows the page 100 wide and 200 tall; the viewport covers its left half.
    const tl::Box page{0, 0, 100, 200};
    const tl::Box left{-10, -10, 50, 210};
    // Unturned: raster 100 × 200.
    EXPECT_EQ(tl::visible_region(page, left, 0, {100, 200}), (tl::PixelRegion{0, 0, 50, 200}));
    // Turned 90°: the raster is the page upright, 200 × 100; the screen's left half is the
    // raster's bottom half.
    EXPECT_EQ(tl::visible_region(page, left, 90, {200, 100}), (tl::PixelRegion{0, 50, 200, 100}));
    // Turned 270°: the top half.
    EXPECT_EQ(tl::visible_region(page, left, 270, {200, 100}), (tl::PixelRegion{0, 0, 200, 50}));
    // Turned 180°: the right half of the raster.
    EXPECT_EQ(tl::visible_region(page, left, 180, {100, 200}), (tl::PixelRegion{50, 0, 100, 200}));
    // A page of no size is taken as 0.001 point and clamped.
    EXPECT_EQ(tl::visible_region({5, 5, 5, 5}, left, 0, {1, 1}), (tl::PixelRegion{0, 0, 0, 0}));
}

TEST(PageTiles, HostileRegionsStayBounded) {
    const std::uint32_t big = std::numeric_limits<std::uint32_t>::max();
    const auto tiles = tl::visible_tiles({0, 0, big, big}, {big, big}, 64);
    EXPECT_LE(tiles.size(), std::size_t{tl::kMaxTileSpan} * tl::kMaxTileSpan);
    for (const Tile& t : tiles) {
        EXPECT_LE(t.width, 64u);
        EXPECT_LE(t.height, 64u);
    }
}

}  // namespace

}  // namespace tiles_test
