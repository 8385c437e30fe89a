// Finding the ink in a grey picture of paper: the paper's brightness is estimated by a closing
// wider than any stroke, the ink is what is darker than the paper relative to it, and dark
// background edges (a table, a shadow line) are told apart from ink by how sharply the paper
// estimate itself falls there.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "quorvant_engine/signature_scan.hpp"

namespace quorvant_engine::signature_scan {

namespace {

// Where the paper estimate drops below this share of its local maximum, the edge is the
// background's, not ink.
constexpr float kEdgeGuard = 0.45f;
constexpr double kSmallestStroke = 0.00002;
constexpr std::uint32_t kMinStrongPixels = 6;
// The largest mask that a mismatched call still answers with zeros.
constexpr std::size_t kMaxEmptyMask = std::size_t{1} << 26;

std::uint32_t round_to_u32(double v) {
    if (!(v > 0)) return 0;
    return static_cast<std::uint32_t>(std::min(std::round(v), 4294967295.0));
}

std::uint8_t clamped_byte(float v, float lo) { return static_cast<std::uint8_t>(std::clamp(std::round(v), lo, 255.0f)); }

}  // namespace

Thresholds thresholds(std::uint8_t sensitivity) {
    const float s = static_cast<float>(std::min<std::uint8_t>(sensitivity, 100));
    const float high = 100.0f - 88.0f * s / 100.0f;
    return {high, high / 2.0f};
}

InkWindows ink_windows(std::uint32_t width, std::uint32_t height, std::optional<float> stroke) {
    const std::uint32_t longer = std::max(width, height);
    std::uint32_t s = (stroke && std::isfinite(*stroke)) ? round_to_u32(*stroke) : round_to_u32(longer * 0.012);
    // A window wider than the picture changes nothing more, so a wild estimate costs nothing.
    s = std::clamp<std::uint32_t>(s, 4, std::max<std::uint32_t>(longer, 4));
    InkWindows w;
    w.stroke = s;
    w.denoise = std::max<std::uint32_t>(s / 6, 1);
    w.paper = s;
    w.paper_blur = s / 4;
    w.contrast = longer / 1000;
    w.guard = w.contrast + 2;
    return w;
}

std::uint8_t ink_alpha(float c, Thresholds t) {
    const float t01 = std::clamp((c - t.low) / std::max(t.high - t.low, 1.1920929e-7f), 0.0f, 1.0f);
    return static_cast<std::uint8_t>(std::clamp(std::round(255.0f * t01 * t01 * (3.0f - 2.0f * t01)), 0.0f, 255.0f));
}

Ink extract_ink(std::span<const std::uint8_t> grey, std::uint32_t width, std::uint32_t height,
                std::optional<float> stroke, std::uint8_t sensitivity) {
    Ink ink;
    const std::size_t n = std::size_t{width} * height;
    if (n == 0 || grey.size() != n) {
        if (n <= kMaxEmptyMask) ink.alpha.assign(n, 0);
        return ink;
    }
    const InkWindows win = ink_windows(width, height, stroke);

    // Denoise without losing ink: a pixel only ever gets darker than its blur, never lighter.
    std::vector<float> f(grey.begin(), grey.end());
    box_blur(f, width, height, win.denoise);
    std::vector<std::uint8_t> d(n);
    for (std::size_t i = 0; i < n; ++i) d[i] = clamped_byte(std::min(f[i], static_cast<float>(grey[i])), 0.0f);

    // The paper: a closing wide enough to erase the strokes, smoothed.
    const auto closed = square_filter(square_filter(d, width, height, win.paper, Extremum::Maximum), width,
                                      height, win.paper, Extremum::Minimum);
    f.assign(closed.begin(), closed.end());
    box_blur(f, width, height, win.paper_blur);
    std::vector<std::uint8_t> paper(n);
    for (std::size_t i = 0; i < n; ++i) paper[i] = clamped_byte(std::max(f[i], static_cast<float>(grey[i])), 1.0f);

    std::vector<float> c(n, 0.0f);
    for (std::size_t i = 0; i < n; ++i)
        if (grey[i] < paper[i]) c[i] = static_cast<float>(paper[i] - grey[i]) * 255.0f / paper[i];
    box_blur(c, width, height, win.contrast);

    const auto high = square_filter(paper, width, height, win.guard, Extremum::Maximum);
    const auto low = square_filter(paper, width, height, win.guard, Extremum::Minimum);
    for (std::size_t i = 0; i < n; ++i)
        if (static_cast<float>(high[i]) * kEdgeGuard > static_cast<float>(low[i])) c[i] = 0;

    const Thresholds t = thresholds(sensitivity);
    std::vector<std::uint8_t> candidates(n);
    for (std::size_t i = 0; i < n; ++i) candidates[i] = c[i] >= t.low ? 1 : 0;
    const Labels labels = label_components(candidates, width, height);
    std::vector<std::uint32_t> strong(std::size_t{labels.count} + 1, 0);
    for (std::size_t i = 0; i < n; ++i)
        if (labels.labels[i] != 0 && c[i] >= t.high) ++strong[labels.labels[i]];
    const std::uint32_t smallest = std::max(round_to_u32(static_cast<double>(n) * kSmallestStroke), kMinStrongPixels);

    ink.alpha.assign(n, 0);
    std::size_t x0 = width, y0 = height, x1 = 0, y1 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t label = labels.labels[i];
        if (label == 0 || strong[label] < smallest) continue;
        const std::uint8_t a = ink_alpha(c[i], t);
        ink.alpha[i] = a;
        if (a >= 128) {
            const std::size_t x = i % width, y = i / width;
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
            ink.found = true;
        }
    }
    if (ink.found)
        ink.box = {static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y0),
                   static_cast<std::uint32_t>(x1 - x0 + 1), static_cast<std::uint32_t>(y1 - y0 + 1)};
    return ink;
}

}  // namespace quorvant_engine::signature_scan
