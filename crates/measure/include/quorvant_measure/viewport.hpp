#pragma once
// Page measurement viewports (/VP, ISO 32000-1 §12.9.2) and the measurement view space: the
// displayed page in display units, origin at its top-left corner, y downwards.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "quorvant_measure/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_measure {

// No page holds more viewports than this through `set_scale`; the search reads no more.
inline constexpr std::size_t kMaxViewports = 1024;
inline constexpr std::size_t kMaxViewportName = 256;  // bytes

// The scale of the newest viewport containing the user-space point, else a scale of the
// fallback unit and factor (times the page's /UserUnit). A viewport that applies but cannot be
// read is an error; older viewports are not tried.
Result<Scale> scale_at_or(const quorvant_cos::document::Document& doc, std::uint64_t page,
                          Point point, std::string_view unit, double factor);
// Appends a viewport [x0 y0 x1 y1] (x0 < x1, y0 < y1) with the scale to the page's /VP.
Result<void> set_scale(quorvant_cos::document::Document& doc, std::uint64_t page,
                       const std::array<double, 4>& rect, std::string_view name,
                       const Scale& scale);
Result<Point> user_to_view(const quorvant_cos::document::Document& doc, std::uint64_t page,
                           Point point);
Result<Point> view_to_user(const quorvant_cos::document::Document& doc, std::uint64_t page,
                           Point point);
// Several points of one page, the page looked up once: each as view_to_user gives it; a point
// view_to_user refuses fails the whole.
Result<std::vector<Point>> view_to_user_points(const quorvant_cos::document::Document& doc,
                                               std::uint64_t page, std::span<const Point> points);

}  // namespace quorvant_measure
