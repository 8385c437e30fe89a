#pragma once
// The page input of the tools that place one thing with a click or draw one rectangle with a
// drag: built-in stamps, the fill-and-sign marks, the crop, camera-page, signature-rectangle,
// marquee-zoom and snapshot tools. Each leaves an edit in the view's pending_edit, a result in
// the view's place state or a request in the frame's PageOut; nothing changes a document here.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "quorvant_annot/types.hpp"
#include "quorvant_render/inspect.hpp"
#include "quorvant_toolkit/geometry.hpp"

namespace quorvant_ui::canvas {
struct PageCall;
}  // namespace quorvant_ui::canvas

namespace quorvant_ui::canvas::place {

// Smallest rectangles taken, on screen in points; the camera corners' reach.
inline constexpr float kCropMin = 4;
inline constexpr float kSignMin = 8;
inline constexpr float kCornerReach = 12;

// A built-in stamp's colour (red, green, blue, 0 to 1) by kind index; every index past the
// table is blue.
std::array<double, 3> stamp_color(std::uint8_t kind);
// The dynamic stamps (they carry the by-line text).
bool is_dynamic(std::uint8_t kind);

// A page-view point (points from the top left of the page as the document shows it, before
// the view rotation) in PDF user space: scaled to the display size, the page's /Rotate undone,
// placed in the page box. None when `page` isn't in `pages`.
std::optional<std::array<double, 2>> view_to_user(
    std::span<const quorvant_render::inspect::PageInfo> pages, std::uint64_t page,
    quorvant_toolkit::Vec2 view);

// The built-in stamp of `kind` centred on a page-view point, its size in points whatever the
// zoom; `by_line` goes only on dynamic stamps.
std::optional<quorvant_annot::NewAnnotation> stamp_at(
    std::span<const quorvant_render::inspect::PageInfo> pages, std::uint64_t page,
    std::uint8_t kind, quorvant_toolkit::Vec2 view, std::string_view author,
    std::string_view by_line);

// The fill-and-sign mark of a tool (1 check, 2 cross, 3 dot, 4 line) with its size in points
// on a page turned by `rotate`; none for the other tools.
struct MarkShape {
    quorvant_annot::FillSignSymbol symbol = quorvant_annot::FillSignSymbol::Check;
    double width = 12, height = 12;
};
std::optional<MarkShape> mark_shape(std::uint8_t tool, std::uint16_t rotate);
// The typed text's anchor: the user point moved 0.6 × `size` along the page's up direction.
std::array<double, 2> fill_anchor(std::array<double, 2> at, std::uint16_t rotate, double size);

// The camera quad as first set up: each corner 5 % in from the page view's edges, in the
// order top-left, top-right, bottom-right, bottom-left.
std::array<std::pair<float, float>, 4> camera_corners(quorvant_toolkit::Vec2 view_size);
// The corner nearest to `p` among those within kCornerReach (screen points); ties keep the
// lower number.
std::optional<std::uint8_t> nearest_corner(std::span<const quorvant_toolkit::Vec2, 4> corners,
                                           quorvant_toolkit::Vec2 p);

// The router's step 1 (built-in stamps) and step 4 (the other tools here), for one page.
// Each returns whether it used the page's pointer.
bool stamp_input(PageCall& call);
bool rect_tool_input(PageCall& call, std::uint8_t kind);

}  // namespace quorvant_ui::canvas::place
