#pragma once
// The area snapshot's arithmetic and its start after the frame: the scale a page area is
// rendered at, its pixel rectangle and size limit, and the rules that decide whether a
// finished snapshot marquee is taken.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "quorvant_engine/doc_state.hpp"

#include "quorvant_toolkit/geometry.hpp"

namespace quorvant_ui::canvas {
class AreaHost;
}  // namespace quorvant_ui::canvas

namespace quorvant_ui::canvas::zoom_snap {

// The largest picture taken, in pixels (256,000,000 bytes of RGBA).
inline constexpr std::uint64_t kMaxPixels = 64'000'000;
inline constexpr std::string_view kTooLarge = "the area is too large at this zoom";

// Device pixels per page-view unit: pixels per point (2 when the window has no context yet)
// × zoom, clamped to 0.5 … 8.
float scale(std::optional<float> pixels_per_point, float zoom);

// The pixel rectangle of a page-view rectangle (left, top, right, bottom) at scale `s`: the near
// edges floored, the size rounded up and at least 1; each value saturates to 0 … u32 max.
struct PixelRect {
    std::uint32_t x = 0, y = 0, width = 1, height = 1;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};
PixelRect pixel_rect(std::array<float, 4> rect, float s);
// Whether the picture stays within kMaxPixels.
bool fits(const PixelRect& r);

// Whether a finished marquee starts a snapshot: both sides at least 2 page-view units.
bool starts(const quorvant_toolkit::Rect& view_rect);

// The document area's step after the frame for a finished snapshot marquee (already taken out
// of the view): the size rule, the copy permission (whose refusal explains itself), the
// snapshot and its toast.
void take(AreaHost& host, std::size_t tab, quorvant_engine::doc_state::DocId doc, std::uint64_t page,
          const quorvant_toolkit::Rect& view_rect);

}  // namespace quorvant_ui::canvas::zoom_snap
