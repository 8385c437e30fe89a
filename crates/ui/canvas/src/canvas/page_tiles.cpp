/*
 * Works out which pixels of a page to draw: either the whole page as one picture, or a reduced
 * whole-page picture together with square tiles of the full-size raster. The limit test in
 * is_tiled drives that choice, and whole_page builds on it. For the tiled case the raster size
 * feeds the tile side and the visible region, and that region, with the same raster and tile side,
 * gives the list of tiles. The functions keep no state, so their results agree when they are given
 * the same scale, page size and side limit.
 */
#include "quorvant_ui/canvas/page_tiles.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "quorvant_ui/canvas/cache.hpp"

namespace quorvant_ui::canvas::tiles {

// The negated test also sends NaN to 0. Casting a double that the integer type cannot hold is
// undefined behaviour, so both limits are checked before the cast.
std::uint64_t sat_u64(double v) {
    if (!(v > 0)) return 0;
    // 2^64 as a double; anything at or above it saturates.
    if (v >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

std::uint32_t sat_u32(double v) {
    if (!(v > 0)) return 0;
    if (v >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

// Zero, negative, NaN and infinite sides all become 1, so callers can divide by the result.
float at_least_one(float v) { return std::isfinite(v) && v > 1.0f ? v : 1.0f; }

Raster raster_size(double scale, float view_w, float view_h) {
    auto side = [scale](float v) {
        // The 0.01 absorbs rounding noise before the ceiling: 100.004 pixels stays 100 instead of
        // becoming 101, while 100.02 still rounds up to 101.
        const double px = std::ceil(scale * static_cast<double>(at_least_one(v)) - 0.01);
        return std::max<std::uint32_t>(1, sat_u32(px));
    };
    return {side(view_w), side(view_h)};
}

bool is_tiled(float render_scale, float view_w, float view_h, std::uint32_t max_side) {
    const double long_side = std::max(at_least_one(view_w), at_least_one(view_h));
    const double limit = std::min(max_side, kWholePageSide);
    const double px = static_cast<double>(render_scale) * long_side;
    // A scale that is not a number tiles nothing; an infinite one tiles.
    return px > limit;
}

// Below the limit the page keeps its own scale and key. Otherwise the scale is chosen so that the
// long side fills the smaller of the two side limits, and the key is derived from that reduced
// scale, not from the requested one.
Overview whole_page(float render_scale, std::uint64_t scale_key, float view_w, float view_h,
                    std::uint32_t max_side) {
    if (!is_tiled(render_scale, view_w, view_h, max_side)) return {render_scale, scale_key, false};
    const float long_side = std::max(at_least_one(view_w), at_least_one(view_h));
    const float s = static_cast<float>(std::min(max_side, kOverviewSide)) / long_side;
    return {s, cache::scale_key(static_cast<double>(s)), true};
}

std::uint32_t tile_size(double s, Raster raster, std::uint32_t max_side) {
    std::uint64_t t = kBaseTile;
    if (std::isfinite(s) && s > 0) {
        // A scale of 12 asks for 2048 pixels before the clamp. A scale that is not finite and
        // positive skips this block and keeps kBaseTile.
        const double base = std::clamp(s / 6.0 * 1024.0, double{kBaseTile}, double{kMaxTile});
        const std::uint64_t longest = std::max(raster.width, raster.height);
        // Rounds up, so a longest side of 10001 gives 2501 and four tiles cover it, unless a cap
        // below makes the tile smaller.
        const std::uint64_t quarter = std::min<std::uint64_t>((longest + 3) / 4, kMaxTile);
        t = std::max<std::uint64_t>(sat_u64(base), quarter);
    }
    t = std::min<std::uint64_t>(t, max_side);
    // Applied last, so kMinTile wins even over a smaller max_side.
    t = std::max<std::uint64_t>(t, kMinTile);
    return static_cast<std::uint32_t>(t);
}

PixelRegion visible_region(Box page, Box viewport, std::uint16_t rotation, Raster raster) {
    // The floor keeps a page box of no width or height from dividing by zero.
    const double pw = std::max(page.x1 - page.x0, 0.001);
    const double ph = std::max(page.y1 - page.y0, 0.001);
    const double ix0 = std::max(page.x0, viewport.x0), ix1 = std::min(page.x1, viewport.x1);
    const double iy0 = std::max(page.y0, viewport.y0), iy1 = std::min(page.y1, viewport.y1);
    // Fractions of the page on screen.
    const double sx0 = (ix0 - page.x0) / pw, sx1 = (ix1 - page.x0) / pw;
    const double sy0 = (iy0 - page.y0) / ph, sy1 = (iy1 - page.y0) / ph;
    // Into the raster's orientation (the inverse of the view's turn).
    double rx0 = sx0, rx1 = sx1, ry0 = sy0, ry1 = sy1;
    switch (rotation) {
    case 90:
        // With a turn of 90, the top quarter of the displayed page (sy 0 to 0.25) is the left
        // quarter of the raster. Mirrored axes swap their ends so the low edge stays first.
        rx0 = sy0, rx1 = sy1, ry0 = 1 - sx1, ry1 = 1 - sx0;
        break;
    case 180:
        rx0 = 1 - sx1, rx1 = 1 - sx0, ry0 = 1 - sy1, ry1 = 1 - sy0;
        break;
    case 270:
        rx0 = 1 - sy1, rx1 = 1 - sy0, ry0 = sx0, ry1 = sx1;
        break;
    default:
        break;
    }
    auto unit = [](double f) { return std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0.0; };
    const double w = raster.width, h = raster.height;
    PixelRegion r;
    // Low edges round down and high edges round up, so partly shown pixels are included; x1 and y1
    // are exclusive.
    r.x0 = sat_u32(std::floor(unit(rx0) * w));
    r.y0 = sat_u32(std::floor(unit(ry0) * h));
    r.x1 = std::min(raster.width, sat_u32(std::ceil(unit(rx1) * w)));
    r.y1 = std::min(raster.height, sat_u32(std::ceil(unit(ry1) * h)));
    return r;
}

std::vector<Tile> visible_tiles(PixelRegion region, Raster raster, std::uint32_t tile) {
    std::vector<Tile> out;
    if (tile == 0) return out;
    const std::uint64_t t = tile;
    const std::uint64_t c0 = region.x0 / t;
    // The end is exclusive, so with tiles of 256 an x1 of 512 ends in column 1. Zero is handled
    // apart because the unsigned subtraction would wrap.
    const std::uint64_t c1 = region.x1 == 0 ? 0 : (std::uint64_t{region.x1} - 1) / t;
    const std::uint64_t r0 = region.y0 / t;
    const std::uint64_t r1 = region.y1 == 0 ? 0 : (std::uint64_t{region.y1} - 1) / t;
    if (c1 < c0 || r1 < r0) return out;
    const double cx = (static_cast<double>(region.x0) + region.x1) / 2;
    const double cy = (static_cast<double>(region.y0) + region.y1) / 2;
    // The guard: keep the span around the centre's tile.
    auto narrow = [&](std::uint64_t& lo, std::uint64_t& hi, double centre) {
        // hi - lo is one less than the number of tiles, so this returns when the span already
        // fits. Narrowing also bounds the reserve and the loops below.
        if (hi - lo < kMaxTileSpan) return;
        const std::uint64_t mid = std::clamp<std::uint64_t>(sat_u64(centre / static_cast<double>(t)), lo, hi);
        lo = std::max(lo, mid >= kMaxTileSpan / 2 ? mid - kMaxTileSpan / 2 : 0);
        hi = std::min(hi, lo + kMaxTileSpan - 1);
    };
    std::uint64_t a0 = c0, a1 = c1, b0 = r0, b1 = r1;
    narrow(a0, a1, cx);
    narrow(b0, b1, cy);
    struct Cand {
        double dist;
        Tile tile;
    };
    std::vector<Cand> cands;
    cands.reserve(static_cast<std::size_t>((a1 - a0 + 1) * (b1 - b0 + 1)));
    for (std::uint64_t ty = b0; ty <= b1; ++ty) {
        for (std::uint64_t tx = a0; tx <= a1; ++tx) {
            const std::uint64_t x = tx * t, y = ty * t;
            // Besides dropping tiles outside the raster, this keeps the subtractions for width and
            // height from wrapping.
            if (x >= raster.width || y >= raster.height) continue;
            const double half = static_cast<double>(t / 2);
            // Horizontal plus vertical distance from the middle of the uncut tile to the middle of
            // the region; tiles nearer the middle come first.
            const double d = std::abs(static_cast<double>(x) + half - cx) +
                             std::abs(static_cast<double>(y) + half - cy);
            Tile tl;
            tl.x = static_cast<std::uint32_t>(x);
            tl.y = static_cast<std::uint32_t>(y);
            // The last column is cut to the raster: with a width of 1000 and tiles of 256, the
            // tile at 768 is 232 wide.
            tl.width = static_cast<std::uint32_t>(std::min<std::uint64_t>(raster.width - x, t));
            tl.height = static_cast<std::uint32_t>(std::min<std::uint64_t>(raster.height - y, t));
            cands.push_back({d, tl});
        }
    }
    // Stable, so tiles at equal distance keep their row by row order.
    std::stable_sort(cands.begin(), cands.end(),
                     [](const Cand& a, const Cand& b) { return a.dist < b.dist; });
    out.reserve(cands.size());
    for (const Cand& c : cands) out.push_back(c.tile);
    return out;
}

}  // namespace quorvant_ui::canvas::tiles
