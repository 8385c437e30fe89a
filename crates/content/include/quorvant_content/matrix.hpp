#pragma once
// The six-number transformation matrix of PDF (ISO 32000-1 §8.3.3). A point (x, y) maps to
// (a x + c y + e, b x + d y + f).

#include "quorvant_cos/object.hpp"

#include <optional>
#include <span>

namespace quorvant_content {

// x0, y0, x1, y1.
struct Rect {
    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Matrix {
    double a = 1.0;
    double b = 0.0;
    double c = 0.0;
    double d = 1.0;
    double e = 0.0;
    double f = 0.0;

    // Exactly six operands, each an Integer or a Real, in the order a b c d e f.
    static std::optional<Matrix> from_operands(std::span<const quorvant_cos::Object> operands);

    // Self followed by `next` (the PDF product self x next). For "cm" with matrix M under the
    // current matrix C the new current matrix is M.then(C).
    Matrix then(const Matrix& next) const;
    // Nothing when the determinant is not finite or below 1e-12 in magnitude.
    std::optional<Matrix> invert() const;
    // The bounding box of the mapped rectangle. NaN coordinates take no part; when all four are
    // NaN the box stays (DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX) on that axis.
    Rect bbox(const Rect& r) const;

    friend bool operator==(const Matrix&, const Matrix&) = default;
};

} // namespace quorvant_content
