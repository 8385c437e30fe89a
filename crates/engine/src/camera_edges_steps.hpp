#pragma once
// The steps of the corner finder, each a pure function, for the finder itself and for tests
// that check one step on a hand-made grid, edge map or set of lines.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quorvant_engine/camera_edges.hpp"
#include "quorvant_geom/perspective.hpp"

namespace quorvant_engine::camera_edges::steps {

using quorvant_geom::perspective::Point;
using quorvant_geom::perspective::Quad;

// One optional edge per grid cell in grid order; present only on the cells that survived
// non-maximum suppression.
struct EdgeMap {
    std::vector<std::optional<Edge>> cells;
    std::size_t width = 0;
    std::size_t height = 0;
    const std::optional<Edge>& at(std::size_t x, std::size_t y) const {
        return cells[y * width + x];
    }
};

// Pixels per grid cell and the grid's size for a photo.
struct GridSize {
    std::uint32_t block = 1;
    std::size_t width = 0;
    std::size_t height = 0;
};
GridSize grid_size(std::uint32_t width, std::uint32_t height);

// The factor from grid coordinates back to photo pixels: the longer side over the grid's.
double result_scale(std::uint32_t width, std::uint32_t height, std::size_t grid_width,
                    std::size_t grid_height);

// The mean luminance of each block of pixels, composited over white. The caller has checked
// the size and the byte count.
LumaGrid luma_grid(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);

// Sobel gradients of every cell.
std::vector<Edge> gradients(const LumaGrid& grid);

// max(a quarter of the 98th-percentile magnitude, 24).
float edge_threshold(std::span<const Edge> gradients);

// The thin edges above the threshold, away from the two-cell border.
EdgeMap suppress(std::span<const Edge> gradients, std::size_t width, std::size_t height,
                 float threshold);

// Up to 24 strongest straight lines through the edge cells, strongest first.
std::vector<Line> hough_lines(const EdgeMap& edges);

// A quadrilateral formed by two near-horizontal and two near-vertical lines.
struct Candidate {
    Quad corners;  // in order_quad's order
    double area = 0.0;
    std::array<double, 4> coverage{};
    double score = 0.0;
};

// The best-scoring candidate over every pair of near-horizontal and pair of near-vertical lines,
// in the lines' order; the first of equal scores wins. Nothing when either kind has fewer than
// two lines or no candidate passes the box, area and coverage tests.
std::optional<Candidate> best_candidate(std::span<const Line> lines, const EdgeMap& edges);

// The share of the samples along the side from `a` to `b` that have an edge cell of the side's
// direction within two cells.
double side_coverage(Point a, Point b, const EdgeMap& edges);

// The corners moved onto lines fitted through the edge cells along each side, or the corners
// unchanged when a side is too short or too thinly backed, a corner would move more than six
// cells, or the fitted corners are no convex quadrilateral.
Quad refine(const Quad& corners, const EdgeMap& edges);

}  // namespace quorvant_engine::camera_edges::steps
