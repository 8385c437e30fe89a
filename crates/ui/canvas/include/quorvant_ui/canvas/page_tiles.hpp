#pragma once
// The arithmetic of a page's picture: whether it is tiled, its overview texture's scale, the
// raster and tile sizes, and the tiles that cover the visible part. Integers with explicit
// clamps throughout: a float outside the range of an integer type is undefined to convert.

#include <cstdint>
#include <optional>
#include <vector>

#include "quorvant_render/render_request.hpp"

namespace quorvant_ui::canvas::tiles {

using quorvant_render::raster::Tile;

// The smallest and largest tile side (the largest also bounded by the GPU's texture side).
inline constexpr std::uint32_t kMinTile = 64;
inline constexpr std::uint32_t kBaseTile = 1024;
inline constexpr std::uint32_t kMaxTile = 4096;
// Untiled pages fit min(M, 4096) pixels on their long side; overviews min(M, 2048).
inline constexpr std::uint32_t kWholePageSide = 4096;
inline constexpr std::uint32_t kOverviewSide = 2048;

// A non-negative double to u64, saturating; NaN and negatives give 0.
std::uint64_t sat_u64(double v);
// The same to u32.
std::uint32_t sat_u32(double v);

// A page view size taken as at least 1 point per side (non-finite sizes count as 1).
float at_least_one(float v);

struct Raster {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    friend bool operator==(const Raster&, const Raster&) = default;
};
// The raster of a page of view size (w, h) points at `scale` pixels per point:
// ceil(scale × side − 0.01), at least 1, saturating.
Raster raster_size(double scale, float view_w, float view_h);

// Whether a page is drawn from tiles plus an overview: render_scale × long side > min(M, 4096).
bool is_tiled(float render_scale, float view_w, float view_h, std::uint32_t max_side);

struct Overview {
    float scale = 1;
    std::uint64_t key = 0;
    bool tiled = false;
};
// The whole-page texture the page wants: the current scale and key when it is not tiled, else
// min(M, 2048) / long side with its own key.
Overview whole_page(float render_scale, std::uint64_t scale_key, float view_w, float view_h,
                    std::uint32_t max_side);

// The tile side at scale `s` for `raster` under the GPU limit `max_side`.
std::uint32_t tile_size(double s, Raster raster, std::uint32_t max_side);

// A rectangle in screen points kept in double (x0, y0, x1, y1).
struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// A pixel region [x0, x1) × [y0, y1) of the raster.
struct PixelRegion {
    std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    friend bool operator==(const PixelRegion&, const PixelRegion&) = default;
};
// The part of `page` (screen) inside `viewport`, turned by the view rotation into the
// raster's own orientation, in pixels. Page sizes are taken as at least 0.001 point.
PixelRegion visible_region(Box page, Box viewport, std::uint16_t rotation, Raster raster);

// The tiles over `region`, nearest the region's centre first (row by row on ties); tiles
// starting past the raster's edge are left out. A guard keeps at most kMaxTileSpan columns and
// rows around the centre, should a hostile page make the region absurdly large.
inline constexpr std::uint32_t kMaxTileSpan = 64;
std::vector<Tile> visible_tiles(PixelRegion region, Raster raster, std::uint32_t tile);

}  // namespace quorvant_ui::canvas::tiles
