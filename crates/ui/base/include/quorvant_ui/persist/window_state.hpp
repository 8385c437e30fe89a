#pragma once
// A window that comes back from the window system too small to use (a size stored while it was
// being collapsed, or a broken geometry entry) is given a usable size once, at start-up.

#include "quorvant_toolkit/geometry.hpp"

#include <optional>

namespace quorvant_toolkit {
struct WindowFacts;
}  // namespace quorvant_toolkit

namespace quorvant_ui::persist::window_state {

// Both sides at most this many points: the window can't be used.
inline constexpr float kUnusable = 64.5f;

struct WindowState {
    // The check has run: the window was seen un-minimized with a known size.
    bool checked = false;

    // Once a frame until checked. The inner size to ask for when the window came back
    // unusable: 90 % of the monitor, at most 1440 × 920 points (1440 × 920 when the monitor's
    // size is unknown); none otherwise, and none while the window is minimized or its size is
    // not known yet.
    std::optional<quorvant_toolkit::Vec2> repair(const quorvant_toolkit::WindowFacts& facts,
                                                 std::optional<quorvant_toolkit::Vec2> monitor);
};

}  // namespace quorvant_ui::persist::window_state
