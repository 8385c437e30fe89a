/*
 * Affine transforms of six numbers, mapping x to a*x + c*y + e and y to b*x + d*y + f: read from
 * operands, chained, inverted and applied to rectangles.
 */
#include "quorvant_content/matrix.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace quorvant_content {

std::optional<Matrix> Matrix::from_operands(std::span<const quorvant_cos::Object> operands) {
    if (operands.size() != 6) return std::nullopt;
    std::array<double, 6> v{};
    for (std::size_t i = 0; i < 6; ++i) {
        const auto& value = operands[i].value;
        if (const auto* n = std::get_if<std::int64_t>(&value)) {
            v[i] = static_cast<double>(*n);
        } else if (const auto* r = std::get_if<double>(&value)) {
            v[i] = *r;
        } else {
            return std::nullopt;
        }
    }
    return Matrix{v[0], v[1], v[2], v[3], v[4], v[5]};
}

// Applies this matrix first and `n` second; the order matters. Scaling by 2 and then moving by 10
// takes 3 to 16, the reverse to 26.
Matrix Matrix::then(const Matrix& n) const {
    return Matrix{
        a * n.a + b * n.c, a * n.b + b * n.d,       c * n.a + d * n.c,
        c * n.b + d * n.d, e * n.a + f * n.c + n.e, e * n.b + f * n.d + n.f,
    };
}

std::optional<Matrix> Matrix::invert() const {
    const double det = a * d - b * c;
    // The limit is absolute, so a tiny scale counts as singular too: 1e-7 on both axes gives 1e-14
    // and no inverse.
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) return std::nullopt;
    return Matrix{
        d / det, -b / det, -c / det, a / det, (c * f - d * e) / det, (b * e - a * f) / det};
}

Rect Matrix::bbox(const Rect& r) const {
    constexpr double kMax = std::numeric_limits<double>::max();
    // Starts inside out so that the first usable corner replaces both bounds. If every corner is
    // NaN on an axis, that axis stays inverted.
    Rect out{kMax, kMax, -kMax, -kMax};
    const std::array<std::array<double, 2>, 4> corners{
        {{r.x0, r.y0}, {r.x1, r.y0}, {r.x0, r.y1}, {r.x1, r.y1}}};
    for (const auto& [x, y] : corners) {
        const double mx = a * x + c * y + e;
        const double my = b * x + d * y + f;
        if (!std::isnan(mx)) {
            out.x0 = std::min(out.x0, mx);
            out.x1 = std::max(out.x1, mx);
        }
        if (!std::isnan(my)) {
            out.y0 = std::min(out.y0, my);
            out.y1 = std::max(out.y1, my);
        }
    }
    return out;
}

} // namespace quorvant_content
