// The boxes and horizontal lines a page's own content draws.

#include "quorvant_forms/detect.hpp"

#include "quorvant_content/matrix.hpp"
#include "quorvant_content/ops.hpp"
#include "quorvant_content/pieces.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_model/page_tree.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvant_forms::detect {

namespace {

using quorvant_content::Matrix;
using Point = std::pair<double, double>;

// line() stores at most this many points of a subpath. A longer one is marked irregular and can no
// longer become a box, though its horizontal runs are still collected.
constexpr std::size_t kMostPoints = 17;
constexpr double kTiny = 1e-6;

Point map(const Matrix& m, double x, double y) { return {m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f}; }

bool finite(const Point& p) { return std::isfinite(p.first) && std::isfinite(p.second); }

// Whether point i of the closed polygon lies on a straight axis-parallel stretch between its
// neighbours.
bool on_straight_stretch(const std::vector<Point>& pts, std::size_t i) {
    const std::size_t n = pts.size();
    const Point& prev = pts[(i + n - 1) % n];
    const Point& cur = pts[i];
    const Point& next = pts[(i + 1) % n];
    // Being collinear is not enough: a point where the outline doubles back lies outside its
    // neighbours' span and is kept, so a spike is not smoothed away.
    const auto between = [](double a, double v, double b) {
        return std::min(a, b) - kTiny <= v && v <= std::max(a, b) + kTiny;
    };
    const bool horizontal = std::abs(prev.second - cur.second) < kTiny && std::abs(cur.second - next.second) < kTiny &&
                            between(prev.first, cur.first, next.first);
    const bool vertical = std::abs(prev.first - cur.first) < kTiny && std::abs(cur.first - next.first) < kTiny &&
                          between(prev.second, cur.second, next.second);
    return horizontal || vertical;
}

// 1 horizontal, 2 vertical, 0 neither.
int edge_kind(const Point& a, const Point& b) {
    // An edge of no length is neither kind, so a repeated corner keeps a polygon from passing as a
    // box.
    const double dx = std::abs(b.first - a.first), dy = std::abs(b.second - a.second);
    if (dy < kTiny && dx >= kTiny) return 1;
    if (dx < kTiny && dy >= kTiny) return 2;
    return 0;
}

// Follows the matrix and the current path operator by operator. Points are mapped to page space as
// they arrive, so a later cm does not move them. Shapes wait in `finished_` and `rects_` until a
// painting operator moves them to `out_`; a path that is never painted leaves nothing.
class Walker {
  public:
    // Moves the result out, so it is meant for the end of the walk.
    Shapes take() { return std::move(out_); }

    void op(const quorvant_content::Op& op) {
        const std::string& name = op.name;
        if (name == "q") {
            saved_.push_back(ctm_);
        } else if (name == "Q") {
            // A Q without a matching q is ignored and the matrix stays as it was.
            if (!saved_.empty()) {
                ctm_ = saved_.back();
                saved_.pop_back();
            }
        } else if (name == "cm") {
            // The new matrix applies first and the existing one after it; swapping them would
            // misplace content after a scale or rotation. Without six numbers the matrix is left
            // alone.
            if (const auto m = op.nums<6>()) ctm_ = Matrix{(*m)[0], (*m)[1], (*m)[2], (*m)[3], (*m)[4], (*m)[5]}.then(ctm_);
        } else if (name == "m") {
            path_.finish(finished_);
            if (const auto p = op.nums<2>()) {
                current_ = map(ctm_, (*p)[0], (*p)[1]);
                path_.points.push_back(*current_);
            } else {
                // With no current point, the l operators that follow are ignored instead of being
                // joined to a stale position.
                current_.reset();
            }
        } else if (name == "l") {
            line(op);
        } else if (name == "c") {
            // A curve rules out a box, but its end point is still tracked so that a straight line
            // drawn after it starts in the right place.
            path_.irregular = true;
            if (const auto p = op.nums<6>()) current_ = map(ctm_, (*p)[4], (*p)[5]);
        } else if (name == "v" || name == "y") {
            path_.irregular = true;
            if (const auto p = op.nums<4>()) current_ = map(ctm_, (*p)[2], (*p)[3]);
        } else if (name == "h") {
            path_.closed = true;
            if (!path_.points.empty()) current_ = path_.points.front();
        } else if (name == "re") {
            path_.finish(finished_);
            if (const auto r = op.nums<4>()) {
                const auto [x, y, w, h] = *r;
                // Width and height may be negative: x 100 with width -20 spans 80 to 100. Under a
                // rotation this yields the upright bounding box of the turned rectangle.
                const auto box = ctm_.bbox({std::min(x, x + w), std::min(y, y + h), std::max(x, x + w), std::max(y, y + h)});
                rects_.push_back({box.x0, box.y0, box.x1, box.y1});
                current_ = map(ctm_, x, y);
                // The rectangle is already in `rects_`. Marking the subpath irregular keeps lines
                // added after it from forming a second polygon, while the stored point gives h a
                // place to return to.
                path_.irregular = true;
                path_.points.push_back(*current_);
            }
        } else if (name == "S" || name == "s" || name == "f" || name == "F" || name == "f*" || name == "B" ||
                   name == "B*" || name == "b" || name == "b*") {
            if (name == "s" || name == "b" || name == "b*") path_.closed = true;
            paint(name != "S" && name != "s");
        } else if (name == "n") {
            // The path ends unpainted, as when it serves just for clipping, so its shapes are
            // dropped.
            path_ = {};
            finished_.clear();
            rects_.clear();
            current_.reset();
        }
    }

