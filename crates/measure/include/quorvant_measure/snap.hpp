#pragma once
// The painted vector content of a page as straight segments with their end points and
// midpoints, which the measuring tool snaps to.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_measure/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_measure {

// Which candidates a snap looks at.
struct SnapTargets {
    bool endpoints = true;
    bool midpoints = true;
    bool intersections = true;
    bool paths = true;
};

enum class SnapKind : std::uint8_t { Endpoint, Midpoint, Intersection, Path };

// The point snapped to, its distance from the pointer and what it is.
struct Snap {
    Point point;
    double distance = 0;
    SnapKind kind = SnapKind::Endpoint;
    friend bool operator==(const Snap&, const Snap&) = default;
};

// All points in the page's default user space.
struct Geometry {
    // The painted paths, curves flattened.
    std::vector<std::pair<Point, Point>> segments;
    // Both ends of every straight segment and of every curve (not of its flattened pieces).
    std::vector<Point> endpoints;
    // The middle of every straight segment and the point at parameter 1/2 of every curve.
    std::vector<Point> midpoints;
    // Content streams that could not be decoded (saturating).
    std::uint32_t unreadable = 0;
    // A limit cut the walk short: only the first paths are here.
    bool truncated = false;

    // The nearest candidate within `tolerance` (0 to 10000) of the pointer: endpoints, then
    // midpoints, then crossings of the first 256 segments near the pointer, and points on the
    // paths only when nothing else is near; a later candidate wins only when closer by more
    // than 1e-9. Nothing when none is near.
    quorvant_core::Result<std::optional<Snap>, MeasureError> snap(Point point, SnapTargets targets,
                                                                  double tolerance) const;
    // True when more segments lie near the pointer than the crossing search looks at.
    bool intersection_limited(Point point, double tolerance) const;

    friend bool operator==(const Geometry&, const Geometry&) = default;
};

namespace snap {

// Caps that bound the walk of a hostile page; reaching one sets `truncated`.
inline constexpr std::size_t kMaxSegments = 20'000;
inline constexpr std::size_t kMaxTargets = 40'000;  // endpoints and midpoints together
// Segments near the pointer whose crossings a snap computes.
inline constexpr std::size_t kMaxCrossingSegments = 256;

// The painted paths of the page's content and of the forms it draws. Fails only with
// "measurement page does not exist"; unreadable content is counted, never an error.
quorvant_core::Result<Geometry, MeasureError> geometry(const quorvant_cos::document::Document& doc,
                                                       std::uint64_t page);

// The point at the same distance from `anchor` in the nearest multiple of 45 degrees.
Point constrain(Point anchor, Point point);

}  // namespace snap

}  // namespace quorvant_measure
