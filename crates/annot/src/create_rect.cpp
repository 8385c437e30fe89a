// The rectangle of a new annotation and the refusal of geometry it cannot have.

#include "quorvant_annot/appearance.hpp"
#include "quorvant_annot/create.hpp"

#include <cmath>
#include <string_view>

namespace quorvant_annot::create {
namespace {

using Refusal = std::unexpected<AnnotError>;

Refusal refuse(std::string_view what) {
    return Refusal(AnnotError::invalid("invalid " + std::string(what)));
}

// NaN, infinities and any value at or beyond the limit in either direction fail, so arithmetic
// after this check works on finite numbers.
bool usable(double v) {
    return std::isfinite(v) && std::fabs(v) < kCoordinateLimit;
}
bool usable(const Point& p) {
    return usable(p.first) && usable(p.second);
}
bool usable(const Rect& r) {
    return usable(r[0]) && usable(r[1]) && usable(r[2]) && usable(r[3]);
}
// An empty list passes, so callers check for a minimum count themselves before they rely on bounds
// having a value.
template <class Points> bool all_usable(const Points& points) {
    for (const Point& p : points) {
        if (!usable(p)) return false;
    }
    return true;
}

// Opposite corners may come in any order: {30, 40, 10, 20} becomes {10, 20, 30, 40}. fmin and fmax
// drop a NaN when the other operand is a number, so the raw rectangle has to be tested with
// usable, not the result.
Rect normalized(const Rect& r) {
    return {std::fmin(r[0], r[2]), std::fmin(r[1], r[3]), std::fmax(r[0], r[2]),
            std::fmax(r[1], r[3])};
}

Rect grown(const Rect& r, double pad) {
    return {r[0] - pad, r[1] - pad, r[2] + pad, r[3] + pad};
}

// Widens r in place and never shrinks it; r must already be in normalized order.
void take_in(Rect& r, const Point& p) {
    r[0] = std::fmin(r[0], p.first);
    r[1] = std::fmin(r[1], p.second);
    r[2] = std::fmax(r[2], p.first);
    r[3] = std::fmax(r[3], p.second);
}

// A box of at least 1 × 1 with usable corners.
quorvant_core::Result<Rect, AnnotError> sized_box(const Rect& r, std::string_view refusal) {
    if (!usable(r)) return refuse(refusal);
    const Rect n = normalized(r);
    // Both sides must reach 1, and exactly 1 passes: {10, 10, 11, 10.5} is refused for its height
    // of 0.5.
    if (!(n[2] - n[0] >= 1) || !(n[3] - n[1] >= 1)) return refuse(refusal);
    return n;
}

bool has_ending(LineEnding start, LineEnding end) {
    return start != LineEnding::None || end != LineEnding::None;
}

// The room a line ending takes beyond its end point.
double ending_room(double w) {
    return 3 * w + 6;
}

quorvant_core::Result<Rect, AnnotError> quads_rect(const std::vector<Quad>& quads) {
    // This also guards the dereference of bounds below, which has no value for an empty list.
    if (quads.empty()) return refuse("text area (no quadrilaterals)");
    std::vector<Point> corners;
    corners.reserve(quads.size() * 4);
    for (const Quad& q : quads) {
        // A quad is four x, y pairs in a row, so the step is two and each quad gives four corners.
        for (std::size_t i = 0; i < 8; i += 2)
            corners.emplace_back(q[i], q[i + 1]);
    }
    if (!all_usable(corners)) return refuse("text area (no quadrilaterals)");
    return *bounds(corners);
}

quorvant_core::Result<Rect, AnnotError> ink_rect(const std::vector<std::vector<Point>>& strokes,
                                                 double pad) {
    std::vector<Point> all;
    for (const auto& stroke : strokes)
        all.insert(all.end(), stroke.begin(), stroke.end());
    // Empty strokes among others add nothing and are tolerated; the drawing is refused only when
    // no stroke has a point or some point is unusable.
    if (all.empty() || !all_usable(all)) return refuse("drawing (no points)");
    Rect r = *bounds(all);
    // The drawn curve stays within the hull of its points and control points.
    for (const auto& stroke : strokes) {
        // Strokes of one or two points skip the smoothing; their points are already inside r.
        if (stroke.size() < 3) continue;
        for (const auto& segment : appearance::smooth_segments(stroke)) {
            take_in(r, segment.c1);
            take_in(r, segment.c2);
        }
    }
    return grown(r, pad);
}

} // namespace

std::optional<Rect> bounds(std::span<const Point> points) {
    if (points.empty()) return std::nullopt;
    // Starting from the first point rather than from zeros keeps the origin out of the box. A
    // single point gives a box of no size.
    Rect r{points[0].first, points[0].second, points[0].first, points[0].second};
    for (const Point& p : points.subspan(1))
        take_in(r, p);
    return r;
}

quorvant_core::Result<Rect, AnnotError> rect_for(const Shape& shape, double width) {
    const double w = width > 0 ? width : 0; // negative and NaN count as 0
    const double half = w / 2;
    // Half the stroke width falls outside the path, and 1 more is spare: a width of 2 gives 2.
    const double pad = half + 1;
    return std::visit(
        [&](const auto& s) -> quorvant_core::Result<Rect, AnnotError> {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, shape::Note> ||
                          std::is_same_v<S, shape::FileAttachment>) {
                if (!usable(s.position)) return refuse("position");
                const auto [x, y] = s.position;
                // The position is the upper left corner of a fixed 20 × 20 box, whatever the
                // width: (100, 200) gives {100, 180, 120, 200}.
                return Rect{x, y - 20, x + 20, y};
            } else if constexpr (std::is_same_v<S, shape::Square> ||
                                 std::is_same_v<S, shape::Circle> ||
                                 std::is_same_v<S, shape::TextBox> ||
                                 std::is_same_v<S, shape::Typewriter> ||
                                 std::is_same_v<S, shape::FillSignMark> ||
                                 std::is_same_v<S, shape::Stamp> ||
                                 std::is_same_v<S, shape::TypedSignature>) {
                return sized_box(s.rect, "rectangle (too small)");
            } else if constexpr (std::is_same_v<S, shape::Picture>) {
                const Rect n = normalized(s.rect);
                // Unlike sized_box, this takes sides shorter than 1 as long as they are above
                // zero.
                if (!usable(s.rect) || !(n[0] < n[2]) || !(n[1] < n[3]))
                    return refuse("rectangle (empty)");
                return n;
            } else if constexpr (std::is_same_v<S, shape::Caret>) {
                return sized_box(s.rect, "caret");
            } else if constexpr (std::is_same_v<S, shape::Markup> ||
                                 std::is_same_v<S, shape::Redaction>) {
                return quads_rect(s.quads);
            } else if constexpr (std::is_same_v<S, shape::Line>) {
                // The length is measured, not the box, so a level or upright line passes although
                // its box has no height or width.
                if (!usable(s.from) || !usable(s.to) ||
                    !(std::hypot(s.to.first - s.from.first, s.to.second - s.from.second) >= 1))
                    return refuse("line (too short)");
                const Point ends[] = {s.from, s.to};
                // With width 2 and an ending, (0, 0) to (10, 0) grows by 2 + 12 to {-14, -14, 24,
                // 14}. An ending at one end widens all four sides.
                return grown(*bounds(ends),
                             pad + (has_ending(s.start, s.end) ? ending_room(w) : 0));
            } else if constexpr (std::is_same_v<S, shape::Ink> ||
                                 std::is_same_v<S, shape::InkSignature>) {
                return ink_rect(s.strokes, pad);
            } else if constexpr (std::is_same_v<S, shape::Polygon>) {
                if (s.points.size() < 3 || !all_usable(s.points))
                    return refuse("polygon (it needs three points)");
                const Rect b = *bounds(s.points);
                // Both sides must reach 1, so points all on one level or upright line are refused.
                if (!(b[2] - b[0] >= 1) || !(b[3] - b[1] >= 1))
                    return refuse("polygon (it needs three points)");
                // A cloud border needs extra room that rises with the width: at width 2 it is 1.5
                // * 9 = 13.5, for 15.5 in all.
                return grown(b, pad + (s.cloud ? 1.5 * (1.5 * w + 6) : 0));
            } else if constexpr (std::is_same_v<S, shape::PolyLine>) {
                if (s.points.size() < 2 || !all_usable(s.points))
                    return refuse("connected lines (they need two points)");
                const Rect b = *bounds(s.points);
                // Only the longer side must reach 1, so flat runs pass, while points that all
                // coincide are refused.
                if (!(std::fmax(b[2] - b[0], b[3] - b[1]) >= 1))
                    return refuse("connected lines (they need two points)");
                return grown(b, pad + (has_ending(s.start, s.end) ? ending_room(w) : 0));
            } else {
                // A shape type added to the variant without a branch of its own stops the build
                // here.
                static_assert(std::is_same_v<S, shape::Callout>);
                if (!usable(s.rect) || !usable(s.knee) || !usable(s.tip)) return refuse("callout");
                const Rect box = normalized(s.rect);
                if (!(box[2] - box[0] >= 1) || !(box[3] - box[1] >= 1)) return refuse("callout");
                const Point leader[] = {s.knee, s.tip};
                // Only the leader from knee to tip gets room for an ending, on all its sides; the
                // text box is not grown. At width 2 that is 1 + 12 + 1 = 14.
                const Rect l = grown(*bounds(leader), half + ending_room(w) + 1);
                // The result is the smallest rectangle holding both the text box and the grown
                // leader.
                return Rect{std::fmin(box[0], l[0]), std::fmin(box[1], l[1]),
                            std::fmax(box[2], l[2]), std::fmax(box[3], l[3])};
            }
        },
        shape);
}

} // namespace quorvant_annot::create
