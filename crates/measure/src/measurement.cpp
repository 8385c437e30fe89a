/*
 * Turns page points and a scale into a length or area reading, and stores such a reading as a
 * line, polyline or polygon annotation. The main path is add: it checks the geometry, takes the
 * reading, lets the annotation service create a plain annotation, fetches that dictionary back
 * through annot, puts in the measurement entries and writes it back. The appearance is drawn last,
 * once the document holds the final entries and Rect. A failed step ends the path and comes back
 * as an error value. No state is kept here between calls; what lasts is in the document.
 */
#include "quorvant_measure/measurement.hpp"

#include <algorithm>
#include <cmath>

#include "common.hpp"
#include "quorvant_annot/appearance.hpp"
#include "quorvant_annot/draw.hpp"
#include "quorvant_annot/service.hpp"
#include "quorvant_cos/document/document.hpp"

namespace quorvant_measure {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::PdfString;

namespace {

// Two vertices nearer than this, before any scale is applied, count as the same point.
constexpr double kDistinct = 1e-6;

double distance(Point a, Point b) { return std::hypot(a.first - b.first, a.second - b.second); }

// Shared gate for validate_geometry and reading. An empty list passes, so the number of points a
// kind needs has to be checked elsewhere.
Result<void> check_points(std::span<const Point> points) {
    if (points.size() > kMaxPoints) return std::unexpected(invalid(detail::kGeometryMessage));
    for (const Point& p : points)
        if (!detail::usable(p)) return std::unexpected(invalid(detail::kGeometryMessage));
    return {};
}

Point sub(Point a, Point b) { return {a.first - b.first, a.second - b.second}; }

// Values for the IT entry, which marks the shape as a dimension rather than a plain drawing.
std::string_view intent(MeasureKind kind) {
    switch (kind) {
        case MeasureKind::Distance: return "LineDimension";
        case MeasureKind::Perimeter: return "PolyLineDimension";
        case MeasureKind::Area: return "PolygonDimension";
    }
    // Reaching this is undefined behaviour, so a new MeasureKind needs its own case above.
    std::unreachable();
}

}  // namespace

// Used by add for the widened Rect, in the order left, bottom, right, top.
Object nums(const std::array<double, 4>& values) {
    Array out;
    for (double v : values) out.push_back(Object::real(v));
    return Object(std::move(out));
}

// Counts are settled before the loops that index the points. Only an area goes on to the crossing
// test, whose cost grows with the square of the point count; a perimeter may cross itself.
Result<void> validate_geometry(MeasureKind kind, std::span<const Point> points) {
    if (auto c = check_points(points); !c) return c;
    std::span<const Point> kept = points;
    switch (kind) {
        case MeasureKind::Distance:
            if (points.size() != 2)
                return std::unexpected(invalid("distance needs exactly two points"));
            break;
        case MeasureKind::Perimeter:
            if (points.size() < 2)
                return std::unexpected(invalid("perimeter needs at least two points"));
            break;
        case MeasureKind::Area:
            // A closed ring given with its first point repeated at the end.
            if (points.size() >= 4 && distance(points.back(), points.front()) <= kDistinct)
                kept = points.first(points.size() - 1);
            // Tests the count as given, not the trimmed one. Trimming needs at least four points,
            // so kept never drops below three.
            if (points.size() < 3)
                return std::unexpected(invalid("area needs at least three points"));
            break;
    }
    // An edge this short has no dependable direction, and the crossing test below relies on
    // directions.
    for (std::size_t i = 1; i < kept.size(); ++i)
        if (distance(kept[i - 1], kept[i]) < kDistinct)
            return std::unexpected(invalid("adjacent measurement vertices must be distinct"));
    if (kind != MeasureKind::Area) return {};
    const std::size_t n = kept.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Starts two past i because neighbouring edges share a vertex and would count as touching.
        // With four vertices only the edge pairs 0-2 and 1-3 are compared.
        for (std::size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;  // they share the first point
            const Point a = kept[i], c = kept[j];
            const Point r = sub(kept[(i + 1) % n], a);
            const Point s = sub(kept[(j + 1) % n], c);
            const Point q = sub(c, a);
            // Solves a + t*r = c + u*s with cross products. For the bow tie (0,0), (2,2), (2,0),
            // (0,2), edges 0 and 2 give denom 8 and t = u = 0.5, so the boundary is refused.
            const double denom = r.first * s.second - r.second * s.first;
            if (!std::isfinite(denom) || std::fabs(denom) < 1e-12) continue;  // parallel
            const double t = (q.first * s.second - s.first * q.second) / denom;
            const double u = (q.first * r.second - r.first * q.second) / denom;
            // The bounds are inclusive, so a vertex that merely touches another edge is refused
            // too.
            if (t >= 0 && t <= 1 && u >= 0 && u <= 1)
                return std::unexpected(invalid("area boundary must not intersect itself"));
        }
    }
    return {};
}

