/*
 * Decides from sizes and transforms alone whether an image or point set can reach the canvas and
 * what size an image is resampled to, checking byte and pixel budgets on the way. The central path
 * is image_verdict: it culls, validates, picks a target, tests that target against the budgets and
 * falls back to the source size when they refuse. The functions keep no state between calls.
 * Arithmetic on sizes either saturates or follows a bound check, so order matters.
 */
#include "quorvant_render/image_limits.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvant_render::raster::images {

namespace {

// Divides instead of multiplying, so the test itself cannot wrap. A zero `a` passes, which is why
// callers that need pixels also test the sides for at least 1.
bool mul_ok(std::uint64_t a, std::uint64_t b, std::uint64_t limit) {
    return a == 0 || b <= limit / a;
}

// Pinned at the maximum, an oversized product still compares above a budget instead of wrapping to
// a small number.
std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return a * b;
}

std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max()
                                                              : a + b;
}

}  // namespace

// Once the shape checks pass, `bytes` holds the target's size even if a later budget refuses the
// resampling; callers must look at `allowed`.
ByteLen resampling_byte_len(Size s, Size t, std::uint32_t n, std::uint64_t data_len,
                            bool interpolate) {
    ByteLen out;
    // The target sides are bounded here, before the plain products below multiply them.
    if (n == 2 || n == 0 || t.width < 1 || t.height < 1 || t.width > kMaxBackendSide ||
        t.height > kMaxBackendSide || !mul_ok(s.width, s.height, kMaxImagePixels) ||
        sat_mul(sat_mul(n, s.width), s.height) != data_len) {
        return out;
    }
    if (t.width * t.height > kMaxImagePixels) return out;
    out.bytes = n * t.width * t.height;
    // Nearest sampling and an unchanged size need neither an intermediate image nor filter tables,
    // so the remaining budgets do not apply.
    if (!interpolate || s == t) {
        out.allowed = true;
        return out;
    }
    bool width_changes = s.width != t.width;
    bool height_changes = s.height != t.height;
    // Changing both sides is budgeted with an intermediate of source width by target height, at
    // least 4 rows. From 1000x800 to 500x2 with 3 channels that is 3 * 1000 * 4 = 12000 bytes;
    // with 4 channels it is 16000 plus a full source copy of 3200000.
    if (width_changes && height_changes) {
        std::uint64_t rows = std::max<std::uint64_t>(t.height, 4);
        if (!mul_ok(s.width, rows, kMaxImagePixels)) return out;
        std::uint64_t inter = sat_mul(sat_mul(n, s.width), rows);
        if (n == 4) inter = sat_add(inter, sat_mul(4, sat_mul(s.width, s.height)));
        if (inter > kMaxIntermediateBytes) return out;
    }
    if (!mul_ok(t.height, s.width, kMaxImagePixels)) return out;
    // Must precede filter_plan_bytes, which multiplies the source side by 4 without saturating.
    if (s.width > kMaxSmoothSourceSide || s.height > kMaxSmoothSourceSide) return out;
    std::uint64_t plans = width_changes ? filter_plan_bytes(s.width, t.width) : 0;
    plans = sat_add(plans, filter_plan_bytes(s.height, t.height));
    if (plans > kMaxFilterPlanBytes) return out;
    out.allowed = true;
    return out;
}

// Example: 1000 to 500 gives k = 8, inner = 96, and (96 + 32) * 500 + 160 = 64160 bytes. Equal
// lengths need no plan and cost 0.
std::uint64_t filter_plan_bytes(std::uint64_t a, std::uint64_t b) {
    if (a == b || b == 0) return 0;
    std::uint64_t k = std::max<std::uint64_t>((4 * a + b - 1) / b, 4);
    // Rounds 2k up to a multiple of 64 and adds 32; 62 is enough for the rounding because 2k is
    // even.
    std::uint64_t inner = ((2 * k + 62) & ~std::uint64_t{63}) | 32;
    return sat_add(sat_mul(sat_add(inner, 4 * k), b), 20 * k);
}

