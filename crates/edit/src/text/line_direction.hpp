#pragma once
// The direction a page line's text runs in, in user space: the text matrix's x axis through the
// line's transformation, as a unit vector.

#include <cmath>

#include "quorvant_edit/text/lines.hpp"

namespace quorvant_edit::text::rewrite {

struct Unit {
    double x = 1.0;
    double y = 0.0;
};

// Left to right when the matrices are degenerate or not finite.
inline Unit direction(const TextLine& l) {
    const double x = l.matrix.a * l.ctm.a + l.matrix.b * l.ctm.c;
    const double y = l.matrix.a * l.ctm.b + l.matrix.b * l.ctm.d;
    const double len = std::hypot(x, y);
    if (!std::isfinite(len) || !(len > 1e-9)) return {};
    return {x / len, y / len};
}

}  // namespace quorvant_edit::text::rewrite
