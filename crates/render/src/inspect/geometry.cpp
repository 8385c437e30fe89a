// Conversions between displayed page coordinates and user space, and destination views from
// their operands. Arithmetic is in 32-bit floats, as the stored page values are.

#include "quorvant_render/inspect.hpp"

#include <algorithm>
#include <cmath>

namespace quorvant_render::inspect {

namespace {

// Displayed positions become fractions of the visible box and then user coordinates, and
// destinations take the opposite way. view_to_user is the basic step: it divides by the displayed
// size, turns the fractions with to_user_frac and scales them into visible_box. view_rect_to_quad
// applies it to four corners, and xyz_for_view follows the same path while tracking which inputs
// were present. dest_fraction undoes the same turn, so its rotation cases must stay the inverse of
// those in to_user_frac.
constexpr float kMinExtent = 0.001f;

struct UserFrac {
    float u, v;
};

// Displayed fractions (fx across, fy down) to fractions of the visible box (u from its left
// edge, v down from its top edge).
UserFrac to_user_frac(std::uint16_t rotation, float fx, float fy) {
    // At 90 the displayed top-left (0, 0) gives u = 0, v = 1, the lower-left corner of the box. A
    // value other than 90, 180 or 270 is read as upright.
    switch (rotation) {
    case 90:
        return {fy, 1.0f - fx};
    case 180:
        return {1.0f - fx, 1.0f - fy};
    case 270:
        return {1.0f - fy, fx};
    default:
        return {fx, fy};
    }
}

float user_x(const Rect& b, float u) { return b.x0 + u * (b.x1 - b.x0); }
// v grows downwards but user y grows upwards, so the offset is taken from the top edge y1.
float user_y(const Rect& b, float v) { return b.y1 - v * (b.y1 - b.y0); }

}  // namespace

std::pair<float, float> PageInfo::view_to_user(float x, float y) const {
    // The floor keeps a page of zero width or height from dividing by zero.
    const float fx = x / std::max(size.first, kMinExtent);
    const float fy = y / std::max(size.second, kMinExtent);
    const auto [u, v] = to_user_frac(rotation, fx, fy);
    return {user_x(visible_box, u), user_y(visible_box, v)};
}

std::array<double, 8> PageInfo::view_rect_to_quad(float x0, float y0, float x1, float y1) const {
    // The corner order is upper left, upper right, lower left, lower right as displayed, and it is
    // kept whatever the rotation.
    const std::pair<float, float> corners[4] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
    std::array<double, 8> quad{};
    for (int i = 0; i < 4; ++i) {
        const auto [ux, uy] = view_to_user(corners[i].first, corners[i].second);
        quad[static_cast<std::size_t>(2 * i)] = ux;
        quad[static_cast<std::size_t>(2 * i + 1)] = uy;
    }
    return quad;
}

std::pair<std::optional<float>, std::optional<float>>
PageInfo::xyz_for_view(std::optional<float> x, std::optional<float> y) const {
    // A missing or non-finite input is replaced by 0 just so the conversion can run; left_ok and
    // top_ok later drop the result that came from it.
    const bool x_ok = x && std::isfinite(*x);
    const bool y_ok = y && std::isfinite(*y);
    const float fx = (x_ok ? *x : 0.0f) / std::max(size.first, kMinExtent);
    const float fy = (y_ok ? *y : 0.0f) / std::max(size.second, kMinExtent);
    const auto [u, v] = to_user_frac(rotation, fx, fy);
    const bool turned = rotation == 90 || rotation == 270;
    // Across a quarter-turned page the displayed y runs along the user x axis.
    const bool left_ok = turned ? y_ok : x_ok;
    const bool top_ok = turned ? x_ok : y_ok;
    std::pair<std::optional<float>, std::optional<float>> out;
    if (left_ok) out.first = user_x(visible_box, u);
    if (top_ok) out.second = user_y(visible_box, v);
    return out;
}

std::pair<std::optional<float>, std::optional<float>>
PageInfo::dest_fraction(std::optional<float> left, std::optional<float> top,
                        std::uint16_t extra_rotation) const {
    const Rect& b = visible_box;
    std::optional<float> a, bb;
    if (left) {
        // A visible box without width divides by the floor instead of zero. The finite test
        // precedes the clamp because clamp would let a NaN through.
        const float v = (*left - b.x0) / std::max(b.x1 - b.x0, kMinExtent);
        if (std::isfinite(v)) a = std::clamp(v, 0.0f, 1.0f);
    }
    if (top) {
        const float v = (b.y1 - *top) / std::max(b.y1 - b.y0, kMinExtent);
        if (std::isfinite(v)) bb = std::clamp(v, 0.0f, 1.0f);
    }
    const auto flip = [](std::optional<float> f) -> std::optional<float> {
        if (!f) return std::nullopt;
        return 1.0f - *f;
    };
    // The sum wraps, so 270 with an extra 180 is 450 and is handled as 90.
    const unsigned r = (static_cast<unsigned>(rotation) + extra_rotation) % 360u;
    switch (r) {
    case 90:
        return {flip(bb), a};
    case 180:
        return {flip(a), flip(bb)};
    case 270:
        return {bb, flip(a)};
    default:
        return {a, bb};
    }
}

Rect Annotation::shown_rect(std::uint16_t rotation) const {
    if (!no_rotate) return rect;
    // The rectangle turns about its upper-left corner (xl, yh), which keeps its place on the page.
    // With 100, 200, 150, 220 at 90, w is 50 and h is 20, giving 100, 220, 120, 270.
    const double x0 = rect.x0, y0 = rect.y0, x1 = rect.x1, y1 = rect.y1;
    // fmin/fmax take the other operand when one is NaN.
    const double xl = std::fmin(x0, x1), xh = std::fmax(x0, x1);
    const double yl = std::fmin(y0, y1), yh = std::fmax(y0, y1);
    const double w = xh - xl, h = yh - yl;
    double r[4];
    switch (rotation) {
    case 90:
        r[0] = xl, r[1] = yh, r[2] = xl + h, r[3] = yh + w;
        break;
    case 180:
        r[0] = xl - w, r[1] = yh, r[2] = xl, r[3] = yh + h;
        break;
    case 270:
        r[0] = xl - h, r[1] = yh - w, r[2] = xl, r[3] = yh;
        break;
    default:
        r[0] = xl, r[1] = yl, r[2] = xh, r[3] = yh;
        break;
    }
    return {static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2]),
            static_cast<float>(r[3])};
}