// Rounds the edges, not the length: scale 0.5, offset 10.3 and width 101 give edges 10 and 61, so
// a width of 51.
std::optional<SnapRect> snap_minified_image(const Transform& m, Size s, Size t) {
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5];
    double scale = std::max(std::fabs(a), std::fabs(d));
    // The negated comparisons also turn away NaN; the skew tolerance is relative to the larger
    // scale.
    if (!(std::fabs(b) <= 1e-4 * scale) || !(std::fabs(c) <= 1e-4 * scale) || !(a > 0) ||
        !(d > 0)) {
        return std::nullopt;
    }
    double x0 = std::round(e);
    double x1 = std::round(a * static_cast<double>(s.width) + e);
    double y0 = std::round(f);
    double y1 = std::round(d * static_cast<double>(s.height) + f);
    // Rejects NaN and infinities too, so the integer casts below stay in range.
    for (double v : {x0, x1, y0, y1}) {
        if (!(std::fabs(v) < 1'000'000.0)) return std::nullopt;
    }
    double w = x1 - x0, h = y1 - y0;
    if (w < 1 || h < 1) return std::nullopt;
    if (std::fabs(w - static_cast<double>(t.width)) > 1 ||
        std::fabs(h - static_cast<double>(t.height)) > 1) {
        return std::nullopt;
    }
    return SnapRect{static_cast<std::int64_t>(x0), static_cast<std::int64_t>(y0),
                    static_cast<std::int64_t>(w), static_cast<std::int64_t>(h)};
}

namespace {

// Starts inside out, so the first point sets both ends. The flag is needed because std::min and
// std::max, in this argument order, silently drop a NaN.
struct Box {
    double x0 = std::numeric_limits<double>::infinity();
    double y0 = std::numeric_limits<double>::infinity();
    double x1 = -std::numeric_limits<double>::infinity();
    double y1 = -std::numeric_limits<double>::infinity();
    bool nonfinite = false;
    void add(double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y)) nonfinite = true;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
};

// Maps all four corners, as rotation or skew can make any of them the extreme, then pads by 2
// device units.
Box map_box(const Transform& m, double x0, double y0, double x1, double y1) {
    Box out;
    for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}}) {
        out.add(m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]);
    }
    out.x0 -= 2;
    out.y0 -= 2;
    out.x1 += 2;
    out.y1 += 2;
    return out;
}

bool overlaps_canvas(const Box& b, double w, double h) {
    // An undecidable box counts as overlapping, so nothing is culled on bad numbers.
    if (b.nonfinite) return true;
    return b.x1 > 0 && b.x0 < w && b.y1 > 0 && b.y0 < h;
}

}  // namespace

bool may_paint_canvas(std::span<const std::array<float, 2>> points, const Transform& m,
                      double canvas_width, double canvas_height, double margin) {
    if (points.empty()) return false;
    Box bounds;
    for (const auto& p : points) bounds.add(p[0], p[1]);
    if (bounds.nonfinite) return true;
    // Added before the transform, so it scales with `m`, unlike the padding in map_box.
    double widen = margin + 0.5;
    auto device = map_box(m, bounds.x0 - widen, bounds.y0 - widen, bounds.x1 + widen,
                          bounds.y1 + widen);
    return overlaps_canvas(device, canvas_width, canvas_height);
}

std::array<double, 2> column_lengths(const Transform& m) {
    return {std::hypot(m[0], m[1]), std::hypot(m[2], m[3])};
}

bool transform_is_valid(const Transform& m) {
    for (double v : m) {
        if (!std::isfinite(v)) return false;
    }
    auto [sx, sy] = column_lengths(m);
    auto fx = static_cast<float>(sx), fy = static_cast<float>(sy);
    // Half the smallest positive float: a length at or below it becomes zero in single precision.
    const double tiny = std::ldexp(1.0, -150);
    return std::isfinite(fx) && std::isfinite(fy) && sx > tiny && sy > tiny;
}

