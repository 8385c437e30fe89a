#pragma once
// Finding the four corners of a sheet of paper in a photo. A pure function of the pixels: it
// knows nothing of pages, keeps no state and may run on any thread, several at once.
//
// The photo is reduced to a luminance grid of at most 400 cells a side, so the cost of the edge
// analysis does not grow with the photo's resolution: one grid, one edge map and one line
// accumulator of at most 180 x 1133 cells are held during a call.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quorvant_geom/perspective.hpp"

namespace quorvant_engine::camera_edges {

// Row-major grid of cell values; cell (x, y) is at index y * width + x and stands at the grid
// point (x, y), x to the right and y downwards.
struct LumaGrid {
    std::vector<float> cells;
    std::size_t width = 0;
    std::size_t height = 0;
};

// One cell's gradient: its magnitude and the angle of the gradient vector, atan2(gy, gx), in
// radians.
struct Edge {
    float magnitude = 0.0f;
    float direction = 0.0f;
    friend bool operator==(const Edge&, const Edge&) = default;
};

// The straight line x cos(theta) + y sin(theta) = rho in grid coordinates; theta is the angle of
// the line's normal, a whole number of degrees in radians.
struct Line {
    double theta = 0.0;
    double rho = 0.0;
    friend bool operator==(const Line&, const Line&) = default;
};

// The sheet's corners in the photo's pixel coordinates (the centre of pixel (i, j) at
// (i + 0.5, j + 0.5)), ordered top-left, top-right, bottom-right, bottom-left. `rgba` holds
// width x height pixels of four bytes, rows top to bottom, colour premultiplied by alpha.
// Nothing for a side under 16 pixels, a byte count other than width x height x 4, or a photo in
// which no sheet is found.
std::optional<quorvant_geom::perspective::Quad> detect_document(std::span<const std::uint8_t> rgba,
                                                                std::uint32_t width,
                                                                std::uint32_t height);

// One pass of the 3 x 3 binomial blur; border cells repeat themselves.
LumaGrid blur(const LumaGrid& grid);

}  // namespace quorvant_engine::camera_edges
