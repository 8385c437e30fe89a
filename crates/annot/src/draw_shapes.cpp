// Polygons, polylines with their endings, cloudy polygons and ink. Coordinates are the page's.

#include "quorvant_annot/appearance.hpp"
#include "quorvant_annot/lookup.hpp"
#include "quorvant_annot/modify.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

namespace quorvant_annot::appearance {
namespace {

using modify::n;

// Draws vertex lists and ink strokes as stroked or filled paths. draw_polygon reads /Vertices,
// writes the outline either as straight lines or through cloud_path, picks one painting operator
// for it, and then adds a polyline's endings through line_end. draw_ink gives each stroke its own
// path, with smooth_curve writing the curves once there are three points or more. Both return
// false on malformed input, draw_ink possibly after earlier strokes have been written.
constexpr double kMinEdge = 1e-6;
constexpr double kMaxBumpsPerEdge = 10'000;

// The two line-ending names of a polyline's /LE, or nothing when it is malformed.
std::optional<std::pair<std::string_view, std::string_view>> endings_of(const Object& le) {
    const auto* array = le.as_array();
    if (array == nullptr || array->size() != 2) return std::nullopt;
    const auto a = (*array)[0].as_name();
    const auto b = (*array)[1].as_name();
    if (!a || !b || !LineEnding::parse(*a) || !LineEnding::parse(*b)) return std::nullopt;
    // The names are views, so the dictionary must outlive them.
    return std::pair{*a, *b};
}

} // namespace

// Holds no start point: the curve begins where the path stands, so segments must be written in
// order after an m.
std::string smooth_curve(const CubicSegment& s) {
    return fmt::format("{} {} {} {} {} {} c\n", n(s.c1.first), n(s.c1.second), n(s.c2.first),
                       n(s.c2.second), n(s.end.first), n(s.end.second));
}

// Replaces each edge of the closed outline by a row of outward half circles, each one cubic curve.
// The result is closed but not painted; no vertices give an empty string.
std::string cloud_path(std::span<const Point> v, double r) {
    const std::size_t m = v.size();
    std::string out;
    if (m == 0) return out;
    double area = 0;
    double perimeter = 0;
    for (std::size_t i = 0; i < m; ++i) {
        const Point& a = v[i];
        const Point& b = v[(i + 1) % m];
        // Sums to twice the signed area. Only its sign is used, positive meaning
        // counter-clockwise.
        area += a.first * b.second - b.first * a.second;
        perimeter += std::hypot(b.first - a.first, b.second - a.second);
    }
    const double s = area >= 0 ? 1 : -1; // a NaN area counts as clockwise
    // Widens the bumps on a very long outline: d is at least the perimeter divided by 20,000,
    // which bounds the output whatever the coordinates.
    const double spread = perimeter / 40000;
    const double d = 2 * (std::isnan(spread) ? r : std::fmax(r, spread));
    out += fmt::format("{} {} m\n", n(v[0].first), n(v[0].second));
    for (std::size_t i = 0; i < m; ++i) {
        const Point& a = v[i];
        const Point& b = v[(i + 1) % m];
        const double dx = b.first - a.first;
        const double dy = b.second - a.second;
        const double len = std::hypot(dx, dy);
        // Skips repeated points, such as a first vertex given again at the end, whose edge would
        // mean dividing by zero. The negated test also skips a NaN length.
        if (!(len >= kMinEdge)) continue;
        double count = std::round(len / d);
        // A whole number of bumps has to fit each edge: length 100 with d = 18 gives 5.56, so 6
        // bumps of 16.67 each.
        count = std::isnan(count) ? 1 : std::clamp(count, 1.0, kMaxBumpsPerEdge);
        const auto bumps = static_cast<std::size_t>(count);
        const double e = len / count;
        const double ux = dx / len;
        const double uy = dy / len;
        // A cubic with both handles at the same height reaches three quarters of it, so 4/3 of
        // half the chord makes the bump as high as a half circle. The sign s points it outwards
        // for either direction of travel.
        const double k = s * (4.0 / 3.0) * 0.5 * e;
        const double ox = k * uy;
        const double oy = -k * ux;
        for (std::size_t j = 0; j < bumps; ++j) {
            // Computed from the edge's start each time, so rounding errors do not add up along the
            // edge.
            const double x0 = a.first + double(j) * e * ux;
            const double y0 = a.second + double(j) * e * uy;
            const double x1 = a.first + double(j + 1) * e * ux;
            const double y1 = a.second + double(j + 1) * e * uy;
            out += fmt::format("{} {} {} {} {} {} c\n", n(x0 + ox), n(y0 + oy), n(x1 + ox),
                               n(y1 + oy), n(x1), n(y1));
        }
    }
    out += "h\n";
    return out;
}

bool draw_polygon(const DrawContext& ctx, AppearanceDrawing& drawing) {
    const Dict& dict = *ctx.dict;
    const auto values = nums(dict, "Vertices");
    // Four numbers are two points, the fewest that the endings below can index.
    if (!values || values->size() < 4 || values->size() % 2 != 0 ||
        !std::all_of(values->begin(), values->end(), [](double x) { return std::isfinite(x); }))
        return false;
    std::vector<Point> vertices;
    for (std::size_t i = 0; i < values->size(); i += 2)
        vertices.emplace_back((*values)[i], (*values)[i + 1]);

    const bool closed = ctx.subtype == "Polygon";
    const ColorEntry ic = color(dict, "IC");
    const bool filled = closed && ic.kind == ColorEntry::Kind::Rgb;
    std::optional<std::pair<std::string_view, std::string_view>> ends;
    // /LE is looked at only for open lines; a malformed one refuses the drawing before anything is
    // written.
    if (!closed) {
        if (const Object* le = dict.get("LE")) {
            ends = endings_of(*le);
            if (!ends) return false;
        }
    }

    std::string& out = drawing.content;
    if (filled) out += rg(ic.rgb);
    if (ctx.color) out += fmt::format("{}{} w 1 J 1 j\n{}", rg_stroke(*ctx.color), n(ctx.width),
                                      dash(dict));
    if (ctx.cloudy) {
        double intensity = 1;
        if (const Object* be = dict.get("BE")) {
            if (const Dict* effect = lookup::dict_of(*be)) {
                const Object* i = effect->get("I");
                if (const auto v = i ? i->as_f64() : std::nullopt) intensity = *v;
            }
        }
        // The radius grows with the line width, and the intensity is held between 0.5 and 2: width
        // 1 at intensity 1 gives 7.5, and an intensity of 5 gives 15.
        const double r = (std::fmax(ctx.width, 0) * 1.5 + 6) *
                         std::fmin(2.0, std::fmax(0.5, intensity));
        out += cloud_path(vertices, r);
    } else {
        for (std::size_t i = 0; i < vertices.size(); ++i)
            out += fmt::format("{} {} {}\n", n(vertices[i].first), n(vertices[i].second),
                               i == 0 ? "m" : "l");
        if (closed) out += "h\n";
    }
    const bool stroke = ctx.color.has_value();
    // Zero width must not reach a stroking operator, which would paint a hairline; the path is
    // then only filled, or dropped with n.
    if (stroke && filled) {
        out += ctx.width > 0 ? "B\n" : "f\n";
    } else if (stroke) {
        out += ctx.width > 0 ? "S\n" : "n\n";
    } else {
        out += filled ? "f\n" : "n\n";
    }

    if (ends) {
        // The endings need a colour. By now the path is in the content, which stays there although
        // the result is false.
        if (!ctx.color) return false;
        // Endings are drawn solid even when the line is dashed.
        out += "[] 0 d\n";
        out += rg(ic.kind == ColorEntry::Kind::Rgb ? ic.rgb : *ctx.color);
        const std::size_t m = vertices.size();
        // Each ending takes the neighbouring vertex for its direction, so it follows the first or
        // last edge, not the line as a whole.
        if (!line_end(out, ends->first, vertices[0], vertices[1], ctx.width) ||
            !line_end(out, ends->second, vertices[m - 1], vertices[m - 2], ctx.width))
            return false;
    }
    return true;
}

bool draw_ink(const DrawContext& ctx, AppearanceDrawing& drawing) {
    if (!ctx.color) return false;
    const Object* list = ctx.dict->get("InkList");
    const auto* strokes = list ? list->as_array() : nullptr;
    if (strokes == nullptr) return false;
    std::string& out = drawing.content;
    out += fmt::format("{}{} w 1 J 1 j\n{}", rg_stroke(*ctx.color), n(ctx.width), dash(*ctx.dict));
    std::vector<Point> points;
    for (const Object& entry : *strokes) {
        const auto* array = entry.as_array();
        if (array == nullptr) return false;
        points.clear();
        for (std::size_t i = 0; i < array->size(); ++i) {
            const auto v = (*array)[i].as_f64();
            // Any entry that is not a number refuses the whole annotation, even one without a
            // partner.
            if (!v) return false;
            // A point is added at each second number, so an odd one at the end is dropped: 1 2 3
            // gives the single point (1, 2).
            if (i % 2 == 1) points.emplace_back((*array)[i - 1].as_f64().value_or(0), *v);
        }
        if (points.empty()) continue;
        out += fmt::format("{} {} m\n", n(points[0].first), n(points[0].second));
        if (points.size() == 1) {
            out += fmt::format("{} {} l\n", n(points[0].first + 0.01), n(points[0].second));
        } else if (points.size() == 2) {
            out += fmt::format("{} {} l\n", n(points[1].first), n(points[1].second));
        } else {
            for (const CubicSegment& s : smooth_segments(points))
                out += smooth_curve(s);
        }
        out += "S\n";
    }
    return true;
}

} // namespace quorvant_annot::appearance
