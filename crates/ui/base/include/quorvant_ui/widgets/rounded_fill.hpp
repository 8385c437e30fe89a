#pragma once
// A filled rectangle with rounded corners as a mesh, for frames that reserve their slot before
// their contents are drawn and fill it once the height is known.

#include "quorvant_toolkit/geometry.hpp"

namespace quorvant_toolkit {
struct Mesh;
} // namespace quorvant_toolkit

namespace quorvant_ui::widgets {

// The vertex and index counts of `rounded_fill` with `corner_steps` steps a corner.
constexpr int rounded_fill_vertices(int corner_steps) {
    return 1 + 4 * (corner_steps + 1);
}
constexpr int rounded_fill_indices(int corner_steps) {
    return 3 * 4 * (corner_steps + 1);
}

// One fan around the centre of `r`; the radius is limited to half the shorter side.
quorvant_toolkit::Mesh rounded_fill(quorvant_toolkit::Rect r, float radius,
                                    quorvant_toolkit::Color colour, int corner_steps);

} // namespace quorvant_ui::widgets
