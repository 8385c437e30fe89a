#pragma once
// Straightening a photographed sheet: the part of a photo inside four corners resampled into an
// upright rectangle. A pure function of its inputs that may run on any thread.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_geom/perspective.hpp"

namespace quorvant_engine::camera {

// RGB pixels, three bytes each, rows top to bottom.
struct WarpedImage {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The sheet inside `corners` (photo pixel coordinates, the centre of pixel (i, j) at
// (i + 0.5, j + 0.5), in any order) as an upright image composited over white. Each side keeps
// the longer of its two photographed edges in pixels, scaled down uniformly to at most
// 40,000,000 pixels. Parts that map outside the photo are white. `rgba` holds width x height
// pixels of four bytes, colour premultiplied by alpha.
//
// Errors, checked in this order: "the page could not be read as a picture" (a zero side or a
// byte count other than width x height x 4), "the four corners must enclose an area (a convex
// quadrilateral)", "the corners are out of range", "the four corners must not be in a line".
quorvant_core::Result<WarpedImage, std::string> warp(std::span<const std::uint8_t> rgba,
                                                     std::uint32_t width, std::uint32_t height,
                                                     const quorvant_geom::perspective::Quad& corners);

}  // namespace quorvant_engine::camera
