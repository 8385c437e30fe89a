/*
 * Finds the outline of a four-sided sheet in an RGBA picture and gives its corners in picture
 * coordinates. Pixels are averaged into a brightness grid, which is blurred twice and turned into
 * gradients; these are thinned to edge cells, which vote for straight lines. Pairs of lines are
 * then combined into quads, and the best-scoring quad has its sides fitted again to the cells
 * beneath them. The edge map made in the middle serves three later steps: voting, measuring side
 * coverage and refitting. A search without a usable quad ends with an empty result, while a failed
 * refit falls back to the unrefined corners.
 */
#include "quorvant_engine/camera_edges.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <span>
#include <vector>

#include "camera_edges_steps.hpp"
#include "camera_rows.hpp"
#include "quorvant_geom/perspective.hpp"

// The arithmetic below keeps to a fixed precision per step: 32-bit floats from the pixels up to
// the line vote (so that the grid, the gradients and the threshold come out the same on every
// machine), 64-bit floats from the vote on. Sums are taken in one fixed order.

namespace quorvant_engine::camera_edges {
namespace steps {
namespace {

constexpr std::size_t kMaxGridSide = 400;
// Lower bound on the edge threshold, so that a nearly flat picture does not turn its noise into
// edges. The gradient weights add up to 4 on each side, so 24 matches a step of 6 brightness
// levels between the cells left and right of a straight vertical edge.
constexpr float kMinThreshold = 24.0f;
constexpr int kVoteSpread = 6;        // degrees either side of an edge cell's own angle
// One accumulator row per degree. A line's normal repeats after half a turn with rho negated, so 0
// to 179 covers every line.
constexpr int kAngles = 180;
constexpr std::size_t kMaxLines = 24;
constexpr int kClearRadius = 6;       // half the side of the square cleared around a peak
constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr float kPi = std::numbers::pi_v<float>;
// In radians, about 20 degrees.
constexpr float kAngleSlack = 0.35f;
constexpr float kAngleSlackFar = 2.7915928f;  // pi - 0.35 in single precision
constexpr double kMinArea = 0.12;              // of the grid's area
constexpr double kBoxMargin = 0.02;            // of the grid's size, outside it
constexpr double kMinCoverage = 0.55;

// Half away from zero, saturating, NaN to 0.
std::int64_t round_to_int(double v) {
    // Must come first: NaN fails both range tests below and would reach the cast, which is
    // undefined for it.
    if (std::isnan(v)) return 0;
    const double r = std::round(v);
    // 9.2e18 lies just under 2^63, so whatever passes both tests fits the cast.
    if (r >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (r <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

std::int64_t floor_to_int(double v) {
    return round_to_int(std::floor(v));
}

std::int64_t ceil_to_int(double v) {
    return round_to_int(std::ceil(v));
}

// Cell value with the indices clamped into the grid.
float clamped(const LumaGrid& g, std::ptrdiff_t x, std::ptrdiff_t y) {
    // Signed indices let callers ask for x - 1 at column 0; the border cell is then repeated
    // outwards. The grid needs at least one cell, since std::clamp requires its upper bound not to
    // be below the lower one.
    const auto w = static_cast<std::ptrdiff_t>(g.width), h = static_cast<std::ptrdiff_t>(g.height);
    x = std::clamp<std::ptrdiff_t>(x, 0, w - 1);
    y = std::clamp<std::ptrdiff_t>(y, 0, h - 1);
    return g.cells[static_cast<std::size_t>(y) * g.width + static_cast<std::size_t>(x)];
}

// Whether an edge direction runs along a side whose normal angle is `phi`: their difference
// taken modulo pi lies within the slack of 0 or of pi. `loose` admits the bounds themselves.
bool direction_matches(float direction, float phi, bool loose) {
    // fmod keeps the sign of its first argument, so the correction below brings e into one half
    // turn. With phi 0, a direction of 3.1 gives e = 3.1, which is past 2.79 and matches: an edge
    // counts whichever of its two sides is the brighter.
    float e = std::fmod(direction - phi, kPi);
    if (e < 0.0f) e += kPi;
    if (loose) return e <= kAngleSlack || e >= kAngleSlackFar;
    return e < kAngleSlack || e > kAngleSlackFar;
}

struct Side {
    Point d;        // from the side's start to its end
    double length;  // |d|
    Point u;        // d / length
    float phi;      // the side's normal angle
};

// Two equal points give a zero length and NaN in u and phi, so callers must test the length before
// they use the rest.
Side side_of(Point a, Point b) {
    Side s{};
    s.d = {b.x - a.x, b.y - a.y};
    s.length = std::sqrt(s.d.x * s.d.x + s.d.y * s.d.y);
    s.u = {s.d.x / s.length, s.d.y / s.length};
    // The normal is u turned by a quarter, (-u.y, u.x). A side running right, u = (1, 0), gets phi
    // = pi/2, the direction of a gradient pointing down the grid.
    s.phi = static_cast<float>(std::atan2(s.u.x, -s.u.y));
    return s;
}

// Solves x cos(theta) + y sin(theta) = rho for both lines by Cramer's rule. The determinant is the
// sine of the angle between the normals, so nearly parallel lines are refused before the division.
std::optional<Point> intersect(const Line& a, const Line& b) {
    const double ca = std::cos(a.theta), sa = std::sin(a.theta);
    const double cb = std::cos(b.theta), sb = std::sin(b.theta);
    const double det = ca * sb - sa * cb;
    if (std::fabs(det) < 1e-6) return std::nullopt;
    const Point p{(a.rho * sb - b.rho * sa) / det, (b.rho * ca - a.rho * cb) / det};
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    return p;
}

// Shoelace formula. The corners must follow one another around the quad; the absolute value makes
// either winding give the same area.
double quad_area(const Quad& q) {
    double sum = 0.0;
    for (std::size_t k = 0; k < 4; ++k) {
        const Point a = q[k], b = q[(k + 1) % 4];
        sum += a.x * b.y - b.x * a.y;
    }
    return std::fabs(sum) / 2.0;
}

// A fitted line: a point on it and its unit direction.
struct Fit {
    Point at;
    Point dir;
};

// Orthogonal regression through the edge cells along one side; nothing when the side is too
// short or fewer than ten cells back it.
std::optional<Fit> fit_side(Point a, Point b, const EdgeMap& edges) {
    const Side s = side_of(a, b);
    // Written as a negated comparison so that a NaN length is refused too.
    if (!(s.length >= 4.0)) return std::nullopt;
    const auto h = static_cast<std::int64_t>(edges.height);
    const auto w = static_cast<std::int64_t>(edges.width);
    // The search window is the side's bounding box, widened by 3 cells to match the distance limit
    // below and then clipped to the grid.
    const std::int64_t row0 = std::max<std::int64_t>(floor_to_int(std::min(a.y, b.y)) - 3, 0);
    const std::int64_t row1 = std::min<std::int64_t>(ceil_to_int(std::max(a.y, b.y)) + 3, h - 1);
    const std::int64_t col0 = std::max<std::int64_t>(floor_to_int(std::min(a.x, b.x)) - 3, 0);
    const std::int64_t col1 = std::min<std::int64_t>(ceil_to_int(std::max(a.x, b.x)) + 3, w - 1);
    if (row0 > row1 || col0 > col1) return std::nullopt;

    std::vector<Point> cells;
    for (std::int64_t y = row0; y <= row1; ++y) {
        for (std::int64_t x = col0; x <= col1; ++x) {
            const auto& e = edges.at(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
            if (!e || !direction_matches(e->direction, s.phi, true)) continue;
            const double px = static_cast<double>(x), py = static_cast<double>(y);
            // Since u has unit length, this cross product is the distance in cells from the side's
            // line.
            const double off = std::fabs((py - a.y) * s.u.x - (px - a.x) * s.u.y);
            if (!(off <= 3.0)) continue;
            // Position along the side as a fraction of its length. The outer 5 percent at each end
            // are left out, because near a corner the neighbouring side can supply edge cells of
            // its own: a 100-cell side uses the stretch from 5 to 95.
            const double t = ((px - a.x) * s.u.x + (py - a.y) * s.u.y) / s.length;
            if (!(t >= 0.05 && t <= 0.95)) continue;
            cells.push_back({px, py});
        }
    }
    if (cells.size() < 10) return std::nullopt;

    const auto n = static_cast<double>(cells.size());
    double sx = 0.0, sy = 0.0;
    for (const Point p : cells) {
        sx += p.x;
        sy += p.y;
    }
    const double mx = sx / n, my = sy / n;
    double sxx = 0.0, syy = 0.0, sxy = 0.0;
    for (const Point p : cells) {
        const double dx = p.x - mx, dy = p.y - my;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    // Angle of the direction in which the cells scatter most. Unlike a fit of y against x, it also
    // copes with vertical sides: cells in one column give sxx = sxy = 0, so atan2 returns pi and
    // psi is pi/2.
    const double psi = std::atan2(2.0 * sxy, sxx - syy) / 2.0;
    return Fit{{mx, my}, {std::cos(psi), std::sin(psi)}};
}

// Intersects two fitted lines in point and direction form; s is the distance from a.at along
// a.dir. The negated test refuses parallel lines and NaN alike.
std::optional<Point> meet(const Fit& a, const Fit& b) {
    const double det = a.dir.x * b.dir.y - a.dir.y * b.dir.x;
    if (!(std::fabs(det) >= 1e-6)) return std::nullopt;
    const double s = ((b.at.x - a.at.x) * b.dir.y - (b.at.y - a.at.y) * b.dir.x) / det;
    const Point c{a.at.x + s * a.dir.x, a.at.y + s * a.dir.y};
    if (!std::isfinite(c.x) || !std::isfinite(c.y)) return std::nullopt;
    return c;
}

}  // namespace

// Picks the smallest whole block size that brings the longer side down to 400 cells or fewer, then
// rounds both grid sides up so that leftover pixels get a cell. A 1000 x 700 picture gets block 3
// and a 334 x 234 grid.
GridSize grid_size(std::uint32_t width, std::uint32_t height) {
    const std::uint64_t longer = std::max(width, height);
    GridSize g;
    // Raising the block to at least 1 keeps the divisions below defined for a 0 x 0 size.
    g.block = static_cast<std::uint32_t>(
        std::max<std::uint64_t>((longer + kMaxGridSide - 1) / kMaxGridSide, 1));
    g.width = static_cast<std::size_t>((std::uint64_t{width} + g.block - 1) / g.block);
    g.height = static_cast<std::size_t>((std::uint64_t{height} + g.block - 1) / g.block);
    return g;
}

// Pixels per grid cell, taken from the longer sides and used for both axes. It can be slightly
// below the block size when the last cell is only partly filled: 1000 / 334 is about 2.994, not 3.
double result_scale(std::uint32_t width, std::uint32_t height, std::size_t grid_width,
                    std::size_t grid_height) {
    return static_cast<double>(std::max(width, height)) /
           static_cast<double>(std::max(grid_width, grid_height));
}

LumaGrid luma_grid(std::span<const std::uint8_t> rgba, std::uint32_t width,
                   std::uint32_t height) {
    const GridSize size = grid_size(width, height);
    const std::size_t f = size.block;
    LumaGrid grid{std::vector<float>(size.width * size.height, 0.0f), size.width, size.height};
    // Each band of grid rows sums its own cells, pixel rows outer and columns inner per cell.
    camera_rows::for_rows(size.height, f * width, [&](std::size_t first, std::size_t last) {
        for (std::size_t by = first; by < last; ++by) {
            const std::size_t y0 = by * f, y1 = std::min<std::size_t>(y0 + f, height);
            float* cells = grid.cells.data() + by * size.width;
            for (std::size_t y = y0; y < y1; ++y) {
                const std::uint8_t* row = rgba.data() + y * std::size_t{width} * 4;
                for (std::size_t bx = 0; bx < size.width; ++bx) {
                    const std::size_t x0 = bx * f, x1 = std::min<std::size_t>(x0 + f, width);
                    // The sum is picked up again for each pixel row. This reads the picture in
                    // memory order, yet adds each cell's pixels in the same sequence as a loop
                    // over that cell alone, which float rounding depends on.
                    float sum = cells[bx];
                    for (std::size_t x = x0; x < x1; ++x) {
                        const std::uint8_t* p = row + x * 4;
                        // Adding the missing alpha to each channel lays premultiplied colour over
                        // white: 0, 0, 0, 0 becomes full white, and an opaque pixel keeps its
                        // values.
                        const int white = 255 - int{p[3]};
                        const auto r = static_cast<float>(int{p[0]} + white);
                        const auto g = static_cast<float>(int{p[1]} + white);
                        const auto b = static_cast<float>(int{p[2]} + white);
                        sum += 0.299f * r + 0.587f * g + 0.114f * b;
                    }
                    cells[bx] = sum;
                }
            }
            for (std::size_t bx = 0; bx < size.width; ++bx) {
                const std::size_t x0 = bx * f, x1 = std::min<std::size_t>(x0 + f, width);
                const std::size_t count = (y1 - y0) * (x1 - x0);
                // Divides by the pixels really covered, as cells on the right and bottom borders
                // can be partial. At width 1000 and block 3 the last cell is one pixel wide, and
                // dividing by the full 9 would darken it into a false edge.
                cells[bx] = count == 0 ? 255.0f : cells[bx] / static_cast<float>(count);
            }
        }
    });
    return grid;
}

// Sobel gradient of each cell. The direction points from dark to bright, across the edge and not
// along it, with y growing downwards.
std::vector<Edge> gradients(const LumaGrid& g) {
    std::vector<Edge> out(g.cells.size());
    for (std::size_t y = 0; y < g.height; ++y) {
        for (std::size_t x = 0; x < g.width; ++x) {
            const auto cx = static_cast<std::ptrdiff_t>(x), cy = static_cast<std::ptrdiff_t>(y);
            const float tl = clamped(g, cx - 1, cy - 1), t = clamped(g, cx, cy - 1),
                        tr = clamped(g, cx + 1, cy - 1), l = clamped(g, cx - 1, cy),
                        r = clamped(g, cx + 1, cy), bl = clamped(g, cx - 1, cy + 1),
                        b = clamped(g, cx, cy + 1), br = clamped(g, cx + 1, cy + 1);
            const float gx = (tr + 2.0f * r + br) - (tl + 2.0f * l + bl);
            const float gy = (bl + 2.0f * b + br) - (tl + 2.0f * t + tr);
            out[y * g.width + x] = {std::hypot(gx, gy), std::atan2(gy, gx)};
        }
    }
    return out;
}

// A quarter of the 98th percentile magnitude, but at least kMinThreshold. A percentile instead of
// the maximum keeps a few extreme cells from raising the bar: a value of 400 there gives 100,
// while 60 would give 15 and is lifted to 24.
float edge_threshold(std::span<const Edge> grads) {
    std::vector<float> finite;
    finite.reserve(grads.size());
    // Non-finite values are dropped because NaN would break the ordering that nth_element relies
    // on.
    for (const Edge& e : grads)
        if (std::isfinite(e.magnitude)) finite.push_back(e.magnitude);
    if (finite.empty()) return kMinThreshold;
    const std::size_t k = finite.size() * 98 / 100;
    std::nth_element(finite.begin(), finite.begin() + static_cast<std::ptrdiff_t>(k),
                     finite.end());
    return std::max(0.25f * finite[k], kMinThreshold);
}

// Keeps a cell only if it reaches the threshold and neither neighbour across the edge is stronger,
// which thins broad edges to ridges. Two cells along each border stay empty, as gradients there
// rest on repeated border cells.
EdgeMap suppress(std::span<const Edge> grads, std::size_t width, std::size_t height,
                 float threshold) {
    EdgeMap map{std::vector<std::optional<Edge>>(width * height), width, height};
    if (width < 5 || height < 5) return map;
    for (std::size_t y = 2; y + 3 <= height; ++y) {
        for (std::size_t x = 2; x + 3 <= width; ++x) {
            const Edge& e = grads[y * width + x];
            if (!(e.magnitude >= threshold)) continue;
            // Rounds the direction to one of the eight neighbours. At 0.3 radians the cosine 0.96
            // becomes 1 and the sine 0.30 becomes 0, so the cell is compared with those to its
            // right and left. Both cannot round to 0 at once.
            const auto dx = static_cast<std::ptrdiff_t>(std::round(std::cos(e.direction)));
            const auto dy = static_cast<std::ptrdiff_t>(std::round(std::sin(e.direction)));
            const auto at = [&](std::ptrdiff_t ox, std::ptrdiff_t oy) {
                const std::ptrdiff_t nx = static_cast<std::ptrdiff_t>(x) + ox;
                const std::ptrdiff_t ny = static_cast<std::ptrdiff_t>(y) + oy;
                if (nx < 0 || ny < 0 || nx >= static_cast<std::ptrdiff_t>(width) ||
                    ny >= static_cast<std::ptrdiff_t>(height)) {
                    return 0.0f;
                }
                return grads[static_cast<std::size_t>(ny) * width + static_cast<std::size_t>(nx)]
                    .magnitude;
            };
            // With >= on both sides, two equal neighbours both survive; a strict test would erase
            // them both and leave a gap in the edge.
            if (e.magnitude >= at(dx, dy) && e.magnitude >= at(-dx, -dy)) map.cells[y * width + x] = e;
        }
    }
    return map;
}

// Hough transform: rows are normal angles in degrees, columns are rho shifted by radius so that
// negative values fit. A 400 x 300 grid has radius 500 and so 1001 columns. Lines come out
// strongest first.
std::vector<Line> hough_lines(const EdgeMap& edges) {
    const std::uint64_t gw = edges.width, gh = edges.height;
    const auto radius =
        static_cast<std::int64_t>(std::ceil(std::sqrt(static_cast<double>(gw * gw + gh * gh))));
    const auto cols = static_cast<std::size_t>(2 * radius + 1);
    std::vector<float> acc(static_cast<std::size_t>(kAngles) * cols, 0.0f);

    std::array<double, kAngles> cosines{}, sines{};
    for (int k = 0; k < kAngles; ++k) {
        const double a = static_cast<double>(k) * kRadiansPerDegree;
        cosines[static_cast<std::size_t>(k)] = std::cos(a);
        sines[static_cast<std::size_t>(k)] = std::sin(a);
    }

    // The votes are added in grid order and, per cell, in ascending angle.
    for (std::size_t y = 0; y < edges.height; ++y) {
        for (std::size_t x = 0; x < edges.width; ++x) {
            const auto& e = edges.at(x, y);
            if (!e) continue;
            // Opposite gradient directions belong to the same line, so the angle is folded into
            // half a turn: -90 becomes 90.
            double d = std::fmod(static_cast<double>(e->direction) * kDegreesPerRadian, 180.0);
            if (d < 0.0) d += 180.0;
            const std::int64_t t = round_to_int(d);
            const auto px = static_cast<double>(x), py = static_cast<double>(y);
            for (std::int64_t tp = t - kVoteSpread; tp <= t + kVoteSpread; ++tp) {
                // The second addition and modulo handle negative angles: -4 becomes 176. The
                // column is computed afterwards from the wrapped angle's own sine and cosine, so
                // rho gets the matching sign without further care.
                const auto a = static_cast<std::size_t>(((tp % kAngles) + kAngles) % kAngles);
                const std::int64_t col = round_to_int(px * cosines[a] + py * sines[a]) + radius;
                if (col < 0 || col >= static_cast<std::int64_t>(cols)) continue;
                acc[a * cols + static_cast<std::size_t>(col)] += e->magnitude;
            }
        }
    }

    float top = 0.0f;
    for (const float v : acc)
        if (v > top) top = v;
    // Fixed before any peak is cleared, so the cut-off stays at 8 percent of the strongest line
    // while the peaks shrink.
    const float floor = 0.08f * top;

    std::vector<Line> lines;
    while (lines.size() < kMaxLines) {
        std::size_t best = 0;
        for (std::size_t i = 1; i < acc.size(); ++i)
            if (acc[i] >= acc[best]) best = i;
        const float v = acc[best];
        // The test for a positive value ends the loop when no edge cell has voted, since floor is
        // then 0 as well.
        if (!(v > 0.0f) || v < floor) break;
        const auto r0 = static_cast<std::int64_t>(best / cols);
        const auto c0 = static_cast<std::int64_t>(best % cols);
        lines.push_back({static_cast<double>(r0) * kRadiansPerDegree,
                         static_cast<double>(c0 - radius)});
        // A row wrapped past 0 or 180 degrees stands for the opposite normal, so its column
        // mirrors about rho = 0.
        for (std::int64_t delta = -kClearRadius; delta <= kClearRadius; ++delta) {
            std::int64_t row = r0 + delta, c = c0;
            if (row < 0) {
                row += kAngles;
                // With radius 500, a peak at row 2 and column 530 has rho 30. Its row -4 becomes
                // 176, where the same line lies near rho -30, column 470.
                c = 2 * radius - c0;
            } else if (row >= kAngles) {
                row -= kAngles;
                c = 2 * radius - c0;
            }
            for (std::int64_t col = c - kClearRadius; col <= c + kClearRadius; ++col) {
                if (col < 0 || col > 2 * radius) continue;
                acc[static_cast<std::size_t>(row) * cols + static_cast<std::size_t>(col)] = 0.0f;
            }
        }
    }
    return lines;
}

// Share of sample points along the side that have a matching edge cell within about two cells on
// either side. Sides shorter than one cell score 0, which also avoids the division by zero in
// side_of.
double side_coverage(Point a, Point b, const EdgeMap& edges) {
    const Side s = side_of(a, b);
    if (!(s.length >= 1.0)) return 0.0;
    const Point m{s.u.y, -s.u.x};
    // One sample for every two cells of length, held between 8 and 200: a length of 100 gives 50
    // samples, a length of 10 gives 8.
    const auto n = static_cast<std::int64_t>(std::floor(std::min(std::max(0.5 * s.length, 8.0), 200.0)));
    const auto gw = static_cast<double>(edges.width), gh = static_cast<double>(edges.height);
    std::int64_t hits = 0;
    for (std::int64_t l = 0; l < n; ++l) {
        // Samples sit in the middle of n equal pieces of the central 90 percent, so the corners
        // are left out. With n = 8 the first is at 0.05 + 0.9 * 0.0625, about 0.106.
        const double t = 0.05 + 0.9 * (static_cast<double>(l) + 0.5) / static_cast<double>(n);
        const Point p{a.x + s.d.x * t, a.y + s.d.y * t};
        const Point probes[5] = {{p.x + 2.0 * m.x, p.y + 2.0 * m.y},
                                 {p.x + m.x, p.y + m.y},
                                 p,
                                 {p.x - m.x, p.y - m.y},
                                 {p.x - 2.0 * m.x, p.y - 2.0 * m.y}};
        for (const Point q : probes) {
            const double cx = std::round(q.x), cy = std::round(q.y);
            // Must come before the casts below, which are undefined for negative values and NaN.
            if (!(cx >= 0.0 && cx < gw && cy >= 0.0 && cy < gh)) continue;
            const auto& e = edges.at(static_cast<std::size_t>(cx), static_cast<std::size_t>(cy));
            if (e && direction_matches(e->direction, s.phi, false)) {
                ++hits;
                // A sample counts once however many of its probes hit, which keeps the result at 1
                // or below.
                break;
            }
        }
    }
    return static_cast<double>(hits) / static_cast<double>(n);
}

// Tries each pairing of two mostly horizontal lines with two mostly vertical ones and keeps the
// quad with the best score. With 24 lines split evenly that makes 66 * 66 = 4356 quads, so the
// cheap checks on corners, bounds and area run before the costly coverage.
std::optional<Candidate> best_candidate(std::span<const Line> lines, const EdgeMap& edges) {
    std::vector<Line> across, down;
    for (const Line& l : lines) {
        // theta is the angle of the normal, so values from 45 to 135 degrees mean the line itself
        // runs closer to horizontal.
        if (std::fabs(l.theta * kDegreesPerRadian - 90.0) <= 45.0) {
            across.push_back(l);
        } else {
            down.push_back(l);
        }
    }
    if (across.size() < 2 || down.size() < 2) return std::nullopt;

    const auto gw = static_cast<double>(edges.width), gh = static_cast<double>(edges.height);
    const double min_area = kMinArea * (gw * gh);
    // Corners may lie slightly outside the picture: on a 400-cell width, x may run from -8 to 408.
    const double x_lo = -kBoxMargin * gw, x_hi = (1.0 + kBoxMargin) * gw;
    const double y_lo = -kBoxMargin * gh, y_hi = (1.0 + kBoxMargin) * gh;

    std::optional<Candidate> best;
    for (std::size_t i = 0; i < across.size(); ++i) {
        for (std::size_t j = i + 1; j < across.size(); ++j) {
            for (std::size_t k = 0; k < down.size(); ++k) {
                for (std::size_t l = k + 1; l < down.size(); ++l) {
                    // The four intersections go around the quad, each sharing a line with the
                    // next: i with k, i with l, j with l, j with k.
                    const auto p0 = intersect(across[i], down[k]);
                    if (!p0) continue;
                    const auto p1 = intersect(across[i], down[l]);
                    if (!p1) continue;
                    const auto p2 = intersect(across[j], down[l]);
                    if (!p2) continue;
                    const auto p3 = intersect(across[j], down[k]);
                    if (!p3) continue;
                    const auto q = quorvant_geom::perspective::order_quad({*p0, *p1, *p2, *p3});
                    if (!q) continue;
                    const bool inside = std::ranges::all_of(*q, [&](Point p) {
                        return p.x >= x_lo && p.x <= x_hi && p.y >= y_lo && p.y <= y_hi;
                    });
                    if (!inside) continue;
                    Candidate c;
                    c.corners = *q;
                    c.area = quad_area(*q);
                    if (!(c.area >= min_area)) continue;
                    // A side below the floor drops the candidate; the later sides need not be
                    // measured.
                    bool covered = true;
                    for (std::size_t s = 0; s < 4 && covered; ++s) {
                        c.coverage[s] = side_coverage((*q)[s], (*q)[(s + 1) % 4], edges);
                        covered = c.coverage[s] >= kMinCoverage;
                    }
                    if (!covered) continue;
                    const double mean =
                        (c.coverage[0] + c.coverage[1] + c.coverage[2] + c.coverage[3]) / 4.0;
                    // Squaring the mean lets good coverage beat mere size: area 30000 at 0.9
                    // scores 24300, while 40000 at 0.7 scores only 19600.
                    c.score = c.area * (mean * mean);
                    // Strictly greater, so on a tie the earlier combination stays.
                    if (!best || c.score > best->score) best = c;
                }
            }
        }
    }
    return best;
}

// Replaces the corners by the intersections of freshly fitted sides. It is all or nothing: if one
// side cannot be fitted, or one corner is missing or moves too far, the input quad is returned
// whole instead of a mix of old and new corners.
Quad refine(const Quad& p, const EdgeMap& edges) {
    std::array<Fit, 4> fits;
    for (std::size_t k = 0; k < 4; ++k) {
        const auto fit = fit_side(p[k], p[(k + 1) % 4], edges);
        if (!fit) return p;
        fits[k] = *fit;
    }
    Quad c;
    for (std::size_t k = 0; k < 4; ++k) {
        // Corner k ends side k - 1 and starts side k, so corner 0 uses fits 3 and 0.
        const auto corner = meet(fits[(k + 3) % 4], fits[k]);
        if (!corner) return p;
        const double dx = corner->x - p[k].x, dy = corner->y - p[k].y;
        // A move of more than 6 cells suggests that the fit followed some other edge.
        if (!(std::sqrt(dx * dx + dy * dy) <= 6.0)) return p;
        c[k] = *corner;
    }
    const auto ordered = quorvant_geom::perspective::order_quad(c);
    return ordered ? *ordered : p;
}

}  // namespace steps

// Weights 1 2 1 in both directions sum to 16, and 0.0625 is exactly 1/16, so a flat area keeps its
// level. Results go to a separate grid because later cells still need the unblurred neighbours.
LumaGrid blur(const LumaGrid& g) {
    using steps::clamped;
    LumaGrid out{std::vector<float>(g.cells.size()), g.width, g.height};
    for (std::size_t y = 0; y < g.height; ++y) {
        for (std::size_t x = 0; x < g.width; ++x) {
            const auto cx = static_cast<std::ptrdiff_t>(x), cy = static_cast<std::ptrdiff_t>(y);
            const float v = 1.0f * clamped(g, cx - 1, cy - 1) + 2.0f * clamped(g, cx, cy - 1) +
                            1.0f * clamped(g, cx + 1, cy - 1) + 2.0f * clamped(g, cx - 1, cy) +
                            4.0f * clamped(g, cx, cy) + 2.0f * clamped(g, cx + 1, cy) +
                            1.0f * clamped(g, cx - 1, cy + 1) + 2.0f * clamped(g, cx, cy + 1) +
                            1.0f * clamped(g, cx + 1, cy + 1);
            out.cells[y * g.width + x] = v * 0.0625f;
        }
    }
    return out;
}

// Expects tightly packed rows of 4 bytes per pixel. Pictures under 16 pixels on a side, or a
// buffer that does not match the stated size, give an empty result.
std::optional<quorvant_geom::perspective::Quad> detect_document(std::span<const std::uint8_t> rgba,
                                                                std::uint32_t width,
                                                                std::uint32_t height) {
    if (width < 16 || height < 16) return std::nullopt;
    const std::uint64_t pixels = std::uint64_t{width} * height;
    // Dividing the buffer size avoids a product of pixels * 4 that could wrap; the remainder test
    // catches a buffer with stray bytes at its end.
    if (pixels >= (std::uint64_t{1} << 62) || rgba.size() / 4 != pixels || rgba.size() % 4 != 0) {
        return std::nullopt;
    }
    const LumaGrid grid = blur(blur(steps::luma_grid(rgba, width, height)));
    const std::vector<Edge> grads = steps::gradients(grid);
    const steps::EdgeMap edges =
        steps::suppress(grads, grid.width, grid.height, steps::edge_threshold(grads));
    const std::vector<Line> lines = steps::hough_lines(edges);
    const auto best = steps::best_candidate(lines, edges);
    if (!best) return std::nullopt;
    const steps::Quad q = steps::refine(best->corners, edges);
    const double s = steps::result_scale(width, height, grid.width, grid.height);
    steps::Quad out;
    for (std::size_t k = 0; k < 4; ++k)
        out[k] = {(q[k].x + 0.5) * s, (q[k].y + 0.5) * s};
    return out;
}

}  // namespace quorvant_engine::camera_edges
