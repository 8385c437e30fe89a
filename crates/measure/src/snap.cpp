/*
 * Collects the painted lines and curves of a page as segments with snap targets, and finds the
 * target nearest to a given point. geometry runs a Walker over the page's content, and the walk
 * enters form XObjects by recursion. Paths are gathered in a pending Geometry and reach the result
 * only when an operator paints them. Byte, stream, segment and target limits are shared by the
 * whole walk; reaching one marks the result as truncated instead of failing. The finished Geometry
 * is then queried through snap without going back to the document.
 */
#include "quorvant_measure/snap.hpp"

#include "common.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_set>

#include "quorvant_content/matrix.hpp"
#include "quorvant_content/pieces.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_model/page_tree.hpp"

namespace quorvant_measure::snap {

namespace {

using quorvant_content::Matrix;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using Doc = quorvant_cos::document::Document;

// Decoded content of one page, all streams and forms together.
constexpr std::size_t kByteBudget = 16u << 20;
// Counts runs of the operator reader: a page's content array counts as one, and each form drawing
// as another.
constexpr std::uint32_t kMaxStreams = 4096;
// The page itself is depth 0, so forms may nest 31 deep.
constexpr int kMaxDepth = 31;
constexpr std::size_t kMaxSaved = 256;
// Limits the closing segments kept for one path, which wait outside the segment count until a fill
// uses them.
constexpr std::size_t kMaxClosings = 20'000;
constexpr int kMaxCurveDepth = 11;
// Coordinates beyond this are left out of the geometry.
constexpr double kFar = 1e9;
// Segments no longer than this are dropped as points.
constexpr double kNear = 1e-9;

bool usable(Point p) {
    return std::isfinite(p.first) && std::isfinite(p.second) && std::fabs(p.first) <= kFar &&
           std::fabs(p.second) <= kFar;
}

double distance(Point a, Point b) { return std::hypot(a.first - b.first, a.second - b.second); }

// Applies the matrix in PDF order, with e and f as the offset.
Point apply(const Matrix& m, double x, double y) {
    return {m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
}

// The distance of p from the segment a–b (from a when the segment is shorter than 1e-9).
double to_segment(Point p, Point a, Point b) {
    const double dx = b.first - a.first, dy = b.second - a.second;
    const double len2 = dx * dx + dy * dy;
    // 1e-18 is 1e-9 squared. The negated test also catches NaN, and the early return avoids
    // dividing by almost zero.
    if (!(len2 >= 1e-18)) return distance(p, a);
    // t is the position of the foot of the perpendicular, 0 at a and 1 at b. Clamping makes points
    // beyond an end measure to that end.
    double t = ((p.first - a.first) * dx + (p.second - a.second) * dy) / len2;
    t = std::clamp(t, 0.0, 1.0);
    return distance(p, {a.first + t * dx, a.second + t * dy});
}

Point mid(Point a, Point b) { return {(a.first + b.first) / 2, (a.second + b.second) / 2}; }

// Walks one page and gathers its geometry. The result, byte count, stream count and set of open
// forms are shared by all nested streams, while the drawing state is separate for each. Use one
// Walker per page, since take moves the result out.
class Walker {
public:
    explicit Walker(const Doc& doc) : doc_(doc) {}

    Geometry take() { return std::move(out_); }

    void walk(const Object& content, const Dict& resources, const Matrix& m, int depth) {
        // Once the result is truncated no further stream is entered, but the stream that drew the
        // form still reads on to its end or to a limit.
        if (depth > kMaxDepth || streams_ >= kMaxStreams || out_.truncated) {
            out_.truncated = true;
            return;
        }
        auto resolved = doc_.resolve(content);
        if (const auto* stream = resolved->as_stream()) {
            if (decoded_ >= kByteBudget) {
                out_.truncated = true;
                return;
            }
            auto bytes = stream->decoded_within(kByteBudget - decoded_);
            if (!bytes) {
                unreadable();
                // A stream that fails to decode uses up the whole budget, so a later one is cut
                // off as truncated.
                decoded_ = kByteBudget;
                return;
            }
            ops(*bytes, resources, m, depth);
        } else if (const auto* items = resolved->as_array()) {
            // The parts of a content array are joined and read as one stream, because a path or a
            // saved state may run from one part into the next.
            std::vector<std::uint8_t> gathered;
            for (const Object& item : *items) {
                auto element = doc_.resolve(item);
                const auto* part = element->as_stream();
                if (!part) continue;
                const std::size_t used = decoded_ + gathered.size();
                if (used >= kByteBudget) {
                    out_.truncated = true;
                    break;
                }
                auto piece = part->decoded_within(kByteBudget - used);
                if (!piece) {
                    unreadable();
                    // Leaves no budget for further parts. Subtracting what is already gathered
                    // makes the total come out at the budget when ops adds those bytes.
                    decoded_ = kByteBudget - gathered.size();
                    continue;
                }
                gathered.insert(gathered.end(), piece->begin(), piece->end());
                // The blank keeps the last token of one part from merging with the first of the
                // next.
                gathered.push_back(' ');
            }
            ops(gathered, resources, m, depth);
        }
    }

private:
    // Per content stream.
    struct State {
        // start is the matrix on entry, which a surplus Q returns to; t is the current one. Points
        // are transformed as they are read, so current and begin are already in page coordinates.
        Matrix start;
        Matrix t;
        std::vector<Matrix> saved;
        std::optional<Point> current;
        std::optional<Point> begin;
        Geometry pending;  // the path being built, committed only when it is painted
        std::vector<std::pair<Point, Point>> closings;
    };

    void unreadable() {
        // Stops at the maximum instead of wrapping to zero.
        if (out_.unreadable != std::numeric_limits<std::uint32_t>::max()) ++out_.unreadable;
    }

    // Counts pending work along with committed work, so a huge path is stopped while it is built
    // and not only when it is painted.
    std::size_t segments(const State& s) const {
        return out_.segments.size() + s.pending.segments.size();
    }
    std::size_t targets(const State& s) const {
        return out_.endpoints.size() + out_.midpoints.size() + s.pending.endpoints.size() +
               s.pending.midpoints.size();
    }

    // Adds a straight segment with its two ends and its middle as targets. When the targets are
    // full the segment is still kept for path and crossing snaps, and the result is marked
    // truncated.
    void edge(State& s, Point a, Point b) {
        if (segments(s) >= kMaxSegments) {
            s.pending.truncated = true;
            return;
        }
        // The distance test is negated so that NaN drops the segment as well.
        if (!usable(a) || !usable(b) || !(distance(a, b) > kNear)) return;
        s.pending.segments.emplace_back(a, b);
        if (targets(s) + 3 <= kMaxTargets) {
            s.pending.endpoints.push_back(a);
            s.pending.endpoints.push_back(b);
            s.pending.midpoints.push_back(mid(a, b));
        } else {
            s.pending.truncated = true;
        }
    }

    // Flattened by halving until each piece lies within 0.2 of its chord, at most 12 deep.
    void curve(State& s, const std::array<Point, 4>& p, int depth) {
        if (segments(s) >= kMaxSegments) {
            s.pending.truncated = true;
            return;
        }
        // A curve stays within the hull of its control points, so their distance from the chord
        // bounds how far it strays.
        const double flat =
            std::max(to_segment(p[1], p[0], p[3]), to_segment(p[2], p[0], p[3]));
        if (depth <= kMaxCurveDepth && flat > 0.2) {
            // Halves the curve by repeated midpoints; c lies on the curve and joins the two
            // halves.
            const Point p01 = mid(p[0], p[1]), p12 = mid(p[1], p[2]), p23 = mid(p[2], p[3]);
            const Point a = mid(p01, p12), b = mid(p12, p23), c = mid(a, b);
            curve(s, {p[0], p01, a, c}, depth + 1);
            curve(s, {c, b, p23, p[3]}, depth + 1);
            return;
        }
        // Pieces add segments only. Their joints are no real ends, so the targets for the whole
        // curve are added by target.
        if (usable(p[0]) && usable(p[3]) && distance(p[0], p[3]) > kNear)
            s.pending.segments.emplace_back(p[0], p[3]);
    }

    void target(State& s, Point a, Point b, Point middle) {
        if (targets(s) + 3 > kMaxTargets) {
            s.pending.truncated = true;
            return;
        }
        s.pending.endpoints.push_back(a);
        s.pending.endpoints.push_back(b);
        s.pending.midpoints.push_back(middle);
    }

    // The segment a fill would add to close the open subpath; false when too many are kept.
    bool record_closing(State& s) {
        // A subpath that is already closed has both points equal and needs nothing. This also
        // covers a rectangle, which sets current and begin to the same corner.
        if (!s.current || !s.begin || !(distance(*s.current, *s.begin) > kNear)) return true;
        if (s.closings.size() >= kMaxClosings) return false;
        s.closings.emplace_back(*s.current, *s.begin);
        return true;
    }

    // Moves the pending path into the result and clears the state, so the next path has to start
    // with its own m or re.
    void commit(State& s) {
        auto& p = s.pending;
        out_.segments.insert(out_.segments.end(), p.segments.begin(), p.segments.end());
        out_.endpoints.insert(out_.endpoints.end(), p.endpoints.begin(), p.endpoints.end());
        out_.midpoints.insert(out_.midpoints.end(), p.midpoints.begin(), p.midpoints.end());
        out_.truncated = out_.truncated || p.truncated;
        p = Geometry{};
        s.closings.clear();
        s.current.reset();
        s.begin.reset();
    }

    // For a path ended without painting, such as one used only for clipping. Its truncation mark
    // is kept even though its segments are dropped.
    void discard(State& s) {
        out_.truncated = out_.truncated || s.pending.truncated;
        s.pending = Geometry{};
        s.closings.clear();
        s.current.reset();
        s.begin.reset();
    }

    void ops(const std::vector<std::uint8_t>& bytes, const Dict& resources, const Matrix& m,
             int depth) {
        // Saturates instead of wrapping, which would make the budget look unused.
        decoded_ = bytes.size() > std::numeric_limits<std::size_t>::max() - decoded_
                       ? std::numeric_limits<std::size_t>::max()
                       : decoded_ + bytes.size();
        if (streams_ != std::numeric_limits<std::uint32_t>::max()) ++streams_;
        const auto parsed = quorvant_content::parse_pieces(bytes, {});
        State s{m, m, {}, {}, {}, {}, {}};
        std::optional<quorvant_cos::document::ObjectPtr> xobjects;
        for (const auto& op : parsed.ops) {
            // Stops once a limit is reached. A path not yet painted at that moment does not enter
            // the result.
            if (segments(s) > kMaxSegments - 1 || targets(s) > kMaxTargets - 1) {
                out_.truncated = true;
                return;
            }
            const std::string& n = op.name;
            if (n == "cm") {
                // The new matrix applies first and the existing one after it, so later cm
                // operators act in the inner coordinate system.
                if (auto cm = Matrix::from_operands(op.operands)) s.t = cm->then(s.t);
            } else if (n == "q") {
                if (s.saved.size() >= kMaxSaved) {
                    out_.truncated = true;
                    return;
                }
                // Only the matrix is saved, since colour, width and the like do not affect the
                // geometry. The path is not part of the saved state either.
                s.saved.push_back(s.t);
            } else if (n == "Q") {
                if (s.saved.empty()) {
                    s.t = s.start;
                } else {
                    s.t = s.saved.back();
                    s.saved.pop_back();
                }
            } else if (n == "m") {
                if (auto v = op.nums<2>()) {
                    // A new subpath leaves the previous one open, so its closing segment is noted
                    // now in case the path is filled later.
                    if (!record_closing(s)) {
                        out_.truncated = true;
                        return;
                    }
                    s.current = s.begin = apply(s.t, (*v)[0], (*v)[1]);
                }
            } else if (n == "l") {
                auto v = op.nums<2>();
                // A line without a current point is ignored.
                if (v && s.current) {
                    const Point to = apply(s.t, (*v)[0], (*v)[1]);
                    edge(s, *s.current, to);
                    // Moves on even when edge dropped the segment as too short, so the next one
                    // starts in the right place.
                    s.current = to;
                }
            } else if (n == "re") {
                if (auto v = op.nums<4>()) {
                    if (!record_closing(s)) {
                        out_.truncated = true;
                        return;
                    }
                    const auto [x, y, w, h] = *v;
                    // Transforms the four corners one by one, so a rotated or skewed rectangle
                    // keeps its true shape.
                    const Point a = apply(s.t, x, y), b = apply(s.t, x + w, y),
                                c = apply(s.t, x + w, y + h), d = apply(s.t, x, y + h);
                    edge(s, a, b);
                    edge(s, b, c);
                    edge(s, c, d);
                    edge(s, d, a);
                    s.current = s.begin = a;
                }
            } else if (n == "c" || n == "v" || n == "y") {
                if (!s.current) continue;
                std::array<Point, 4> p{*s.current, {}, {}, {}};
                if (n == "c") {
                    auto v = op.nums<6>();
                    if (!v) continue;
                    p[1] = apply(s.t, (*v)[0], (*v)[1]);
                    p[2] = apply(s.t, (*v)[2], (*v)[3]);
                    p[3] = apply(s.t, (*v)[4], (*v)[5]);
                } else {
                    auto v = op.nums<4>();
                    if (!v) continue;
                    const Point first = apply(s.t, (*v)[0], (*v)[1]);
                    p[3] = apply(s.t, (*v)[2], (*v)[3]);
                    // v uses the current point as its first control point, and y uses the end
                    // point as its second.
                    p[1] = n == "v" ? p[0] : first;
                    p[2] = n == "v" ? first : p[3];
                }
                // Skips the whole curve and leaves the current point where it was.
                if (!usable(p[0]) || !usable(p[1]) || !usable(p[2]) || !usable(p[3])) continue;
                const std::size_t before = s.pending.segments.size();
                curve(s, p, 0);
                // A curve that collapsed to nothing yields no targets.
                if (s.pending.segments.size() > before) {
                    // The curve at its halfway parameter. Control points (0,0), (0,4), (8,4),
                    // (8,0) give (4,3).
                    const Point middle{
                        (p[0].first + 3 * p[1].first + 3 * p[2].first + p[3].first) / 8,
                        (p[0].second + 3 * p[1].second + 3 * p[2].second + p[3].second) / 8};
                    target(s, p[0], p[3], middle);
                }
                s.current = p[3];
            } else if (n == "h") {
                if (s.current && s.begin) {
                    edge(s, *s.current, *s.begin);
                    // Drawing may continue after h, and it does so from the start of the closed
                    // subpath.
                    s.current = s.begin;
                }
            } else if (n == "S") {
                // A stroke draws no closing line, so the recorded closings are dropped by commit.
                commit(s);
            } else if (n == "s") {
                if (s.current && s.begin) edge(s, *s.current, *s.begin);
                commit(s);
            } else if (n == "f" || n == "F" || n == "B" || n == "b" || n == "f*" || n == "B*" ||
                       n == "b*") {
                // The last subpath has no later m or re to record its closing segment, so that is
                // done here before the loop adds them all.
                if (!record_closing(s)) {
                    out_.truncated = true;
                    return;
                }
                for (const auto& [a, b] : s.closings) {
                    if (segments(s) > kMaxSegments - 1 || targets(s) > kMaxTargets - 1) {
                        s.pending.truncated = true;
                        break;
                    }
                    edge(s, a, b);
                }
                commit(s);
            } else if (n == "n") {
                discard(s);
            } else if (n == "Do") {
                // Resolved on the first Do and kept for the rest of this stream, so repeated
                // drawings do not look it up again.
                if (!xobjects) {
                    const Object* entry = resources.get("XObject");
                    xobjects = entry ? doc_.resolve(*entry) : nullptr;
                }
                form(op, *xobjects ? (*xobjects)->as_dict() : nullptr, resources, s.t, depth);
            }
        }
    }

    // Draws one form by walking its stream with a nested matrix. XObjects of another subtype, such
    // as images, are ignored, as is a name that is not found.
    void form(const quorvant_content::Op& op, const Dict* xobjects, const Dict& resources,
              const Matrix& t, int depth) {
        if (!xobjects || op.operands.empty()) return;
        const auto name = op.operands.front().as_name();
        if (!name) return;
        const Object* entry = xobjects->get(*name);
        if (!entry) return;
        const auto ref = entry->as_ref();
        // Refuses a form that is already open further up, which would otherwise recurse into
        // itself. The entry is erased after the walk, so drawing the same form twice in a row
        // works. A form without a reference is held back only by the depth limit.
        if (ref && walking_.contains(*ref)) return;
        auto resolved = doc_.resolve(*entry);
        const auto* stream = resolved->as_stream();
        if (!stream) return;
        const Object* subtype = stream->dict.get("Subtype");
        if (!subtype || subtype->as_name() != "Form") return;
        Matrix fm;
        if (const Object* mv = stream->dict.get("Matrix")) {
            auto matrix = doc_.resolve(*mv);
            if (const auto* items = matrix->as_array())
                if (auto parsed = Matrix::from_operands(*items)) fm = *parsed;
        }
        const Dict* own = nullptr;
        // Keeps the resolved resources alive while own points into them during the walk.
        quorvant_cos::document::ObjectPtr own_holder;
        if (const Object* r = stream->dict.get("Resources")) {
            own_holder = doc_.resolve(*r);
            own = own_holder->as_dict();
        }
        if (ref) walking_.insert(*ref);
        // A form without its own resources uses those of the stream that draws it. Its matrix
        // applies first, then the one in force at the Do.
        walk(*resolved, own ? *own : resources, fm.then(t), depth + 1);
        if (ref) walking_.erase(*ref);
    }

    const Doc& doc_;
    Geometry out_;
    std::unordered_set<ObjRef> walking_;  // the forms being walked, to break cycles
    std::size_t decoded_ = 0;
    std::uint32_t streams_ = 0;
};

}  // namespace

// Fails only when the page does not exist. Content that is missing gives an empty Geometry, and
// content that is cut short or unreadable is marked in the result.
quorvant_core::Result<Geometry, MeasureError> geometry(const Doc& doc, std::uint64_t page) {
    const auto found = detail::page_at(doc, page);
    if (!found)
        return std::unexpected(MeasureError::message_of("measurement page does not exist"));
    const Dict& dict = found->dict;
    Dict resources;
    if (const Object* r = dict.get("Resources")) {
        auto resolved = doc.resolve(*r);
        // Copied because the resolved object goes out of scope before the walk.
        if (const auto* d = resolved->as_dict()) resources = *d;
    }
    Walker walker(doc);
    if (const Object* contents = dict.get("Contents")) walker.walk(*contents, resources, {}, 0);
    return walker.take();
}

// Turns the point about the anchor to the nearest multiple of 45 degrees and keeps its distance.
// From (0,0), the point (3,4) lies at about 53 degrees, so it moves to 45 at distance 5, about
// (3.54,3.54). A point on the anchor stays there.
Point constrain(Point anchor, Point point) {
    const double dx = point.first - anchor.first, dy = point.second - anchor.second;
    const double r = std::hypot(dx, dy);
    constexpr double kStep = 3.14159265358979323846 / 4;
    const double k = std::round(std::atan2(dy, dx) / kStep);
    return {anchor.first + r * std::cos(k * kStep), anchor.second + r * std::sin(k * kStep)};
}

}  // namespace quorvant_measure::snap

namespace quorvant_measure {

namespace {

// The nearest point of the segment a–b to p (a when the segment is shorter than 1e-9).
Point nearest_on(Point p, Point a, Point b) {
    const double dx = b.first - a.first, dy = b.second - a.second;
    const double len2 = dx * dx + dy * dy;
    if (!(len2 >= 1e-18)) return a;
    const double t =
        std::clamp(((p.first - a.first) * dx + (p.second - a.second) * dy) / len2, 0.0, 1.0);
    return {a.first + t * dx, a.second + t * dy};
}

double gap(Point a, Point b) { return std::hypot(a.first - b.first, a.second - b.second); }

// Whether b may lie within `tolerance` of a: the squared distance, a little generous, rules out
// the far points without the cost of hypot; the near ones are then measured exactly.
bool maybe_near(Point a, Point b, double tolerance) {
    // The added 1e-300 keeps the bound above zero when the tolerance is 0.
    const double dx = a.first - b.first, dy = a.second - b.second;
    return dx * dx + dy * dy <= tolerance * tolerance * (1 + 1e-9) + 1e-300;
}

}  // namespace

// Offers the kinds of target in order of preference and keeps the nearest within the tolerance. An
// empty optional means nothing was close enough; errors are only for unusable input.
quorvant_core::Result<std::optional<Snap>, MeasureError> Geometry::snap(Point point,
                                                                        SnapTargets targets,
                                                                        double tolerance) const {
    if (!detail::usable(point))
        return std::unexpected(MeasureError::message_of(std::string(detail::kGeometryMessage)));
    // Written positively and negated so that a NaN tolerance is refused.
    if (!(tolerance >= 0 && tolerance <= 10000))
        return std::unexpected(
            MeasureError::message_of("snap tolerance must be between 0 and 10000 user units"));
    std::optional<Snap> best;
    const auto offer = [&](Point candidate, SnapKind kind) {
        if (!maybe_near(candidate, point, tolerance)) return;
        const double d = gap(candidate, point);
        if (!(d <= tolerance)) return;
        // A later candidate must be nearer by more than 1e-9, so on a tie an endpoint beats a
        // midpoint, and a midpoint beats a crossing at the same place.
        if (!best || d < best->distance - 1e-9) best = Snap{candidate, d, kind};
    };
    if (targets.endpoints)
        for (const Point& p : endpoints) offer(p, SnapKind::Endpoint);
    if (targets.midpoints)
        for (const Point& p : midpoints) offer(p, SnapKind::Midpoint);
    if (targets.intersections) {
        // A crossing within the tolerance lies on both of its segments, so segments farther away
        // cannot matter. The cap bounds the pairwise loop below.
        std::vector<const std::pair<Point, Point>*> near;
        for (const auto& s : segments) {
            if (near.size() == snap::kMaxCrossingSegments) break;
            const Point n = nearest_on(point, s.first, s.second);
            if (maybe_near(n, point, tolerance) && gap(n, point) <= tolerance) near.push_back(&s);
        }
        for (std::size_t i = 0; i < near.size(); ++i) {
            const Point s1 = near[i]->first;
            const Point d1{near[i]->second.first - s1.first, near[i]->second.second - s1.second};
            for (std::size_t j = i + 1; j < near.size(); ++j) {
                const Point s2 = near[j]->first;
                const Point d2{near[j]->second.first - s2.first,
                               near[j]->second.second - s2.second};
                const double p = d1.first * d2.second - d1.second * d2.first;
                if (!std::isfinite(p) || std::fabs(p) < 1e-12) continue;  // parallel
                const Point q{s2.first - s1.first, s2.second - s1.second};
                // Positions of the crossing along each segment, from 0 to 1. Ends count too, so
                // corners where segments meet are offered as crossings.
                const double t = (q.first * d2.second - q.second * d2.first) / p;
                const double u = (q.first * d1.second - q.second * d1.first) / p;
                if (t < 0 || t > 1 || u < 0 || u > 1) continue;
                offer({s1.first + t * d1.first, s1.second + t * d1.second},
                      SnapKind::Intersection);
            }
        }
    }
    // Tried last and only when nothing else matched, because the nearest path point would almost
    // always beat the more useful targets on distance.
    if (targets.paths && !best)
        for (const auto& s : segments) offer(nearest_on(point, s.first, s.second), SnapKind::Path);
    return best;
}

// Tells whether snap would leave out segments around this point. Exactly the limit still gives
// false, because snap then uses all of them. The count rises only after both distance tests pass.
bool Geometry::intersection_limited(Point point, double tolerance) const {
    std::size_t near = 0;
    for (const auto& s : segments) {
        const Point n = nearest_on(point, s.first, s.second);
        if (maybe_near(n, point, tolerance) && gap(n, point) <= tolerance &&
            ++near > snap::kMaxCrossingSegments)
            return true;
    }
    return false;
}

}  // namespace quorvant_measure
