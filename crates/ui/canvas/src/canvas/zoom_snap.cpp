// The area snapshot's arithmetic and its start after the frame.

#include "quorvant_ui/canvas/zoom_snap.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "area_texts.hpp"
#include "quorvant_ui/canvas/document_area.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

namespace quorvant_ui::canvas::zoom_snap {

namespace {

// Negative and NaN become 0, values past the range the largest one.
std::uint32_t saturate(double v) {
    // Written as a negation so that NaN, which fails every comparison, also ends here.
    if (!(v > 0)) return 0;
    // Has to come before the cast, as converting an out-of-range double to an integer is
    // undefined.
    if (v >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

}  // namespace

float scale(std::optional<float> pixels_per_point, float zoom) {
    const float s = pixels_per_point.value_or(2.0f) * zoom;
    if (!(s >= 0.5f)) return 0.5f;  // NaN too
    return std::min(s, 8.0f);
}

PixelRect pixel_rect(std::array<float, 4> rect, float s) {
    const double k = s;
    const double left = rect[0], top = rect[1], right = rect[2], bottom = rect[3];
    PixelRect p;
    p.x = saturate(std::max(0.0, std::floor(left * k)));
    p.y = saturate(std::max(0.0, std::floor(top * k)));
    // The size is rounded up from the unrounded extent: 10.25 to 50.5 at scale 1.5 is 60.375,
    // hence 61 pixels from x 15. An empty or reversed rectangle still gets one pixel.
    p.width = std::max<std::uint32_t>(1, saturate(std::ceil((right - left) * k)));
    p.height = std::max<std::uint32_t>(1, saturate(std::ceil((bottom - top) * k)));
    return p;
}

bool fits(const PixelRect& r) {
    // Widened before multiplying, since the product of two 32-bit sizes can exceed 32 bits.
    return static_cast<std::uint64_t>(r.width) * r.height <= kMaxPixels;
}

bool starts(const quorvant_toolkit::Rect& r) { return r.width() >= 2 && r.height() >= 2; }

void take(AreaHost& host, std::size_t tab, quorvant_engine::doc_state::DocId doc, std::uint64_t page,
          const quorvant_toolkit::Rect& r) {
    // Too small a rectangle or a refused copy ends silently, before a snapshot is made; later
    // outcomes are notified.
    if (!starts(r) || !host.may_copy(doc)) return;
    auto shot = host.snapshot(tab, page, r);
    if (shot)
        host.notify(fmt::format(fmt::runtime(i18n::words(texts::kSnapshotCopied)),
                                fmt::arg("w", shot->first), fmt::arg("h", shot->second)));
    else
        host.notify(fmt::format(fmt::runtime(i18n::words(texts::kSnapshotFailed)),
                                fmt::arg("e", shot.error())));
}

}  // namespace quorvant_ui::canvas::zoom_snap
