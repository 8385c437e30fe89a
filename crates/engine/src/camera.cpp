/*
 * Straightens a photographed page: the quadrilateral given by four corners becomes an upright RGB
 * picture on white. warp checks the input, derives the output size from the edge lengths, and
 * builds a homography that leads from output pixels back into the photo. Bands of rows are then
 * resampled in parallel, each writing its own part of the shared pixel buffer. Two row routines
 * exist, a plain one and one using AVX2, and they must keep the same arithmetic in the same order,
 * because the AVX2 routine finishes its rows with the plain pixel code and results should not
 * depend on the processor.
 */
#include "quorvant_engine/camera.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include <immintrin.h>
#include <sys/mman.h>

#include "camera_rows.hpp"
#include "camera_warp_rows.hpp"
#include "quorvant_geom/perspective.hpp"

namespace quorvant_engine::camera {
namespace {

namespace geom = quorvant_geom::perspective;

// Upper bound for the output area; warp scales both sides by the same factor to stay under it.
constexpr double kMaxPixels = 40'000'000.0;

double distance(geom::Point a, geom::Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// A large output is first touched by the resampling threads; asking for transparent huge pages
// before that spares them one page fault per 4 KiB. Only a hint: nothing depends on it.
void back_with_large_pages(std::uint8_t* data, std::size_t size) {
    // The start is rounded up and the end down to 2 MiB, so just the whole large pages inside the
    // buffer are named. A buffer from 3 MiB to 7 MiB gives the range from 4 to 6 MiB; one without
    // a whole aligned page makes no call.
    constexpr std::uintptr_t kLarge = std::uintptr_t{2} << 20;
    const auto start = (reinterpret_cast<std::uintptr_t>(data) + kLarge - 1) & ~(kLarge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kLarge - 1);
    if (end > start) {
        (void)::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    }
}

// Converting a double outside the range of the target type is undefined behaviour, hence the clamp
// first.
std::uint32_t to_u32(double v) {
    return static_cast<std::uint32_t>(std::clamp(v, 0.0, 4294967295.0));
}

}  // namespace

namespace rows {
namespace {

// Half away from zero and clamped to 0...255, as std::round would, without its library call:
// for 0 < v < 255 the fraction v - trunc(v) is exact.
inline std::uint8_t to_byte(double v) {
    // Phrased as a negation so that NaN, for which every comparison is false, also becomes 0.
    if (!(v > 0.0)) return 0;
    if (v >= 255.0) return 255;
    const auto t = static_cast<int>(v);
    // Here t is at most 254, so adding one cannot overflow the byte: 254.5 gives 255, 12.49 gives
    // 12.
    return static_cast<std::uint8_t>(v - t >= 0.5 ? t + 1 : t);
}

// Where an output pixel centre falls in the photo, in pixel-index space; nothing (white) when
// outside -1 < X' < width, -1 < Y' < height or when the projection fails.
struct Spot {
    bool inside = false;
    double sx = 0.0, sy = 0.0;
};

// The row's products with y are passed in because they are the same for all its pixels.
// Subtracting 0.5 turns a position into a pixel index: with the identity homography, output pixel
// 3 has its centre at 3.5 and lands on sx = 3.0, exactly on source pixel 3.
inline Spot locate(const geom::Homography& hom, double x, double h1y, double h4y, double h7y,
                   double w_lim, double h_lim) {
    const auto& h = hom.h;
    const double w = h[6] * x + h7y + h[8];
    // A divisor near zero means the point projects towards infinity. The negated comparison also
    // rejects NaN.
    if (!(std::fabs(w) >= 1e-12) || !std::isfinite(w)) return {};
    const double sx = (h[0] * x + h1y + h[2]) / w - 0.5;
    const double sy = (h[3] * x + h4y + h[5]) / w - 0.5;
    // Also false for NaN; infinities fail the bounds.
    if (!(sx > -1.0 && sx < w_lim && sy > -1.0 && sy < h_lim)) return {};
    return {true, sx, sy};
}

// floor() of a value in (-1, size): truncation, one less for negative fractions.
inline std::int64_t floor_index(double v) {
    auto t = static_cast<std::int64_t>(v);
    // Truncation moves negative values up: -0.25 becomes 0, which is above it, so the result is
    // corrected to -1.
    if (static_cast<double>(t) > v) --t;
    return t;
}

// The four source pixels around a spot and the weights between them.
struct Taps {
    const std::uint8_t* s00;
    const std::uint8_t* s10;
    const std::uint8_t* s01;
    const std::uint8_t* s11;
    double fx, fy;
};

// Requires a spot that locate() accepted, so x0 is between -1 and the last column, and y0 likewise
// for rows. That is why the first index is clamped just from below and the second just from above.
inline Taps taps(const Source& src, double sx, double sy) {
    const std::int64_t x0 = floor_index(sx), y0 = floor_index(sy);
    const std::int64_t last_x = std::int64_t{src.width} - 1, last_y = std::int64_t{src.height} - 1;
    const std::size_t stride = std::size_t{src.width} * 4;
    // At the rim both taps fall on the same column. For sx = -0.25, x0 is -1 and both columns
    // become 0, so the weight of 0.75 has no effect and the edge pixel is repeated.
    const auto cx0 = static_cast<std::size_t>(std::max<std::int64_t>(x0, 0)) * 4;
    const auto cx1 = static_cast<std::size_t>(std::min(x0 + 1, last_x)) * 4;
    const std::uint8_t* r0 = src.rgba + static_cast<std::size_t>(std::max<std::int64_t>(y0, 0)) * stride;
    const std::uint8_t* r1 = src.rgba + static_cast<std::size_t>(std::min(y0 + 1, last_y)) * stride;
    return {r0 + cx0, r0 + cx1, r1 + cx0, r1 + cx1, sx - static_cast<double>(x0),
            sy - static_cast<double>(y0)};
}

// One output pixel centre at (x, r + 0.5), with the row's products h1 y, h4 y and h7 y.
inline void plain_pixel(const Source& src, const geom::Homography& hom, double x, double h1y,
                        double h4y, double h7y, std::uint8_t* out) {
    const Spot s = locate(hom, x, h1y, h4y, h7y, static_cast<double>(src.width),
                          static_cast<double>(src.height));
    if (!s.inside) {
        // Points outside the photo become white paper, matching what transparent pixels turn into
        // below.
        out[0] = out[1] = out[2] = 255;
        return;
    }
    const Taps t = taps(src, s.sx, s.sy);
    double v[4];
    for (int k = 0; k < 4; ++k) {
        // Blends horizontally in both rows, then vertically. The AVX2 routine mirrors this order
        // of operations; regrouping the terms here could change the rounding and make the two
        // differ.
        v[k] = ((1.0 - t.fx) * t.s00[k] + t.fx * t.s10[k]) * (1.0 - t.fy) +
               ((1.0 - t.fx) * t.s01[k] + t.fx * t.s11[k]) * t.fy;
    }
    // Lays the pixel over white, with colours taken as already multiplied by alpha. Full alpha of
    // 255 leaves the colour as it is; a channel of 50 with alpha 100 gives 50 + 255 - 100 = 205.
    for (int k = 0; k < 3; ++k)
        out[k] = to_byte(v[k] + 255.0 - v[3]);
}

}  // namespace

// `out` points at the start of row `first`, not of the picture, and rows follow each other without
// padding. Positions come from the absolute row number, so splitting the picture into bands does
// not change any pixel.
void warp_rows_plain(const Source& src, const geom::Homography& hom, std::uint32_t out_width,
                     std::size_t first, std::size_t last, std::uint8_t* out) {
    for (std::size_t r = first; r < last; ++r) {
        const double y = static_cast<double>(r) + 0.5;
        const double h1y = hom.h[1] * y, h4y = hom.h[4] * y, h7y = hom.h[7] * y;
        for (std::uint32_t c = 0; c < out_width; ++c, out += 3) {
            plain_pixel(src, hom, static_cast<double>(c) + 0.5, h1y, h4y, h7y, out);
        }
    }
}

namespace {

__attribute__((target("avx2"))) inline __m256d load_channels(const std::uint8_t* p) {
    std::int32_t word;
    // memcpy reads exactly four bytes at any alignment, so the photo's last pixel can be loaded
    // without touching memory past it.
    std::memcpy(&word, p, 4);
    return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(word)));
}

}  // namespace

// The same operations in the same order: the coordinates of four pixels at once (the two
// divisions included), then each pixel's four channels in one register.
__attribute__((target("avx2"))) void warp_rows_avx2(const Source& src,
                                                    const geom::Homography& hom,
                                                    std::uint32_t out_width, std::size_t first,
                                                    std::size_t last, std::uint8_t* out) {
    const auto& h = hom.h;
    const auto w_lim = static_cast<double>(src.width), h_lim = static_cast<double>(src.height);
    const __m256d one = _mm256_set1_pd(1.0), half = _mm256_set1_pd(0.5);
    const __m256d white = _mm256_set1_pd(255.0), zero = _mm256_setzero_pd();
    // _mm256_set_pd takes the highest lane first, so lane 0 holds 0.5. For c = 4 the lanes become
    // 4.5, 5.5, 6.5 and 7.5, and lane k belongs to output pixel c + k.
    const __m256d step = _mm256_set_pd(3.5, 2.5, 1.5, 0.5);
    const __m256d h0 = _mm256_set1_pd(h[0]), h2 = _mm256_set1_pd(h[2]), h3 = _mm256_set1_pd(h[3]);
    const __m256d h5 = _mm256_set1_pd(h[5]), h6 = _mm256_set1_pd(h[6]), h8 = _mm256_set1_pd(h[8]);
    // `huge` is the largest finite double; a magnitude above it can only be infinity.
    const __m256d tiny = _mm256_set1_pd(1e-12), huge = _mm256_set1_pd(1.79769313486231570815e308);
    const __m256d lo = _mm256_set1_pd(-1.0), wl = _mm256_set1_pd(w_lim), hl = _mm256_set1_pd(h_lim);
    // Clears the sign bit, which is fabs for four values at once.
    const __m256d abs_mask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
    const __m256d last_col = _mm256_set1_pd(w_lim - 1.0), last_row = _mm256_set1_pd(h_lim - 1.0);
    const std::size_t stride = std::size_t{src.width} * 4;
    for (std::size_t r = first; r < last; ++r) {
        const double y = static_cast<double>(r) + 0.5;
        const double h1y = h[1] * y, h4y = h[4] * y, h7y = h[7] * y;
        const __m256d vh1y = _mm256_set1_pd(h1y), vh4y = _mm256_set1_pd(h4y), vh7y = _mm256_set1_pd(h7y);
        std::uint32_t c = 0;
        for (; c + 4 <= out_width; c += 4) {
            const __m256d x = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(c)), step);
            const __m256d w = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(h6, x), vh7y), h8);
            const __m256d aw = _mm256_and_pd(w, abs_mask);
            // |w| >= 1e-12 and finite (NaN fails both).
            const __m256d w_ok = _mm256_and_pd(_mm256_cmp_pd(aw, tiny, _CMP_GE_OQ),
                                               _mm256_cmp_pd(aw, huge, _CMP_LE_OQ));
            const __m256d sx = _mm256_sub_pd(
                _mm256_div_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(h0, x), vh1y), h2), w), half);
            const __m256d sy = _mm256_sub_pd(
                _mm256_div_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(h3, x), vh4y), h5), w), half);
            const __m256d in = _mm256_and_pd(
                _mm256_and_pd(w_ok, _mm256_and_pd(_mm256_cmp_pd(sx, lo, _CMP_GT_OQ),
                                                  _mm256_cmp_pd(sx, wl, _CMP_LT_OQ))),
                _mm256_and_pd(_mm256_cmp_pd(sy, lo, _CMP_GT_OQ), _mm256_cmp_pd(sy, hl, _CMP_LT_OQ)));
            // Bit k is set when pixel c + k falls inside the photo.
            const int mask = _mm256_movemask_pd(in);
            if (mask == 0) {
                std::memset(out, 255, 12);
                // The continue skips the per-pixel loop that normally advances `out`, so the four
                // white pixels are stepped over by hand.
                out += 12;
                continue;
            }
            // The taps and weights of all four: floor, the fractions, and the neighbours'
            // indices clamped into the photo (garbage, never read, where a pixel is white).
            const __m256d fx0 = _mm256_round_pd(sx, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
            const __m256d fy0 = _mm256_round_pd(sy, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
            alignas(32) double fxs[4], fys[4];
            _mm256_store_pd(fxs, _mm256_sub_pd(sx, fx0));
            _mm256_store_pd(fys, _mm256_sub_pd(sy, fy0));
            alignas(16) std::int32_t c0[4], c1[4], r0[4], r1[4];
            // Lower indices are clamped to 0 and upper ones to the last column or row, as in
            // taps(). Conversion truncates, which is exact because floor has already made the
            // values whole.
            _mm_store_si128(reinterpret_cast<__m128i*>(c0), _mm256_cvttpd_epi32(_mm256_max_pd(fx0, zero)));
            _mm_store_si128(reinterpret_cast<__m128i*>(c1), _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_add_pd(fx0, one), last_col)));
            _mm_store_si128(reinterpret_cast<__m128i*>(r0), _mm256_cvttpd_epi32(_mm256_max_pd(fy0, zero)));
            _mm_store_si128(reinterpret_cast<__m128i*>(r1), _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_add_pd(fy0, one), last_row)));
            for (int k = 0; k < 4; ++k, out += 3) {
                if (!(mask & (1 << k))) {
                    out[0] = out[1] = out[2] = 255;
                    continue;
                }
                // The row offset is computed in std::size_t, since a 32-bit product of row and
                // stride could overflow for large photos.
                const std::uint8_t* row0 = src.rgba + static_cast<std::size_t>(r0[k]) * stride;
                const std::uint8_t* row1 = src.rgba + static_cast<std::size_t>(r1[k]) * stride;
                const Taps t{row0 + static_cast<std::size_t>(c0[k]) * 4, row0 + static_cast<std::size_t>(c1[k]) * 4,
                             row1 + static_cast<std::size_t>(c0[k]) * 4, row1 + static_cast<std::size_t>(c1[k]) * 4,
                             fxs[k], fys[k]};
                const __m256d fx = _mm256_set1_pd(t.fx), fy = _mm256_set1_pd(t.fy);
                const __m256d gx = _mm256_sub_pd(one, fx), gy = _mm256_sub_pd(one, fy);
                const __m256d top = _mm256_add_pd(_mm256_mul_pd(gx, load_channels(t.s00)),
                                                  _mm256_mul_pd(fx, load_channels(t.s10)));
                const __m256d bottom = _mm256_add_pd(_mm256_mul_pd(gx, load_channels(t.s01)),
                                                     _mm256_mul_pd(fx, load_channels(t.s11)));
                const __m256d v = _mm256_add_pd(_mm256_mul_pd(top, gy), _mm256_mul_pd(bottom, fy));
                // Copies lane 3, the blended alpha, into all four lanes for laying the pixel over
                // white.
                const __m256d alpha = _mm256_permute4x64_pd(v, 0xff);
                const __m256d o = _mm256_sub_pd(_mm256_add_pd(v, white), alpha);
                // Half away from zero for the positive values; the rest clamp to 0 anyway.
                const __m256d t0 = _mm256_round_pd(o, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
                // Adds 1 where the cut-off fraction is at least one half, the same rule as
                // to_byte(): 12.5 becomes 13.
                const __m256d up = _mm256_and_pd(_mm256_cmp_pd(_mm256_sub_pd(o, t0), half, _CMP_GE_OQ), one);
                const __m256d q = _mm256_min_pd(_mm256_max_pd(_mm256_add_pd(t0, up), zero), white);
                const __m128i i32 = _mm256_cvttpd_epi32(q);
                // Saturating packs narrow the four integers to 16 and then 8 bits, leaving red,
                // green and blue in the lowest three bytes.
                const __m128i b = _mm_packus_epi16(_mm_packus_epi32(i32, i32), _mm_setzero_si128());
                const std::uint32_t bytes = static_cast<std::uint32_t>(_mm_cvtsi128_si32(b));
                if (k < 3) {
                    // The fourth byte is the next pixel's, written after this one.
                    std::memcpy(out, &bytes, 4);
                } else {
                    // After the group's last pixel a fourth byte could land in a row that another
                    // thread is writing, or past the end of the buffer, so exactly three bytes are
                    // stored.
                    out[0] = static_cast<std::uint8_t>(bytes);
                    out[1] = static_cast<std::uint8_t>(bytes >> 8);
                    out[2] = static_cast<std::uint8_t>(bytes >> 16);
                }
            }
        }
        // The row's last pixels, fewer than four, the plain way.
        for (; c < out_width; ++c, out += 3) {
            plain_pixel(src, hom, static_cast<double>(c) + 0.5, h1y, h4y, h7y, out);
        }
    }
}

