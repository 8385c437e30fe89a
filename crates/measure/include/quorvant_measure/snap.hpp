#pragma once
// The painted vector content of a page as straight segments with their end points and
// midpoints, which the measuring tool snaps to.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_measure/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_measure {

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
    friend bool operator==(const Geometry&, const Geometry&) = default;
};

namespace snap {

// Caps that bound the walk of a hostile page; reaching one sets `truncated`.
inline constexpr std::size_t kMaxSegments = 20'000;
inline constexpr std::size_t kMaxTargets = 40'000;  // endpoints and midpoints together

// The painted paths of the page's content and of the forms it draws. Fails only with
// "measurement page does not exist"; unreadable content is counted, never an error.
quorvant_core::Result<Geometry, MeasureError> geometry(const quorvant_cos::document::Document& doc,
                                                       std::uint64_t page);

}  // namespace snap

}  // namespace quorvant_measure