// Computes length, area, offset and angle together, then picks the value and unit that suit the
// kind. It does not check that the count fits the kind, so a caller that wants that rule runs
// validate_geometry first, as add does. The page rotation affects only delta and angle.
Result<Reading> reading(MeasureKind kind, std::span<const Point> points, const Scale& scale,
                        int page_rotation) {
    if (auto c = check_points(points); !c) return std::unexpected(c.error());
    if (auto v = scale.validate(); !v) return std::unexpected(v.error());
    Reading r;
    r.kind = kind;
    double length = 0;
    // Each axis is scaled before hypot because the two factors may differ. With x_factor 2 and
    // y_factor 1, the step from (0,0) to (3,4) measures hypot(6,4), about 7.21.
    for (std::size_t i = 1; i < points.size(); ++i)
        length += std::hypot((points[i].first - points[i - 1].first) * scale.x_factor,
                             (points[i].second - points[i - 1].second) * scale.y_factor);
    if (points.size() >= 3) {
        // Working relative to the first point keeps the products small; far from the origin the
        // sum would lose digits to cancellation.
        const Point o = points.front();
        double sum = 0;
        // Shoelace sum, with the index wrapping to close the ring. A 4 by 3 rectangle gives 12 or
        // -12 depending on its direction, and fabs drops the sign. An exact repeat of the first
        // point at the end adds nothing.
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Point a = sub(points[i], o);
            const Point b = sub(points[(i + 1) % points.size()], o);
            sum += 0.5 * (a.first * b.second - b.first * a.second);
        }
        r.area = std::fabs(sum) * scale.x_factor * scale.y_factor * scale.area_factor;
    }
    if (!points.empty()) {
        // The offset runs straight from the first to the last point and ignores those between.
        const Point d = sub(points.back(), points.front());
        const double x = d.first * scale.x_factor;
        const double y = d.second * scale.y_factor;
        // A page turned clockwise on screen shows user +y to the right (90), below (180) or
        // to the left (270).
        switch (page_rotation) {
            // With a rotation of 90, a user offset of (0,5) points right on screen and becomes
            // (5,-0.0), which the step below tidies to (5,0).
            case 90: r.delta = {y, -x}; break;
            case 180: r.delta = {-x, -y}; break;
            case 270: r.delta = {-y, x}; break;
            default: r.delta = {x, y}; break;
        }
        // No negative zero in what is shown.
        r.delta.first += 0.0;
        // Must come before atan2, which reads (-5,-0.0) as -180 degrees but (-5,0.0) as 180.
        r.delta.second += 0.0;
    }
    r.angle = std::atan2(r.delta.second, r.delta.first) * 57.29577951308232;
    r.length = length * scale.distance_factor;
    const bool area = kind == MeasureKind::Area;
    r.value = area ? r.area : r.length;
    r.unit = area ? scale.area_unit : scale.unit;
    r.text = detail::fixed(r.value, scale.precision) + " " + r.unit;
    return r;
}

// Returns the reference together with a copy of the dictionary. Changes to the copy reach the
// document only when the caller writes them back under that reference, so an annotation without
// one is refused.
Result<std::pair<ObjRef, Dict>> annot(const Doc& doc, std::uint64_t page_index,
                                      std::uint64_t index) {
    auto found = page(doc, page_index);
    if (!found) return std::unexpected(found.error());
    const Object* list = found->first.get("Annots");
    if (!list) return std::unexpected(invalid("page has no annotations"));
    const auto resolved = doc.resolve(*list);
    const auto* items = resolved->as_array();
    if (!items || index >= items->size())
        return std::unexpected(invalid("measurement annotation does not exist"));
    const auto ref = (*items)[index].as_ref();
    if (!ref) return std::unexpected(invalid("inline measurement annotations cannot be edited yet"));
    const auto held = doc.get(ref->num);
    if (const auto* d = held->as_dict()) return std::pair{*ref, *d};
    if (const auto* s = held->as_stream()) return std::pair{*ref, s->dict};
    return std::unexpected(invalid("invalid annotation dictionary"));
}

