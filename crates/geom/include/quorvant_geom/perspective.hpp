#pragma once
// Plane geometry for straightening photographed pages: ordering four detected corners and the
// 3 x 3 perspective transform that carries four points onto four others. Pure functions; any
// thread may call them. Every refused input answers nothing, without an error text.

#include <array>
#include <optional>

namespace quorvant_geom::perspective {

struct Point {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const Point&, const Point&) = default;
};

using Quad = std::array<Point, 4>;

// Nine coefficients h0 ... h8 row by row, h8 always 1. Maps (x, y) to
// ((h0 x + h1 y + h2) / d, (h3 x + h4 y + h5) / d) with d = h6 x + h7 y + 1.
struct Homography {
    std::array<double, 9> h{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};

    // Carries source[i] onto target[i]. Nothing for non-finite coordinates, a singular or nearly
    // singular system, or a solution that misses one of its four targets.
    static std::optional<Homography> from_points(const Quad& source, const Quad& target);

    // The mapped point; nothing when the denominator is (nearly) zero or the result is not
    // finite.
    std::optional<Point> map(Point p) const;
};

// The four points in corner order (with y growing downwards: top-left, top-right, bottom-right,
// bottom-left). Nothing for non-finite coordinates or a quad that is not strictly convex in that
// orientation or is nearly flat for its size.
std::optional<Quad> order_quad(const Quad& points);

} // namespace quorvant_geom::perspective
