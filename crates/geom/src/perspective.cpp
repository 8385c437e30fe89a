#include "quorvant_geom/perspective.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstddef>
#include <utility>

namespace quorvant_geom::perspective {
namespace {

// A pivot or denominator below this in absolute value counts as zero.
constexpr double kZero = 1e-12;

bool finite(const Quad& q) {
    return std::ranges::all_of(q, [](Point p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

// IEEE 754 totalOrder, so that -0.0 sorts before +0.0 and the order never depends on the
// comparison quirks of signed zeros.
bool total_less(double a, double b) {
    return std::strong_order(a, b) < 0;
}

double cross(Point a, Point b) {
    return a.x * b.y - a.y * b.x;
}

} // namespace

std::optional<Point> Homography::map(Point p) const {
    const double d = h[6] * p.x + h[7] * p.y + 1.0;
    if (!(std::fabs(d) >= kZero)) return std::nullopt;
    const Point r{(h[0] * p.x + h[1] * p.y + h[2]) / d, (h[3] * p.x + h[4] * p.y + h[5]) / d};
    if (!std::isfinite(r.x) || !std::isfinite(r.y)) return std::nullopt;
    return r;
}

std::optional<Homography> Homography::from_points(const Quad& source, const Quad& target) {
    if (!finite(source) || !finite(target)) return std::nullopt;

    // Eight rows of the augmented system for h0 ... h7, two per pair, the u row first.
    std::array<std::array<double, 9>, 8> m{};
    for (std::size_t i = 0; i < 4; ++i) {
        const double x = source[i].x, y = source[i].y, u = target[i].x, v = target[i].y;
        m[2 * i] = {x, y, 1.0, 0.0, 0.0, 0.0, -u * x, -u * y, u};
        m[2 * i + 1] = {0.0, 0.0, 0.0, x, y, 1.0, -v * x, -v * y, v};
    }

    // Gauss-Jordan elimination with partial pivoting; among equal magnitudes the last row wins.
    for (std::size_t col = 0; col < 8; ++col) {
        std::size_t pivot = col;
        double best = std::fabs(m[col][col]);
        for (std::size_t r = col + 1; r < 8; ++r) {
            const double a = std::fabs(m[r][col]);
            if (a >= best) {
                best = a;
                pivot = r;
            }
        }
        if (!(best >= kZero)) return std::nullopt;
        std::swap(m[pivot], m[col]);
        for (std::size_t r = 0; r < 8; ++r) {
            if (r == col) continue;
            const double factor = m[r][col] / m[col][col];
            if (factor == 0.0) continue;
            for (std::size_t c = 0; c < 9; ++c)
                m[r][c] -= factor * m[col][c];
        }
    }

    Homography out;
    for (std::size_t k = 0; k < 8; ++k) {
        out.h[k] = m[k][8] / m[k][k];
        if (!std::isfinite(out.h[k])) return std::nullopt;
    }
    out.h[8] = 1.0;

    for (std::size_t i = 0; i < 4; ++i) {
        const auto mapped = out.map(source[i]);
        if (!mapped) return std::nullopt;
        const double u = target[i].x, v = target[i].y;
        const double tolerance = (std::max(std::fabs(u), std::fabs(v)) + 1.0) * 1e-6;
        if (!(std::fabs(mapped->x - u) <= tolerance) || !(std::fabs(mapped->y - v) <= tolerance)) {
            return std::nullopt;
        }
    }
    return out;
}

std::optional<Quad> order_quad(const Quad& points) {
    if (!finite(points)) return std::nullopt;

    Point c{};
    for (const Point p : points) {
        c.x += p.x;
        c.y += p.y;
    }
    c.x /= 4.0;
    c.y /= 4.0;

    std::array<std::pair<double, Point>, 4> by_angle;
    for (std::size_t i = 0; i < 4; ++i) {
        by_angle[i] = {std::atan2(points[i].y - c.y, points[i].x - c.x), points[i]};
    }
    std::ranges::stable_sort(
        by_angle, [](const auto& a, const auto& b) { return total_less(a.first, b.first); });

    std::size_t first = 0;
    for (std::size_t i = 1; i < 4; ++i) {
        const Point p = by_angle[i].second, best = by_angle[first].second;
        if (total_less(p.x + p.y, best.x + best.y)) first = i;
    }
    Quad q;
    for (std::size_t i = 0; i < 4; ++i)
        q[i] = by_angle[(first + i) % 4].second;

    double min_x = q[0].x, max_x = q[0].x, min_y = q[0].y, max_y = q[0].y;
    for (const Point p : q) {
        min_x = std::min(min_x, p.x);
        max_x = std::max(max_x, p.x);
        min_y = std::min(min_y, p.y);
        max_y = std::max(max_y, p.y);
    }
    const double size = std::max(max_x - min_x, max_y - min_y);
    const double size2 = size * size;

    double area_sum = 0.0;
    for (std::size_t i = 0; i < 4; ++i) {
        const Point p0 = q[i], p1 = q[(i + 1) % 4], p2 = q[(i + 2) % 4];
        const double turn = cross({p1.x - p0.x, p1.y - p0.y}, {p2.x - p0.x, p2.y - p0.y});
        if (!(turn > size2 * 1e-9)) return std::nullopt;
        area_sum += turn;
    }
    if (!(area_sum / 2.0 > size2 * 1e-6)) return std::nullopt;
    return q;
}

} // namespace quorvant_geom::perspective
