#pragma once
// Plane paths of move, line, quadratic and cubic segments with close: their exact bounding box
// and the winding number of a point. Pure values; any thread may use them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quorvant_geom::path {

struct Point {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const Point&, const Point&) = default;
};

// Minimum x, minimum y, maximum x, maximum y.
struct Box {
    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;
    friend bool operator==(const Box&, const Box&) = default;
};

enum class Verb : std::uint8_t { Move, Line, Quad, Cubic, Close };

// One element; `pts` holds its points after the current point: one for Move and Line, two for
// Quad (control, end), three for Cubic (two controls, end), none for Close.
struct Element {
    Verb verb = Verb::Move;
    std::array<Point, 3> pts{};
    friend bool operator==(const Element&, const Element&) = default;
};

class Path {
public:
    void move_to(Point p) { elements_.push_back({Verb::Move, {p, {}, {}}}); }
    void line_to(Point p) { elements_.push_back({Verb::Line, {p, {}, {}}}); }
    void quad_to(Point c, Point p) { elements_.push_back({Verb::Quad, {c, p, {}}}); }
    void cubic_to(Point c1, Point c2, Point p) { elements_.push_back({Verb::Cubic, {c1, c2, p}}); }
    void close() { elements_.push_back({Verb::Close, {}}); }

    bool empty() const { return elements_.empty(); }
    std::size_t size() const { return elements_.size(); }
    const std::vector<Element>& elements() const { return elements_; }
    void clear() { elements_.clear(); }
    // The end point of the last element (a close ends at its subpath's start); nothing for an
    // empty path.
    std::optional<Point> current() const;

    // The smallest box holding every point the path passes through: curves by the roots of
    // their derivative, not their control points. Nothing for an empty path. Coordinates that
    // are not numbers take no part.
    std::optional<Box> bounds() const;

    // The signed number of turns the path makes about `p`, every subpath closed back to its
    // start as filling closes it. Lines count exactly; curves are split until they lie clear of
    // the point's horizontal ray or to a depth of 24 halvings, then counted as their chord.
    std::int64_t winding(Point p) const;

    friend bool operator==(const Path&, const Path&) = default;

private:
    std::vector<Element> elements_;
};

}  // namespace quorvant_geom::path
