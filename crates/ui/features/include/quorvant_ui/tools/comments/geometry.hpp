#pragma once
// The geometry of new and changed comments: the rectangle of a new text box from its text, the
// box of a dragged frame, which comments can be resized or reshaped, and moving one vertex.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvant_render/inspect.hpp"

namespace quorvant_ui::tools::comments::geometry {

using UserPoint = std::array<double, 2>;
using UserRect = std::array<double, 4>;  // x0, y0, x1, y1

// A new text box with its top-left corner (as the page is displayed) at `at`, sized for `text`
// in Helvetica at `font_size`.
UserRect text_box_rect(UserPoint at, std::string_view text, std::uint16_t page_rotation,
                       double font_size);

// A rectangle dragged between two user points: the user point of its top-left corner as
// displayed and its displayed width and height.
struct DrawnBox {
    UserPoint corner{};
    double width = 0, height = 0;
};
DrawnBox drawn_box(const quorvant_render::inspect::PageInfo& page, UserPoint first,
                   UserPoint last);
// The text box for a dragged frame: grown to fit the text (and kept on the page) when the
// frame is too low for it.
UserRect drawn_text_box_rect(const quorvant_render::inspect::PageInfo& page, const DrawnBox& box,
                             std::string_view text, double font_size, double border_width);

bool resizable(const quorvant_render::inspect::Annotation& a);
bool reshapable(const quorvant_render::inspect::Annotation& a);
// The vertices with vertex `index` moved to `to`; with `constrain`, kept at its distance from
// its anchor vertex with the direction rounded to 45°.
std::vector<std::pair<float, float>> reshaped(std::span<const std::pair<float, float>> vertices,
                                              std::size_t index, UserPoint to, bool constrain);

}  // namespace quorvant_ui::tools::comments::geometry

namespace quorvant_ui::tools::comments::paint {

// The corner of the comment's shown rectangle that is top-left on screen for its page's
// /Rotate; the composer editing the comment's text is anchored there.
std::array<double, 2> edit_anchor(std::span<const quorvant_render::inspect::PageInfo> pages,
                                  const quorvant_render::inspect::Annotation& a);

}  // namespace quorvant_ui::tools::comments::paint
