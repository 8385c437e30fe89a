/*
 * Cleans up a photographed page by estimating the colour of the paper and dividing it out, so that
 * shadows and tints turn white and print turns darker. The estimate is made on a coarse grid of
 * tiles, filtered so that printed areas borrow from their surroundings, smoothed, and interpolated
 * back to each pixel. apply picks the mode: a plain copy, colour, grey, or black and white, the
 * last three built on clean. Public functions check the buffer size against the dimensions first,
 * and the helpers rely on that, as they index without checks and need at least one pixel.
 */
#include "quorvant_engine/camera_clean.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "camera_rows.hpp"

// Arithmetic on the colours is in 32-bit floats throughout, as the tile values and the blend
// are defined; conversions to bytes round half away from zero and saturate.

namespace quorvant_engine::camera_clean {
namespace {

constexpr std::uint8_t kFullLevel = 100;
constexpr std::uint8_t kDespeckleLevel = 60;
constexpr std::uint8_t kBlackAndWhiteLevel = 50;
// Keeps the division by the paper colour from blowing up noise where a tile is almost black.
constexpr float kMinBackground = 0.05f;

// Also rejects dimensions whose byte count would overflow, which could otherwise wrap round to a
// small number that matches the buffer.
bool size_ok(std::size_t bytes, std::uint32_t width, std::uint32_t height, std::size_t channels) {
    if (width == 0 || height == 0) return false;
    std::size_t n = 0;
    if (__builtin_mul_overflow(std::size_t{width}, std::size_t{height}, &n)) return false;
    if (__builtin_mul_overflow(n, channels, &n)) return false;
    return n == bytes;
}

std::uint8_t grey_of(const std::uint8_t* p) {
    // The weights add up to 1000, so white stays 255, and the division rounds down: (100, 150,
    // 200) gives 140750 / 1000 = 140.
    return static_cast<std::uint8_t>((299u * p[0] + 587u * p[1] + 114u * p[2]) / 1000u);
}

std::uint8_t to_byte(float v) {
    const float r = std::round(v);
    // The negated comparison sends NaN to 0 together with the negative values.
    if (!(r >= 0.0f)) return 0;
    return static_cast<std::uint8_t>(std::min(r, 255.0f));
}

// Dark pixels with fewer than two dark neighbours of eight become white. `Channels` is 3 for
// RGB and 1 for grey, where a grey value counts as that value in all three channels. The dark
// map is that of the image before the pass: three rows of it are kept, the next row's taken
// before the current row changes.
template <std::size_t Channels>
void despeckle_pixels(std::uint8_t* px, std::size_t width, std::size_t height) {
    const auto dark = [](const std::uint8_t* p) {
        if constexpr (Channels == 3) {
            // Compares the weighted sum before dividing, which is the same as a grey value below
            // 128.
            return 299u * p[0] + 587u * p[1] + 114u * p[2] < 128000u;
        } else {
            return 1000u * p[0] < 128000u;
        }
    };
    // Rows y - 1, y and y + 1 of the dark map, each padded with a light column either side.
    std::vector<std::uint8_t> rows(3 * (width + 2), 0);
    // Points one past the left padding, so the indices -1 and width are valid and read as light.
    const auto flags = [&](std::size_t slot) { return rows.data() + slot * (width + 2) + 1; };
    const auto take = [&](std::size_t y, std::uint8_t* out) {
        const std::uint8_t* row = px + y * width * Channels;
        for (std::size_t x = 0; x < width; ++x)
            out[x] = dark(row + x * Channels) ? 1 : 0;
    };
    // Slot numbers rotate instead of the rows being copied. Slot 0 is still all zero and serves as
    // the light row above the image.
    std::size_t above = 0, here = 1, below = 2;
    take(0, flags(here));
    for (std::size_t y = 0; y < height; ++y) {
        std::uint8_t* next = flags(below);
        if (y + 1 < height) {
            take(y + 1, next);
        } else {
            // The slot holds flags of an older row, so it must be cleared to act as the light row
            // below the image.
            std::fill(next, next + width, std::uint8_t{0});
        }
        const std::uint8_t* a = flags(above);
        const std::uint8_t* c = flags(here);
        const std::uint8_t* b = flags(below);
        std::uint8_t* row = px + y * width * Channels;
        // Signed, because x - 1 is -1 in the first column.
        for (std::ptrdiff_t x = 0; x < static_cast<std::ptrdiff_t>(width); ++x) {
            if (!c[x]) continue;
            const int n = a[x - 1] + a[x] + a[x + 1] + c[x - 1] + c[x + 1] + b[x - 1] + b[x] +
                          b[x + 1];
            // The flags date from before the pass, so removals do not set off further ones. Of two
            // touching dark pixels both go, having one neighbour each; of three in a line the
            // middle one has two and stays while the ends go.
            if (n < 2) {
                std::uint8_t* at = row + static_cast<std::size_t>(x) * Channels;
                std::fill(at, at + Channels, std::uint8_t{255});
            }
        }
        const std::size_t old = above;
        above = here;
        here = below;
        below = old;
    }
}

// The paper colour of every tile (row-major, three values each): per channel, the smallest
// value whose count in the tile exceeds nine tenths of its pixels.
std::vector<float> tile_paper(std::span<const std::uint8_t> rgb, std::size_t width,
                              std::size_t height, std::size_t g, std::size_t tx, std::size_t ty) {
    std::vector<float> paper(tx * ty * 3, 1.0f);
    camera_rows::for_rows(ty, g * width, [&](std::size_t first, std::size_t last) {
        // One histogram set per band, kept on its stack so that threads do not share it, and
        // refilled for each tile.
        std::array<std::uint32_t, 3 * 256> hist;
        for (std::size_t j = first; j < last; ++j) {
            // Tiles at the right and bottom edges may be smaller than g, and their pixel count n
            // below shrinks with them.
            const std::size_t y0 = j * g, y1 = std::min(y0 + g, height);
            for (std::size_t i = 0; i < tx; ++i) {
                const std::size_t x0 = i * g, x1 = std::min(x0 + g, width);
                hist.fill(0);
                for (std::size_t y = y0; y < y1; ++y) {
                    const std::uint8_t* p = rgb.data() + (y * width + x0) * 3;
                    for (std::size_t x = x0; x < x1; ++x, p += 3) {
                        ++hist[p[0]];
                        ++hist[256 + p[1]];
                        ++hist[512 + p[2]];
                    }
                }
                const auto n = static_cast<float>((y1 - y0) * (x1 - x0));
                // Truncated to a whole number: a full 8 by 8 tile has 64 pixels, 57.6 becomes 57,
                // and the running count must reach 58.
                const auto enough = static_cast<std::uint32_t>(0.9f * n);
                for (std::size_t ch = 0; ch < 3; ++ch) {
                    std::uint32_t count = 0;
                    std::size_t v = 255;
                    for (std::size_t k = 0; k < 256; ++k) {
                        // The count is cumulative from black upwards, so the value found is one
                        // that about nine tenths of the tile do not exceed. Taking it instead of
                        // the maximum ignores a few glaring pixels.
                        count += hist[ch * 256 + k];
                        if (count > enough) {
                            v = k;
                            break;
                        }
                    }
                    paper[(j * tx + i) * 3 + ch] = static_cast<float>(v) / 255.0f;
                }
            }
        }
    });
    return paper;
}

// Positions beyond the grid use the nearest edge tile; n must be at least 1.
std::size_t clamp_index(std::ptrdiff_t v, std::size_t n) {
    return static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(v, 0, static_cast<std::ptrdiff_t>(n) - 1));
}

// Per tile and channel, the larger of the tile's paper value and the 19th smallest of the 25
// around it: tiles covered by print take the paper level of their surroundings.
std::vector<float> rank_filter(const std::vector<float>& paper, std::size_t tx, std::size_t ty) {
    // Results go to a separate vector, so each tile is judged by unfiltered neighbours and the
    // order of the loops does not matter.
    std::vector<float> out(paper.size());
    std::array<float, 25> around;
    for (std::size_t j = 0; j < ty; ++j) {
        for (std::size_t i = 0; i < tx; ++i) {
            for (std::size_t ch = 0; ch < 3; ++ch) {
                std::size_t n = 0;
                for (std::ptrdiff_t dy = -2; dy <= 2; ++dy) {
                    for (std::ptrdiff_t dx = -2; dx <= 2; ++dx) {
                        const std::size_t y = clamp_index(static_cast<std::ptrdiff_t>(j) + dy, ty);
                        const std::size_t x = clamp_index(static_cast<std::ptrdiff_t>(i) + dx, tx);
                        around[n++] = paper[(y * tx + x) * 3 + ch];
                    }
                }
                // A full sort is not needed: nth_element puts the 19th smallest at index 18 and
                // leaves the others in no particular order.
                std::nth_element(around.begin(), around.begin() + 18, around.end());
                const std::size_t at = (j * tx + i) * 3 + ch;
                out[at] = std::max(paper[at], around[18]);
            }
        }
    }
    return out;
}

// Averages each tile with its eight neighbours, repeating the edge tiles beyond the border. clean
// runs it twice, which softens the steps between tiles more than one pass does.
std::vector<float> mean3(const std::vector<float>& in, std::size_t tx, std::size_t ty) {
    std::vector<float> out(in.size());
    for (std::size_t j = 0; j < ty; ++j) {
        for (std::size_t i = 0; i < tx; ++i) {
            for (std::size_t ch = 0; ch < 3; ++ch) {
                float sum = 0.0f;
                for (std::ptrdiff_t dy = -1; dy <= 1; ++dy) {
                    for (std::ptrdiff_t dx = -1; dx <= 1; ++dx) {
                        const std::size_t y = clamp_index(static_cast<std::ptrdiff_t>(j) + dy, ty);
                        const std::size_t x = clamp_index(static_cast<std::ptrdiff_t>(i) + dx, tx);
                        // Each term is divided before adding; dividing the finished sum could
                        // round differently in 32-bit floats.
                        sum += in[(y * tx + x) * 3 + ch] / 9.0f;
                    }
                }
                out[(j * tx + i) * 3 + ch] = sum;
            }
        }
    }
    return out;
}

// Where a pixel row or column falls between tile centres: the two tiles and the weight of the
// second.
struct Between {
    std::size_t first = 0;
    std::size_t second = 0;
    float weight = 0.0f;
};

Between between(std::size_t pos, float g, std::size_t tiles) {
    // Measures in tiles from the centre of tile 0. With g = 125, pixel 187 has its centre at
    // 187.5, so u = 1.0: tile 1 with weight 0 for its neighbour.
    const float u = (static_cast<float>(pos) + 0.5f) / g - 0.5f;
    const float lo = std::floor(u);
    const auto i0 = static_cast<std::ptrdiff_t>(lo);
    // Before the first centre and after the last, both indices clamp to the same tile, so the
    // paper colour stays constant there whatever the weight.
    return {clamp_index(i0, tiles), clamp_index(i0 + 1, tiles), u - lo};
}

}  // namespace

