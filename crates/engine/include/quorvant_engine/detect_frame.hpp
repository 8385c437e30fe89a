#pragma once
// The upright frame of a page, in which field detection reads scanned pages: the page as the
// user sees it, displayed width by height in points, origin at its bottom-left corner, y up.
// Rectangles go between it and PDF user space over the page's visible box and rotation.

#include "quorvant_render/inspect.hpp"

#include <array>
#include <optional>

namespace quorvant_engine::detect_frame {

using Rect = std::array<double, 4>;  // x0, y0, x1, y1, each axis min to max

// A rectangle of the upright frame in user space, corner by corner (the displayed width and
// height count as at least 0.001).
Rect upright_to_user(const quorvant_render::inspect::PageInfo& page, const Rect& upright);

// A user-space rectangle in the upright frame; none when a number is not finite or the visible
// box is empty on an axis.
std::optional<Rect> user_to_upright(const quorvant_render::inspect::PageInfo& page, const Rect& user);

} // namespace quorvant_engine::detect_frame
