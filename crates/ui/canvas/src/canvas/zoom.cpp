// Zoom operations: a zoom with a fixed point on screen, the zoom ladder, marquee zoom, typed
// percentages and zooming to the ink of the current page.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "quorvant_ui/canvas/doc_view.hpp"
#include "rect_util.hpp"

namespace quorvant_ui::canvas {

using detail::distance2;

namespace {

// Must stay ascending, since both scans in zoom_step depend on the order. The first and last rungs
// are repeated there as literals.
constexpr float kLadder[] = {0.10f, 0.25f, 0.33f, 0.50f, 0.66f, 0.75f, 1.00f, 1.25f, 1.50f,
                             2.0f,  3.0f,  4.0f,  6.0f,  8.0f,  12.0f, 16.0f, 32.0f};

bool finite_zoom_point(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }


}  // namespace

// Keeps the point under anchor in place by recording it twice: as a fraction of the nearest placed
// page, which does not depend on the zoom, and as an offset from the viewport's corner.
void DocView::zoom_at(float z, Vec2 anchor) {
    if (!std::isfinite(z) || !finite_zoom_point(anchor)) return;
    z = std::clamp(z, kMinZoom, kMaxZoom);
    // An equal zoom still has work to do while a fit mode is on, because the fit must be switched
    // off.
    if (z == zoom && fit == Fit::None) return;
    // Without placed pages there is no rectangle to anchor to, so the current page is made the
    // scroll target instead.
    if (placed.empty()) {
        zoom = z;
        fit = Fit::None;
        scroll_to = ScrollTo{page, 0};
        return;
    }
    const std::pair<PageIndex, Rect>* best = nullptr;
    double best_d = std::numeric_limits<double>::infinity();
    for (const auto& entry : placed) {
        const double d = distance2(entry.second, anchor);
        // The null test accepts the first entry whatever its distance, so best is set after the
        // loop. The strict comparison keeps the earlier page on a tie.
        if (best == nullptr || d < best_d) {
            best = &entry;
            best_d = d;
        }
    }
    const Rect& r = best->second;
    zoom = z;
    fit = Fit::None;
    // The fraction is not clamped: on a page spanning x 100 to 500, anchor 200 gives 0.25 and
    // anchor 60 gives -0.1.
    zoom_anchor = ZoomAnchor{best->first,
                             {(anchor.x - r.min.x) / (r.max.x - r.min.x),
                              (anchor.y - r.min.y) / (r.max.y - r.min.y)},
                             {anchor.x - viewport.min.x, anchor.y - viewport.min.y}};
}

void DocView::set_zoom(float z) { zoom_at(z, viewport_anchor()); }

void DocView::zoom_step(bool in) {
    std::optional<float> next;
    if (in) {
        // The 1% margin makes a zoom just short of a rung count as being on it: from 0.995, c is
        // about 1.005, so the step goes to 1.25 and not to 1.00.
        const float c = zoom * 1.01f;
        if (c >= 32.0f) return;
        for (float v : kLadder) {
            if (v > c) {
                next = v;
                break;
            }
        }
    } else {
        const float c = zoom * 0.99f;
        if (c <= 0.10f) return;
        for (float v : kLadder) {
            // No break here: later matches overwrite earlier ones, which leaves the largest rung
            // below c.
            if (v < c) next = v;
        }
    }
    if (next) zoom_at(*next, viewport_anchor());
}

// The page holding the rectangle's centre becomes the anchor; a centre that lies on no placed page
// changes nothing.
void DocView::zoom_to_rect(Rect r) {
    const Vec2 c = r.center();
    const std::pair<PageIndex, Rect>* hit = nullptr;
    for (const auto& entry : placed) {
        if (entry.second.contains(c)) {
            hit = &entry;
            break;
        }
    }
    if (hit == nullptr) return;
    const Rect& p = hit->second;
    fit = Fit::None;
    zoom_anchor = ZoomAnchor{hit->first,
                             {std::clamp((c.x - p.min.x) / (p.max.x - p.min.x), 0.0f, 1.0f),
                              std::clamp((c.y - p.min.y) / (p.max.y - p.min.y), 0.0f, 1.0f)},
                             viewport.center() - viewport.min};
    // The smaller ratio lets the whole rectangle fit. It multiplies the current zoom, as r is
    // measured at that zoom: a 200 by 400 rectangle in a 1000 by 800 viewport gives min(5, 2), so
    // zoom 1.5 becomes 3.
    const float s = std::min(viewport.width() / std::max(r.width(), 1.0f),
                             viewport.height() / std::max(r.height(), 1.0f));
    zoom = std::clamp(s * zoom, kMinZoom, kMaxZoom);
}

std::optional<float> DocView::parse_zoom_percent(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    while (!text.empty() && text.back() == '%') text.remove_suffix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    // from_chars accepts no leading plus, so it is removed by hand: " +150 % " is trimmed to "150"
    // and yields 1.5.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    float v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // from_chars also reads "inf" and "nan", which are refused here along with zero and negatives.
    // The result is not clamped to the zoom limits.
    if (!std::isfinite(v) || !(v > 0)) return std::nullopt;
    return v / 100.0f;
}

void DocView::fit_ink(std::span<const std::uint8_t> rgba, std::uint32_t w, std::uint32_t h) {
    const std::uint64_t need = static_cast<std::uint64_t>(w) * h * 4;
    // The bounds are half-open: x1 and y1 lie one past the last ink pixel, so x1 - x0 is the width
    // in pixels.
    std::uint32_t x0 = std::numeric_limits<std::uint32_t>::max(), y0 = x0, x1 = 0, y1 = 0;
    bool ink = false;
    if (w != 0 && h != 0 && rgba.size() >= need) {
        for (std::uint32_t y = 0; y < h; ++y) {
            const std::uint8_t* row = rgba.data() + static_cast<std::size_t>(y) * w * 4;
            for (std::uint32_t x = 0; x < w; ++x) {
                const std::uint8_t* px = row + static_cast<std::size_t>(x) * 4;
                if (px[3] > 16 && (px[0] < 240 || px[1] < 240 || px[2] < 240)) {
                    ink = true;
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x + 1);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y + 1);
                }
            }
        }
    }
    // Also reached when the image is empty or the buffer is shorter than w * h * 4 bytes.
    if (!ink) {
        fit = Fit::Width;
        return;
    }
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    Vec2 a{static_cast<float>(x0) / fw, static_cast<float>(y0) / fh};
    Vec2 b{static_cast<float>(x1) / fw, static_cast<float>(y1) / fh};
    a = xform::rotate_unit(rotation, a);
    b = xform::rotate_unit(rotation, b);
    // Rotation can swap which corner is the smaller one. At 90, ink from {0.1, 0.2} to {0.5, 0.6}
    // turns into {0.8, 0.1} and {0.4, 0.5}, so k is {0.4, 0.1} and m is 0.4.
    const Vec2 k{std::min(a.x, b.x), std::min(a.y, b.y)};
    const float m = std::max(std::max(a.x, b.x) - k.x, 0.01f);
    const auto it = std::find_if(placed.begin(), placed.end(),
                                 [&](const auto& e) { return e.first == page; });
    if (it == placed.end()) {
        fit = Fit::Width;
        return;
    }
    const float on_screen = it->second.width();
    // Only the ink's width is fitted, not its height. In a viewport 832 wide, a page 400 wide with
    // m 0.4 has 160 of ink to fill 800, so the zoom grows fivefold.
    zoom = std::clamp(std::max(viewport.width() - 32.0f, 50.0f) / std::max(on_screen * m, 1.0f) *
                          zoom,
                      kMinZoom, kMaxZoom);
    fit = Fit::None;
    zoom_anchor = ZoomAnchor{page,
                             {std::clamp(k.x, 0.0f, 1.0f), std::clamp(k.y, 0.0f, 1.0f)},
                             {16, 28}};
}

}  // namespace quorvant_ui::canvas
