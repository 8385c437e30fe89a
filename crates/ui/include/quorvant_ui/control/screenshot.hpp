#pragma once
// The window geometry a capture is prepared for, also reported as the window's state.

#include <cstdint>

namespace quorvant_toolkit {
class Context;
}

namespace quorvant_ui::control::screenshot {

struct Geometry {
    float width = 0;   // the content's size in points
    float height = 0;
    std::uint64_t epoch = 0;  // the capture epoch it was read for
    float pixels_per_point = 1;

    // The window being drawn: its inner size, and the native pixels per point times the
    // toolkit's zoom.
    static Geometry current(const quorvant_toolkit::Context& ctx, std::uint64_t capture_epoch);
    bool operator==(const Geometry&) const = default;
};

}  // namespace quorvant_ui::control::screenshot