// The processor is asked once; initialization of a function-local static is thread-safe.
bool have_avx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

}  // namespace rows

// Returns an error text for a picture whose size does not match its bytes and for corners that
// span no usable quadrilateral. `rgba` is read in place by the worker bands and must stay alive
// and unchanged until the call returns.
quorvant_core::Result<WarpedImage, std::string> warp(std::span<const std::uint8_t> rgba,
                                                     std::uint32_t width, std::uint32_t height,
                                                     const geom::Quad& corners) {
    // The product of two 32-bit numbers fits in 64 bits. The limit of 2^62 below keeps the byte
    // count, four times as large, within range as well.
    const std::uint64_t pixels = std::uint64_t{width} * height;
    if (width == 0 || height == 0 || pixels >= (std::uint64_t{1} << 62) ||
        rgba.size() % 4 != 0 || rgba.size() / 4 != pixels) {
        return std::unexpected(std::string("the page could not be read as a picture"));
    }
    const auto ordered = geom::order_quad(corners);
    if (!ordered) {
        return std::unexpected(
            std::string("the four corners must enclose an area (a convex quadrilateral)"));
    }
    const geom::Quad& p = *ordered;

    // Opposite edges of a photographed page differ in length through perspective. Taking the
    // longer one of each pair keeps the detail of the nearer edge.
    const double raw_w = std::max(distance(p[0], p[1]), distance(p[3], p[2]));
    const double raw_h = std::max(distance(p[0], p[3]), distance(p[1], p[2]));
    // fmin and fmax pass over a NaN operand, so an overflowing product gives the floor of 1.
    const double k = std::fmin(std::sqrt(kMaxPixels / std::fmax(raw_w * raw_h, 1.0)), 1.0);
    // For raw sides of 10000 by 8000 the factor is sqrt(40 / 80), about 0.707, which gives 7071 by
    // 5656 pixels. Rounding down keeps the area under the limit, and the floor of 1 avoids an
    // empty picture.
    const double out_w = std::fmax(std::floor(raw_w * k), 1.0);
    const double out_h = std::fmax(std::floor(raw_h * k), 1.0);
    if (std::isinf(out_w) || std::isinf(out_h)) {
        return std::unexpected(std::string("the corners are out of range"));
    }
    WarpedImage img;
    img.width = to_u32(out_w);
    img.height = to_u32(out_h);

    const double fw = img.width, fh = img.height;
    // Maps the output rectangle onto the photo, not the other way round, so every output pixel
    // looks up its source and none is left unfilled. The rectangle's corners are listed in the
    // same order as those in p.
    const auto hom = geom::Homography::from_points({{{0.0, 0.0}, {fw, 0.0}, {fw, fh}, {0.0, fh}}}, p);
    if (!hom) return std::unexpected(std::string("the four corners must not be in a line"));

    const std::size_t row_bytes = std::size_t{img.width} * 3;
    img.pixels.resize(row_bytes * img.height);
    // Has to come before the bands start writing, since the hint is meant for pages not yet in
    // use.
    back_with_large_pages(img.pixels.data(), img.pixels.size());
    const rows::Source src{rgba.data(), width, height};
    // The four-at-a-time path holds pixel indices in 32 bits.
    const bool avx2 = rows::have_avx2() && width < (1u << 31) && height < (1u << 31);
    camera_rows::for_rows(img.height, img.width, [&](std::size_t first, std::size_t last) {
        // Each band starts at its own offset, so the threads share the buffer without locking.
        std::uint8_t* out = img.pixels.data() + first * row_bytes;
        if (avx2) {
            rows::warp_rows_avx2(src, *hom, img.width, first, last, out);
        } else {
            rows::warp_rows_plain(src, *hom, img.width, first, last, out);
        }
    });
    return img;
}

}  // namespace quorvant_engine::camera