  private:
    struct Subpath {
        std::vector<Point> points;
        std::vector<Rect> runs;
        bool irregular = false;
        bool closed = false;

        void finish(std::vector<Subpath>& done) {
            // Subpaths with no horizontal run and too few points for a box are discarded here. The
            // reset happens either way, so the next subpath starts empty.
            if (!runs.empty() || (!irregular && points.size() > 3)) done.push_back(std::move(*this));
            *this = {};
        }
    };

    void line(const quorvant_content::Op& op) {
        const auto xy = op.nums<2>();
        if (!xy || !current_) return;
        // A line after h begins a new figure without an m. Adding it to the closed polygon would
        // distort the corners, so from here on it counts for runs alone.
        if (path_.closed) path_.irregular = true;
        const Point p = map(ctm_, (*xy)[0], (*xy)[1]);
        if (!path_.irregular) {
            if (path_.points.size() > kMostPoints - 1) {
                path_.irregular = true;
            } else {
                if (path_.points.empty()) path_.points.push_back(*current_);
                path_.points.push_back(p);
            }
        }
        const double dx = current_->first - p.first, dy = current_->second - p.second;
        // Nearly level segments are flattened to the height of their start: (10,100) to (60,100.3)
        // is stored at y 100. They are kept even for regular polygons, because paint() needs them
        // if the polygon turns out not to be a box.
        if (std::abs(dy) < 0.5 && std::abs(dx) > 1)
            path_.runs.push_back({std::min(current_->first, p.first), current_->second, std::max(current_->first, p.first),
                                  current_->second});
        current_ = p;
    }

