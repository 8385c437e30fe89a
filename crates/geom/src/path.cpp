#include "quorvant_geom/path.hpp"

#include <algorithm>
#include <cmath>

namespace quorvant_geom::path {
namespace {

struct Extent {
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    bool any_x = false, any_y = false;

    void add(Point p) {
        if (!std::isnan(p.x)) {
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            any_x = true;
        }
        if (!std::isnan(p.y)) {
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
            any_y = true;
        }
    }
};

Point lerp(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

Point cubic_at(Point p0, Point p1, Point p2, Point p3, double t) {
    double s = 1.0 - t;
    double w0 = s * s * s, w1 = 3.0 * s * s * t, w2 = 3.0 * s * t * t, w3 = t * t * t;
    return {w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x,
            w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y};
}

// The roots in (0, 1) of a t^2 + b t + c.
int unit_roots(double a, double b, double c, double out[2]) {
    int n = 0;
    auto keep = [&](double t) {
        if (t > 0.0 && t < 1.0) out[n++] = t;
    };
    double scale = std::max({std::fabs(a), std::fabs(b), std::fabs(c)});
    if (!(scale > 0.0) || !std::isfinite(scale)) return 0;
    if (std::fabs(a) <= scale * 1e-12) {
        if (b != 0.0) keep(-c / b);
        return n;
    }
    double disc = b * b - 4.0 * a * c;
    if (disc < 0.0) return 0;
    double sq = std::sqrt(disc);
    // The numerically stable pair of roots.
    double q = -0.5 * (b + (b < 0.0 ? -sq : sq));
    if (q != 0.0) {
        keep(q / a);
        keep(c / q);
    } else {
        keep(-b / (2.0 * a));
    }
    return n;
}

// The extrema of one coordinate of a cubic: where its derivative vanishes.
void cubic_extrema(double p0, double p1, double p2, double p3, double out[2], int& n) {
    double A = p1 - p0, B = p2 - p1, C = p3 - p2;
    n = unit_roots(A - 2.0 * B + C, 2.0 * (B - A), A, out);
}

void add_cubic(Extent& ext, Point p0, Point p1, Point p2, Point p3) {
    ext.add(p3);
    double ts[2];
    int n = 0;
    cubic_extrema(p0.x, p1.x, p2.x, p3.x, ts, n);
    for (int i = 0; i < n; ++i) ext.add({cubic_at(p0, p1, p2, p3, ts[i]).x, NAN});
    cubic_extrema(p0.y, p1.y, p2.y, p3.y, ts, n);
    for (int i = 0; i < n; ++i) ext.add({NAN, cubic_at(p0, p1, p2, p3, ts[i]).y});
}

// A quadratic as the cubic it equals.
std::array<Point, 2> raise(Point p0, Point c, Point p) {
    return {Point{p0.x + 2.0 / 3.0 * (c.x - p0.x), p0.y + 2.0 / 3.0 * (c.y - p0.y)},
            Point{p.x + 2.0 / 3.0 * (c.x - p.x), p.y + 2.0 / 3.0 * (c.y - p.y)}};
}

double is_left(Point a, Point b, Point p) {
    return (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
}

// The standard signed crossing of the ray from `p` towards +x by the edge a -> b.
int line_winding(Point a, Point b, Point p) {
    if (a.y <= p.y) {
        if (b.y > p.y && is_left(a, b, p) > 0.0) return 1;
    } else if (b.y <= p.y && is_left(a, b, p) < 0.0) {
        return -1;
    }
    return 0;
}

int cubic_winding(Point p0, Point p1, Point p2, Point p3, Point p, int depth) {
    double ymin = std::min({p0.y, p1.y, p2.y, p3.y}), ymax = std::max({p0.y, p1.y, p2.y, p3.y});
    double xmin = std::min({p0.x, p1.x, p2.x, p3.x}), xmax = std::max({p0.x, p1.x, p2.x, p3.x});
    // Clear of the ray's line, or wholly on its left: the curve and its chord cross it alike.
    if (p.y < ymin || p.y > ymax || xmax < p.x) return line_winding(p0, p3, p);
    // Wholly on the ray's side: the curve and its chord make a loop that leaves the point out.
    if (xmin > p.x || depth >= 24) return line_winding(p0, p3, p);
    Point a = lerp(p0, p1, 0.5), b = lerp(p1, p2, 0.5), c = lerp(p2, p3, 0.5);
    Point ab = lerp(a, b, 0.5), bc = lerp(b, c, 0.5), mid = lerp(ab, bc, 0.5);
    return cubic_winding(p0, a, ab, mid, p, depth + 1) + cubic_winding(mid, bc, c, p3, p, depth + 1);
}

}  // namespace

std::optional<Point> Path::current() const {
    std::optional<Point> start, at;
    for (const Element& e : elements_) {
        switch (e.verb) {
        case Verb::Move: start = at = e.pts[0]; break;
        case Verb::Line: at = e.pts[0]; break;
        case Verb::Quad: at = e.pts[1]; break;
        case Verb::Cubic: at = e.pts[2]; break;
        case Verb::Close: at = start; break;
        }
    }
    return at;
}

std::optional<Box> Path::bounds() const {
    Extent ext;
    Point at{}, start{};
    for (const Element& e : elements_) {
        switch (e.verb) {
        case Verb::Move:
            start = at = e.pts[0];
            ext.add(at);
            break;
        case Verb::Line:
            at = e.pts[0];
            ext.add(at);
            break;
        case Verb::Quad: {
            auto c = raise(at, e.pts[0], e.pts[1]);
            add_cubic(ext, at, c[0], c[1], e.pts[1]);
            at = e.pts[1];
            break;
        }
        case Verb::Cubic:
            add_cubic(ext, at, e.pts[0], e.pts[1], e.pts[2]);
            at = e.pts[2];
            break;
        case Verb::Close: at = start; break;
        }
    }
    if (!ext.any_x || !ext.any_y) return std::nullopt;
    return Box{ext.x0, ext.y0, ext.x1, ext.y1};
}

std::int64_t Path::winding(Point p) const {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return 0;
    std::int64_t w = 0;
    Point at{}, start{};
    bool open = false;
    auto close_sub = [&] {
        if (open) w += line_winding(at, start, p);
        at = start;
    };
    for (const Element& e : elements_) {
        switch (e.verb) {
        case Verb::Move:
            close_sub();
            start = at = e.pts[0];
            open = true;
            break;
        case Verb::Line:
            w += line_winding(at, e.pts[0], p);
            at = e.pts[0];
            break;
        case Verb::Quad: {
            auto c = raise(at, e.pts[0], e.pts[1]);
            w += cubic_winding(at, c[0], c[1], e.pts[1], p, 0);
            at = e.pts[1];
            break;
        }
        case Verb::Cubic:
            w += cubic_winding(at, e.pts[0], e.pts[1], e.pts[2], p, 0);
            at = e.pts[2];
            break;
        case Verb::Close: close_sub(); break;
        }
    }
    close_sub();
    return w;
}

}  // namespace quorvant_geom::path