DestView DestView::from_operands(std::optional<std::string_view> kind,
                                 std::span<const std::optional<float>> operands) {
    if (!kind) return Unspecified{};
    const auto counts = [&](std::size_t i) -> std::optional<float> {
        if (i >= operands.size() || i >= 4) return std::nullopt;
        const auto& o = operands[i];
        if (!o || !std::isfinite(*o)) return std::nullopt;
        return *o;
    };
    const std::string_view k = *kind;
    if (k == "XYZ") {
        Xyz v{counts(0), counts(1), counts(2)};
        // A zoom of zero or less is treated like a missing one.
        if (v.zoom && !(*v.zoom > 0.0f)) v.zoom.reset();
        return v;
    }
    if (k == "Fit" || k == "FitB") return Fit{};
    if (k == "FitH" || k == "FitBH") return FitH{counts(0)};
    if (k == "FitV" || k == "FitBV") return FitV{counts(0)};
    if (k == "FitR") {
        const auto a = counts(0), b = counts(1), c = counts(2), d = counts(3);
        // One unusable operand voids the whole rectangle. Otherwise the corners are sorted, so
        // 300, 400, 100, 200 becomes 100, 200, 300, 400.
        if (!a || !b || !c || !d) return Unspecified{};
        return FitR{std::min(*a, *c), std::min(*b, *d), std::max(*a, *c), std::max(*b, *d)};
    }
    return Unspecified{};
}

}  // namespace quorvant_render::inspect