    // Turns every pending subpath into either one box or its horizontal runs, not both, so the
    // sides of a box are not reported again as underlines.
    void paint(bool filling) {
        path_.finish(finished_);
        std::vector<Rect> runs;
        const auto keep_runs = [&](const Subpath& s) { runs.insert(runs.end(), s.runs.begin(), s.runs.end()); };
        for (auto& s : finished_) {
            if (s.irregular || !std::all_of(s.points.begin(), s.points.end(), finite)) {
                keep_runs(s);
                continue;
            }
            auto& pts = s.points;
            const bool returns = pts.size() >= 2 && std::abs(pts.back().first - pts.front().first) <= kTiny &&
                                 std::abs(pts.back().second - pts.front().second) <= kTiny;
            if (returns) pts.pop_back();
            // A stroke draws no closing side, so an open outline stays a set of lines. Filling
            // closes a path implicitly and lets it through.
            if (!s.closed && !filling && !returns) {
                keep_runs(s);
                continue;
            }
            // Drops points lying along a side, such as (50,0) between (0,0) and (100,0). The
            // search restarts after each removal because the neighbours have changed, and it stops
            // at four points so that real corners survive.
            for (bool removed = true; removed && pts.size() >= 5;) {
                removed = false;
                for (std::size_t i = 0; i < pts.size(); ++i) {
                    if (!on_straight_stretch(pts, i)) continue;
                    pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(i));
                    removed = true;
                    break;
                }
            }
            bool box = pts.size() == 4;
            for (std::size_t i = 0; box && i < 4; ++i) {
                const int kind = edge_kind(pts[i], pts[(i + 1) % 4]);
                const int after = edge_kind(pts[(i + 1) % 4], pts[(i + 2) % 4]);
                // Sides must alternate between horizontal and vertical, which rejects slanted
                // quadrilaterals and those with an empty side.
                box = kind != 0 && after != 0 && kind != after;
            }
            if (!box) {
                keep_runs(s);
                continue;
            }
            Rect r{pts[0].first, pts[0].second, pts[0].first, pts[0].second};
            for (const auto& [x, y] : pts) {
                r[0] = std::min(r[0], x);
                r[1] = std::min(r[1], y);
                r[2] = std::max(r[2], x);
                r[3] = std::max(r[3], y);
            }
            rects_.push_back(r);
        }
        for (const auto& r : rects_) {
            // Rules are often drawn as thin rectangles: one from y 100 to 101 becomes a line at
            // 100.5. Anything 1.5 or higher stays a box.
            if (r[3] - r[1] < 1.5 && r[2] - r[0] > 1)
                add(out_.lines, {r[0], (r[1] + r[3]) * 0.5, r[2], (r[1] + r[3]) * 0.5});
            else
                add(out_.boxes, r);
        }
        for (const auto& r : runs) add(out_.lines, r);
        rects_.clear();
        finished_.clear();
        current_.reset();
    }

    // Each list stops at kMostShapes, so that a hostile page cannot make the quadratic passes
    // of the proposals run for hours.
    static void add(std::vector<Rect>& list, const Rect& r) {
        if (list.size() < kMostShapes) list.push_back(r);
    }

    Matrix ctm_;
    std::vector<Matrix> saved_;
    // In page space, and empty until a path starts and again after painting.
    std::optional<Point> current_;
    Subpath path_;
    std::vector<Subpath> finished_;
    std::vector<Rect> rects_;
    Shapes out_;
};

} // namespace

Shapes content_shapes(std::span<const std::uint8_t> bytes, std::span<const std::size_t> ends) {
    Walker walker;
    quorvant_content::Ops ops(bytes, ends);
    // Operators are taken one at a time: a page of millions of strokes needs no list of them.
    while (auto op = ops.next()) walker.op(*op);
    return walker.take();
}

Shapes page_shapes(const quorvant_cos::document::Document& doc, std::uint64_t page) {
    const auto pages = quorvant_model::pages(doc);
    // Page numbers count from zero; one past the end gives empty shapes.
    if (page >= pages.size()) return {};
    const quorvant_cos::Object* contents = pages[page].dict.get("Contents");
    if (contents == nullptr) return {};
    const auto resolved = doc.resolve(*contents);
    // Contents may be one stream or an array of them. Any other type leaves this empty and ends in
    // empty shapes.
    std::vector<quorvant_cos::Object> items;
    if (resolved->as_stream() != nullptr)
        items.push_back(*contents);
    else if (const auto* array = resolved->as_array())
        items = *array;
    std::vector<std::vector<std::uint8_t>> parts;
    // One budget for the decoded bytes of the whole page, shared by its streams and not renewed
    // for each.
    std::size_t left = kMostContentBytes;
    for (const auto& item : items) {
        const auto held = doc.resolve(item);
        const auto* stream = held->as_stream();
        if (stream == nullptr) continue;
        auto bytes = stream->decoded_within(left);
        if (bytes) {
            left -= std::min(left, bytes->size());
            parts.push_back(std::move(*bytes));
        } else {
            // A stream that does not decode within the remaining budget still takes its place as
            // an empty part. The budget is not reduced, so later streams can still be read.
            parts.emplace_back();
        }
    }
    if (parts.empty()) return {};
    const auto joined = quorvant_content::Pieces::join(parts);
    return content_shapes(joined.bytes, joined.ends);
}

} // namespace quorvant_forms::detect