bool image_may_be_visible(const Transform& m, Size image, double w, double h) {
    auto box = map_box(m, -0.5, -0.5, static_cast<double>(image.width) + 0.5,
                       static_cast<double>(image.height) + 0.5);
    return overlaps_canvas(box, w, h);
}

bool image_is_tiny(const Transform& m, Size image) {
    auto [sx, sy] = column_lengths(m);
    double w = std::ceil(static_cast<double>(image.width) * sx);
    double h = std::ceil(static_cast<double>(image.height) * sy);
    return w * h <= static_cast<double>(kTinyImagePixels);
}

Size resampling_target(const Transform& m, Size source) {
    auto [sx, sy] = column_lengths(m);
    // Either axis below the threshold resizes both; a length of 10 at scale 0.25 becomes 3.
    if (!(sx < kMinificationThreshold) && !(sy < kMinificationThreshold)) return source;
    auto side = [](std::uint64_t len, double scale) -> std::uint64_t {
        float v = std::ceil(static_cast<float>(len) * static_cast<float>(scale));
        if (!(v >= 1.0f)) return 1;
        if (v > static_cast<float>(kMaxTargetSide)) return kMaxTargetSide;
        return static_cast<std::uint64_t>(v);
    };
    return Size{side(source.width, sx), side(source.height, sy)};
}

namespace {

bool pixels_ok(Size s) {
    return s.width >= 1 && s.height >= 1 && mul_ok(s.width, s.height, kMaxImagePixels);
}

bool fits_backend(Size s) {
    return s.width >= 1 && s.height >= 1 && s.width <= kMaxBackendSide &&
           s.height <= kMaxBackendSide && mul_ok(s.width, s.height, kMaxImagePixels);
}

}  // namespace

// Culled images return before validation and so carry no message, even when their transform or
// size is invalid.
ImageVerdict image_verdict(const ImageFacts& f) {
    ImageVerdict v;
    const Transform& m = f.transform;
    if (!image_may_be_visible(m, f.size, f.canvas_width, f.canvas_height)) return v;
    if (f.image_option && image_is_tiny(m, f.size)) return v;
    auto refuse = [&v](std::string_view message) {
        v.messages.push_back(message);
        v.draw = false;
        return v;
    };
    if (!transform_is_valid(m)) return refuse(kInvalidTransform);
    if (!pixels_ok(f.size)) return refuse(kInvalidSource);
    if (f.alpha && !pixels_ok(*f.alpha)) return refuse(kInvalidAlpha);
    // A plane of another size or sampling is staged and drawn as a mask of its own (its size
    // limit is the one just checked); the image is then drawn without it, by the same steps.
    const bool same_alpha =
        f.alpha && *f.alpha == f.size && f.alpha_interpolate == f.interpolate;
    v.masked = f.alpha && !same_alpha;

    Size target = resampling_target(m, f.size);
    // Cannot wrap: pixels_ok has already bounded this product.
    const std::uint64_t pixels = f.size.width * f.size.height;
    if (!resampling_byte_len(f.size, target, f.channels, f.channels * pixels, f.interpolate)
             .allowed) {
        if (!fits_backend(f.size)) return refuse(kCannotFitBackend);
        v.messages.push_back(kRetainOriginal);
        target = f.size;
    }
    Size result = target;
    // With a same-size plane the image is resampled as four-channel data, whose budget is
    // larger; nearest sampling without the flag goes straight to the target and needs none.
    if (same_alpha && f.interpolate && target != f.size &&
        !resampling_byte_len(f.size, target, 4, 4 * pixels, true).allowed) {
        v.messages.push_back(kResampleFallback);
        result = f.size;
    }
    // The fallback to source size can fail here, leaving its message ahead of the refusal.
    if (!fits_backend(result)) return refuse(kResampleFailedBackend);
    v.draw = true;
    return v;
}

}  // namespace quorvant_render::raster::images