// Works in place; a buffer that does not fit the dimensions is left unchanged.
void despeckle(std::span<std::uint8_t> rgb, std::uint32_t width, std::uint32_t height) {
    if (!size_ok(rgb.size(), width, height, 3)) return;
    despeckle_pixels<3>(rgb.data(), width, height);
}

// Gives nullopt when the buffer does not fit the dimensions, and an unchanged copy at level 0.
// Levels above 100 act like 100.
std::optional<std::vector<std::uint8_t>> clean(std::span<const std::uint8_t> rgb,
                                               std::uint32_t width, std::uint32_t height,
                                               std::uint8_t level) {
    if (!size_ok(rgb.size(), width, height, 3)) return std::nullopt;
    std::vector<std::uint8_t> out(rgb.begin(), rgb.end());
    if (level == 0) return out;

    const float l = static_cast<float>(std::min(level, kFullLevel)) / 100.0f;
    const std::size_t w = width, h = height;
    // The tile side follows the shorter side of the image, within 8 to 128 pixels. A 3000 by 2000
    // image gets 2000 / 16 = 125, hence 24 by 16 tiles; the tile counts are rounded up so that the
    // edges are covered.
    const std::size_t g = std::min<std::size_t>(std::max<std::size_t>(std::min(w, h) / 16, 8), 128);
    const std::size_t tx = (w + g - 1) / g, ty = (h + g - 1) / g;

    const std::vector<float> bg = mean3(mean3(rank_filter(tile_paper(rgb, w, h, g, tx, ty), tx, ty), tx, ty), tx, ty);

    // Strength of the paper removal, already full from level 50 on. Higher levels go on raising
    // the black point and lowering the white point: level 100 has black at 0.3 and a range of
    // 0.58, so white begins at 0.88.
    const float s = std::min(2.0f * l, 1.0f);
    const float black = 0.3f * l;
    const float range = std::max((-0.12f * l + 1.0f) - 0.3f * l, 0.05f);
    const auto gf = static_cast<float>(g);

    // The horizontal position between tiles is the same in every row, so it is worked out once and
    // read by all bands.
    std::vector<Between> columns(w);
    for (std::size_t x = 0; x < w; ++x)
        columns[x] = between(x, gf, tx);

    camera_rows::for_rows(h, w, [&](std::size_t first, std::size_t last) {
        for (std::size_t y = first; y < last; ++y) {
            const Between row = between(y, gf, ty);
            const float fy = row.weight;
            const float* top = bg.data() + row.first * tx * 3;
            const float* bottom = bg.data() + row.second * tx * 3;
            // `out` began as a copy of the input and each pixel depends on its own old value and
            // the tile grid alone, so bands can overwrite it in place.
            std::uint8_t* p = out.data() + y * w * 3;
            for (std::size_t x = 0; x < w; ++x, p += 3) {
                const Between& col = columns[x];
                const float fx = col.weight;
                for (std::size_t ch = 0; ch < 3; ++ch) {
                    const float b00 = top[col.first * 3 + ch], b10 = top[col.second * 3 + ch];
                    const float b01 = bottom[col.first * 3 + ch], b11 = bottom[col.second * 3 + ch];
                    float b = ((1.0f - fx) * b00 + fx * b10) * (1.0f - fy) +
                              ((1.0f - fx) * b01 + fx * b11) * fy;
                    b = std::max(b, kMinBackground);
                    const float v = static_cast<float>(p[ch]) / 255.0f;
                    // Paper itself comes out as 1. At level 100, v = 0.6 on paper of 0.8 gives q =
                    // 0.75, then (0.75 - 0.3) / 0.58 = 0.776, stored as 198.
                    const float q = std::min(v / b, 1.0f);
                    const float m = v + s * (q - v);
                    const float r = std::clamp((m - black) / range, 0.0f, 1.0f);
                    p[ch] = to_byte(r * 255.0f);
                }
            }
        }
    });

    // Runs after the bands are finished, because it looks at neighbouring rows and judges darkness
    // by the cleaned colours.
    if (level >= kDespeckleLevel) despeckle_pixels<3>(out.data(), w, h);
    return out;
}

