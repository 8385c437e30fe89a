/*
 * Finds the measurement scale that applies at a point of a page, stores new scales as viewports in
 * the page's /VP array, and converts points between the displayed page and user space. Reading and
 * writing share one ordering rule: set_scale appends at the end and scale_at_or searches from the
 * end, so the newest viewport wins where several overlap. The conversions share ViewGeometry,
 * whose height turns y measured down from the top into y measured up from the bottom. Failures
 * come back as error results, and set_scale finishes its checks before it changes the document.
 */
#include "quorvant_measure/viewport.hpp"

#include <cmath>

#include "common.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_measure/measurement.hpp"
#include "quorvant_model/page_tree.hpp"

namespace quorvant_measure {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::PdfString;

namespace {

// Accepts a plain dictionary or the dictionary of a stream. The pointer leads into `value`, so the
// caller must keep the resolved object alive while using it.
const Dict* viewport_dict_of(const Object& value) {
    if (const auto* d = value.as_dict()) return d;
    if (const auto* s = value.as_stream()) return &s->dict;
    return nullptr;
}

// The four numbers of a viewport's /BBox, or nothing when it has another shape.
std::optional<std::array<double, 4>> bbox(const Doc& doc, const Dict& viewport) {
    const Object* value = viewport.get("BBox");
    if (!value) return std::nullopt;
    const auto resolved = doc.resolve(*value);
    const auto* items = resolved->as_array();
    if (!items || items->size() != 4) return std::nullopt;
    std::array<double, 4> out{};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto item = doc.resolve((*items)[i]);
        // The kind is tested first, so only integers and reals count as numbers. One element of
        // another kind, or one that is not finite, rejects the whole box.
        const auto v = item->kind() == Object::Kind::Integer || item->kind() == Object::Kind::Real
                           ? item->as_f64()
                           : std::nullopt;
        if (!v || !std::isfinite(*v)) return std::nullopt;
        out[i] = *v;
    }
    return out;
}

// From the displayed page to user space, and the displayed height.
struct ViewGeometry {
    quorvant_model::Matrix m;
    double height = 0;
};

Result<ViewGeometry> view_geometry(const Doc& doc, std::uint64_t index) {
    const auto p = detail::page_at(doc, index);
    if (!p) return std::unexpected(invalid("measurement page does not exist"));
    return ViewGeometry{p->view_matrix(doc), p->display_size(doc).second};
}

// Flips y against the displayed height, then applies the matrix. With an identity matrix and
// height 792, the view point (100, 92) becomes y = 792 - 92 = 700, so the user point is (100,
// 700).
Result<Point> to_user_with(const ViewGeometry& g, Point point) {
    if (!detail::usable(point)) return std::unexpected(invalid(detail::kGeometryMessage));
    const auto& m = g.m;
    const double x = point.first, y = g.height - point.second;
    const Point user{m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
    // A usable input can still leave the usable range once multiplied by the matrix, so the result
    // is checked as well.
    if (!detail::usable(user)) return std::unexpected(invalid(detail::kGeometryMessage));
    return user;
}

}  // namespace

// The last viewport in the array that contains the point decides alone: if its /Measure is missing
// or unreadable, that error is returned instead of trying an earlier viewport. `unit` and `factor`
// are used only when no viewport contains the point.
Result<Scale> scale_at_or(const Doc& doc, std::uint64_t page_index, Point point,
                          std::string_view unit, double factor) {
    if (!detail::usable(point)) return std::unexpected(invalid(detail::kGeometryMessage));
    auto found = page(doc, page_index);
    if (!found) return std::unexpected(found.error());
    const Dict& dict = found->first;
    if (const Object* vp = dict.get("VP")) {
        const auto resolved = doc.resolve(*vp);
        const auto* items = resolved->as_array();
        if (!items) return std::unexpected(invalid("invalid page viewports"));
        const std::size_t n = items->size();
        // Bounds the work on long arrays by looking only at the last kMaxViewports entries. With
        // three entries more than the limit, stop is 3 and indexes 0 to 2 are not examined. `i`
        // stays one above the element index, so the unsigned counter never has to go below zero.
        const std::size_t stop = n > kMaxViewports ? n - kMaxViewports : 0;
        for (std::size_t i = n; i > stop; --i) {
            const auto element = doc.resolve((*items)[i - 1]);
            const Dict* viewport = viewport_dict_of(*element);
            if (!viewport) continue;
            const auto box = bbox(doc, *viewport);
            if (!box) continue;
            const auto [x0, y0, x1, y1] = *box;
            // The corners may come in either order, hence min and max. Points on an edge count as
            // inside.
            if (point.first < std::min(x0, x1) || point.first > std::max(x0, x1) ||
                point.second < std::min(y0, y1) || point.second > std::max(y0, y1))
                continue;
            const Object* measure = viewport->get("Measure");
            if (!measure) return std::unexpected(invalid("viewport has no measurement scale"));
            return Scale::read(doc, *measure);
        }
    }
    double multiplier = 1;
    // /UserUnit enlarges the fallback scale only: a factor of 0.5 with a /UserUnit of 2 gives 1.0.
    // Values below 1 and non-numbers are ignored, and larger ones are capped at 75000.
    if (const Object* uu = dict.get("UserUnit")) {
        const auto resolved = doc.resolve(*uu);
        const auto u = resolved->kind() == Object::Kind::Integer ||
                               resolved->kind() == Object::Kind::Real
                           ? resolved->as_f64()
                           : std::nullopt;
        // NaN compares false and keeps the multiplier at 1.
        if (u && *u >= 1) multiplier = std::min(*u, 75000.0);
    }
    return Scale::make(unit, 2, factor * multiplier);
}

Result<void> set_scale(Doc& doc, std::uint64_t page_index, const std::array<double, 4>& rect,
                       std::string_view name, const Scale& scale) {
    const auto [x0, y0, x1, y1] = rect;
    if (!detail::usable({x0, y0}) || !detail::usable({x1, y1}))
        return std::unexpected(invalid(detail::kGeometryMessage));
    // Unlike the boxes read from a document, the corners must be in ascending order here. Equal
    // coordinates fail too, so a box without area is refused.
    if (name.size() > kMaxViewportName || !(x0 < x1) || !(y0 < y1))
        return std::unexpected(
            invalid("viewport needs a positive rectangle and a name of at most 256 bytes"));
    auto found = page(doc, page_index);
    if (!found) return std::unexpected(found.error());
    const auto& [dict, id] = *found;
    Array viewports;
    std::optional<quorvant_cos::ObjRef> held;
    if (const Object* vp = dict.get("VP")) {
        // Remembers whether /VP is an indirect reference, because that decides below which object
        // is rewritten.
        held = vp->as_ref();
        const auto resolved = doc.resolve(*vp);
        const auto* items = resolved->as_array();
        if (!items) return std::unexpected(invalid("invalid page viewports"));
        // Refuses at the limit itself, since one entry is about to be added. The array therefore
        // stays within the range that scale_at_or searches.
        if (items->size() >= kMaxViewports)
            return std::unexpected(invalid("page has too many measurement viewports"));
        // Existing entries are kept in their order, including ones that scale_at_or would skip.
        viewports = *items;
    }
    auto measure = scale.dictionary();
    if (!measure) return std::unexpected(measure.error());
    Dict viewport;
    viewport.set("Type", Object::name("Viewport"));
    viewport.set("BBox", nums(rect));
    viewport.set("Name", Object(PdfString::text(name)));
    viewport.set("Measure", Object(std::move(*measure)));
    viewports.push_back(Object(std::move(viewport)));
    // An indirect array is replaced under its own object number, and the page goes on pointing to
    // it. A direct or absent /VP is written into the page dictionary instead.
    if (held) {
        doc.set(held->num, held->generation, Object(std::move(viewports)));
        return {};
    }
    auto stored = doc.update_dict(id.num, id.generation, [&](Dict& d) {
        d.set("VP", Object(std::move(viewports)));
    });
    if (!stored) return std::unexpected(invalid(stored.error().message()));
    return {};
}

Result<Point> view_to_user(const Doc& doc, std::uint64_t page_index, Point point) {
    if (!detail::usable(point)) return std::unexpected(invalid(detail::kGeometryMessage));
    auto g = view_geometry(doc, page_index);
    if (!g) return std::unexpected(g.error());
    return to_user_with(*g, point);
}

// All or nothing: one bad point fails the whole call. Points are checked before the page is looked
// up, and the geometry is fetched once for the batch. An empty span still needs an existing page.
Result<std::vector<Point>> view_to_user_points(const Doc& doc, std::uint64_t page_index,
                                               std::span<const Point> points) {
    for (const Point& p : points)
        if (!detail::usable(p)) return std::unexpected(invalid(detail::kGeometryMessage));
    auto g = view_geometry(doc, page_index);
    if (!g) return std::unexpected(g.error());
    std::vector<Point> out;
    out.reserve(points.size());
    for (const Point& p : points) {
        auto user = to_user_with(*g, p);
        if (!user) return std::unexpected(user.error());
        out.push_back(*user);
    }
    return out;
}

// Inverts to_user_with: subtracts the translation, applies the inverse 2×2 matrix, then flips y
// back. For a = d = 0, b = 1, c = -1, no translation and height 792, det is 1 and the user point
// (-92, 100) gives vx = 100 and shown_y = 92, so the view point is (100, 700).
Result<Point> user_to_view(const Doc& doc, std::uint64_t page_index, Point point) {
    if (!detail::usable(point)) return std::unexpected(invalid(detail::kGeometryMessage));
    auto g = view_geometry(doc, page_index);
    if (!g) return std::unexpected(g.error());
    const auto& m = g->m;
    const double det = m.a * m.d - m.b * m.c;
    // A matrix that flattens the page has no inverse, and dividing by a determinant near zero
    // would give meaningless coordinates.
    if (!std::isfinite(det) || std::fabs(det) < 1e-12)
        return std::unexpected(invalid("invalid page transform"));
    const double dx = point.first - m.e, dy = point.second - m.f;
    const double vx = (m.d * dx - m.c * dy) / det;
    const double shown_y = (m.a * dy - m.b * dx) / det;
    return Point{vx, g->height - shown_y};
}

}  // namespace quorvant_measure
