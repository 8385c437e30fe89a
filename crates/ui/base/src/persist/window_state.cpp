/*
 * Decides, at most once for each WindowState, whether a window that is too small gets a new size.
 */
#include "quorvant_ui/persist/window_state.hpp"

#include "quorvant_toolkit/window.hpp"

#include <algorithm>

namespace quorvant_ui::persist::window_state {

std::optional<quorvant_toolkit::Vec2> WindowState::repair(
    const quorvant_toolkit::WindowFacts& facts, std::optional<quorvant_toolkit::Vec2> monitor) {
    if (checked) return std::nullopt;
    const auto& r = facts.inner_rect;
    // Leaves checked unset, so a minimized or empty window is judged again on a later call.
    if (facts.mode == quorvant_toolkit::WindowMode::Minimized || r.width() <= 0 || r.height() <= 0)
        return std::nullopt;
    checked = true;
    if (r.width() > kUnusable || r.height() > kUnusable) return std::nullopt;
    if (!monitor || monitor->x <= 0 || monitor->y <= 0) return quorvant_toolkit::Vec2{1440, 920};
    // A 1920x1080 monitor gives 1728x972, capped to 1440x920; 1366x768 gives about 1229x691.
    return quorvant_toolkit::Vec2{std::min(monitor->x * 0.9f, 1440.0f),
                                  std::min(monitor->y * 0.9f, 920.0f)};
}

}  // namespace quorvant_ui::persist::window_state
