#pragma once
// The rectangle of a new annotation: everything its appearance draws (the shape, half the
// border on every side, line endings, cloudy borders and a small margin), with the refusal of
// empty, degenerate or out-of-range geometry.

#include "quorvant_annot/types.hpp"
#include "quorvant_core/result.hpp"

#include <optional>
#include <span>

namespace quorvant_annot::create {

// A coordinate is usable when finite and below 1e7 in magnitude.
inline constexpr double kCoordinateLimit = 1e7;

// The /Rect [x1 y1 x2 y2] (lower left, upper right) for the shape drawn with a border of
// `width` (negative or NaN counts as 0); Invalid "invalid {what}" when the geometry is refused.
quorvant_core::Result<Rect, AnnotError> rect_for(const Shape& shape, double width);

// The smallest rectangle holding the points; nothing for no points. A NaN coordinate never
// replaces a bound already found.
std::optional<Rect> bounds(std::span<const Point> points);

} // namespace quorvant_annot::create