// Original ignores the level. Colour and Greyscale use it as cleaning strength, whereas
// BlackAndWhite cleans at a fixed level and uses it to place the threshold.
std::optional<CleanedImage> apply(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                  std::uint32_t height, CleanMode mode, std::uint8_t level) {
    if (!size_ok(rgb.size(), width, height, 3)) return std::nullopt;
    const std::size_t n = std::size_t{width} * height;
    const auto grey = [n](const std::vector<std::uint8_t>& px) {
        std::vector<std::uint8_t> out(n);
        for (std::size_t i = 0; i < n; ++i)
            out[i] = grey_of(px.data() + i * 3);
        return out;
    };
    switch (mode) {
    case CleanMode::Original:
        return CleanedImage{CleanedImage::Kind::Rgb, {rgb.begin(), rgb.end()}};
    case CleanMode::Colour: {
        auto px = clean(rgb, width, height, level);
        if (!px) return std::nullopt;
        return CleanedImage{CleanedImage::Kind::Rgb, std::move(*px)};
    }
    case CleanMode::Greyscale: {
        auto px = clean(rgb, width, height, level);
        if (!px) return std::nullopt;
        return CleanedImage{CleanedImage::Kind::Gray, grey(*px)};
    }
    case CleanMode::BlackAndWhite: {
        // The fixed level lies below kDespeckleLevel, so clean leaves specks alone here and they
        // are removed once, after thresholding.
        auto px = clean(rgb, width, height, kBlackAndWhiteLevel);
        if (!px) return std::nullopt;
        std::vector<std::uint8_t> bw = grey(*px);
        // Frees the colour copy early, as the grey values are all that is still needed.
        px.reset();
        // The threshold runs from 0.45 at level 0 through 0.65 at 50 to 0.85 at 100, so a higher
        // level turns more greys black. At level 50, grey 166 becomes white and 165 black.
        const float t =
            (static_cast<float>(std::min(level, kFullLevel)) * 0.4f) / 100.0f + 0.45f;
        for (std::uint8_t& v : bw)
            v = static_cast<float>(v) / 255.0f >= t ? 255 : 0;
        despeckle_pixels<1>(bw.data(), width, height);
        return CleanedImage{CleanedImage::Kind::Gray, std::move(bw)};
    }
    }
    // Reached when `mode` holds a value that is none of the enumerators above.
    return std::nullopt;
}

}  // namespace quorvant_engine::camera_clean
