#pragma once
// Paths shared by several drawings.

#include "quorvant_annot/types.hpp"
#include "quorvant_cos/object.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quorvant_annot::appearance::symbols {

// The closed path ("m", four "c", "h") of the ellipse inscribed in the box with corners
// (x0, y0) and (x1, y1), counter-clockwise from its rightmost point; no painting operator.
std::string ellipse(double x0, double y0, double x1, double y1);

// The closed circle of radius r centred on (cx, 10) in an icon's 20 x 20 box, as one line; no
// painting operator. Its handle factor is the icons' own 0.5523.
std::string circle_path(double cx, double r);

// The caption a Line shows (/Cap true, no measurement): /Contents, else /RC reduced to plain
// text; white space collapsed, control characters dropped, at most 256 characters.
std::optional<std::string> line_caption(const quorvant_cos::Dict& annot);

// A built-in stamp face filling `rect` (x0 y0 x1 y1): a tinted rounded box, or for `arrow` a
// solid arrow pointing left, with the bold label and an optional second line. `resources`
// must hold /GS0 when `opacity` is below 1; its /Font is replaced.
quorvant_cos::Stream stamp(std::string_view label, bool arrow, const std::array<double, 4>& rect,
                           const Rgb& color, double opacity,
                           const std::optional<std::string>& second_line,
                           quorvant_cos::Dict resources);

} // namespace quorvant_annot::appearance::symbols