// The checks on the request come before the first change to the document. The result is the new
// annotation's position on its page, the same index that annot takes.
Result<std::uint64_t> add(Doc& doc, const NewMeasurement& m, const quorvant_annot::Meta& meta,
                          quorvant_annot::Service& annots) {
    if (auto v = validate_geometry(m.kind, m.points); !v) return std::unexpected(v.error());
    auto measured = reading(m.kind, m.points, m.scale);
    if (!measured) return std::unexpected(measured.error());
    // The negated test also refuses NaN. Three points on one line pass validate_geometry as an
    // area and stop here with a value of 0.
    if (!(measured->value > 0))
        return std::unexpected(invalid("measurement must have a positive length or area"));
    // Sizes are in bytes, so text outside ASCII reaches the limit with fewer characters.
    if (m.label.size() > kMaxTextBytes || m.author.size() > kMaxTextBytes)
        return std::unexpected(invalid("measurement label and author must be at most 512 bytes"));

    namespace shape = quorvant_annot::types::shape;
    using quorvant_annot::LineEnding;
    quorvant_annot::NewAnnotation request;
    request.page = m.page;
    request.fill = m.fill;
    request.color = m.color;
    request.opacity = m.opacity;
    request.width = m.width;
    request.author = m.author;
    request.contents = measured->text;
    switch (m.kind) {
        case MeasureKind::Distance:
            request.shape = shape::Line{LineEnding::None, LineEnding::OpenArrow, m.points.front(),
                                        m.points.back()};
            break;
        case MeasureKind::Perimeter:
            request.shape = shape::PolyLine{LineEnding::None, LineEnding::None, m.points};
            break;
        case MeasureKind::Area:
            request.shape = shape::Polygon{false, m.points};
            break;
    }
    auto position = annots.add_annotation(doc, request, meta);
    if (!position) return std::unexpected(MeasureError(position.error()));

    auto made = annot(doc, m.page, *position);
    if (!made) return std::unexpected(made.error());
    auto& [ref, dict] = *made;
    auto measure = m.scale.dictionary();
    if (!measure) return std::unexpected(measure.error());
    dict.set("IT", Object::name(intent(m.kind)));
    dict.set("Measure", Object(std::move(*measure)));
    dict.set("Subj", Object(PdfString::text(name(m.kind))));
    dict.set(quorvant_annot::types::keys::kMeasureLabel, Object(PdfString::text(m.label)));
    dict.set(quorvant_annot::types::keys::kMeasureValue, Object(PdfString::text(measured->text)));
    if (m.kind == MeasureKind::Distance) {
        // Replaces the endings in the request, which put an arrow on one end only, so both ends of
        // the dimension line carry one. Cap and CP ask for the contents as a caption above the
        // line.
        dict.set("LE", Object(Array{Object::name("OpenArrow"), Object::name("OpenArrow")}));
        dict.set("Cap", Object::boolean(true));
        dict.set("CP", Object::name("Top"));
    }
    // Room for the value's caption above the shape as the page is shown: the label sits at
    // the edge that is on top after the page's quarter turn.
    int turn = 0;
    if (const auto shown = page(doc, m.page)) {
        const Object rotate = Object::integer(shown->first.integer("Rotate").value_or(0));
        turn = quorvant_annot::appearance::quarter_turn(&rotate);
    }
    if (turn != 0) dict.set(quorvant_annot::types::keys::kTextRotate, Object::integer(turn));
    if (const Object* rect = dict.get("Rect")) {
        const auto* items = rect->as_array();
        if (items && items->size() == 4) {
            std::array<double, 4> r{};
            // A Rect that is not four numbers is left as it is.
            bool numbers = true;
            for (std::size_t i = 0; i < 4; ++i) {
                const auto v = (*items)[i].as_f64();
                if (!v) numbers = false;
                else r[i] = *v;
            }
            if (numbers) {
                // Allows 6 units per byte of text and at least 40 in all. "12.50 mm" has 8 bytes,
                // so half is 24; a Rect from 100 to 110 across then grows to 81 and 129.
                const double half =
                    std::max(6.0 * static_cast<double>(measured->text.size()), 40.0) / 2;
                const double cx = (r[0] + r[2]) / 2;
                const double cy = (r[1] + r[3]) / 2;
                // The 16 units go to the edge shown on top: left for 90, bottom for 180, right for
                // 270, top otherwise. The min and max keep a shape longer than its caption from
                // being cut down.
                switch (turn) {
                    case 90:
                        dict.set("Rect", nums({r[0] - 16, std::min(r[1], cy - half), r[2],
                                               std::max(r[3], cy + half)}));
                        break;
                    case 180:
                        dict.set("Rect", nums({std::min(r[0], cx - half), r[1] - 16,
                                               std::max(r[2], cx + half), r[3]}));
                        break;
                    case 270:
                        dict.set("Rect", nums({r[0], std::min(r[1], cy - half), r[2] + 16,
                                               std::max(r[3], cy + half)}));
                        break;
                    default:
                        dict.set("Rect", nums({std::min(r[0], cx - half), r[1],
                                               std::max(r[2], cx + half), r[3] + 16}));
                        break;
                }
            }
        }
    }
    // The edited copy replaces the stored dictionary as a whole. set_appearance is given only the
    // reference, so this has to happen before it.
    auto stored = doc.update_dict(ref.num, ref.generation, [&](Dict& d) { d = dict; });
    if (!stored) return std::unexpected(invalid(stored.error().message()));
    if (auto drawn = quorvant_annot::draw::set_appearance(doc, ref); !drawn) {
        return std::unexpected(MeasureError(drawn.error()));
    }
    return *position;
}

}  // namespace quorvant_measure
