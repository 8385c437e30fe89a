#pragma once
// Paths shared by several drawings.

#include <string>

namespace quorvant_annot::appearance::symbols {

// The closed path ("m", four "c", "h") of the ellipse inscribed in the box with corners
// (x0, y0) and (x1, y1), counter-clockwise from its rightmost point; no painting operator.
std::string ellipse(double x0, double y0, double x1, double y1);

} // namespace quorvant_annot::appearance::symbols
