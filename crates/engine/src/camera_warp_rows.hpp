#pragma once
// The warp's resampling of output rows: the plain arithmetic, and the same arithmetic four
// channels (and four coordinates) at a time where the processor has AVX2. Both round every
// operation alike, so their bytes agree; the tests compare them.

#include <cstddef>
#include <cstdint>

#include "quorvant_geom/perspective.hpp"

namespace quorvant_engine::camera::rows {

// The photo being sampled: width x height RGBA pixels.
struct Source {
    const std::uint8_t* rgba = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Writes output rows [first, last) of out_width pixels, three bytes each, starting at `out`
// (the first of those rows).
void warp_rows_plain(const Source& src, const quorvant_geom::perspective::Homography& hom,
                     std::uint32_t out_width, std::size_t first, std::size_t last,
                     std::uint8_t* out);
void warp_rows_avx2(const Source& src, const quorvant_geom::perspective::Homography& hom,
                    std::uint32_t out_width, std::size_t first, std::size_t last,
                    std::uint8_t* out);
bool have_avx2();

}  // namespace quorvant_engine::camera::rows
