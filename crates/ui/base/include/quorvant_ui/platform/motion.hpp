#pragma once
// The animation switch: the preference, the system's reduce-motion setting read now and then,
// and the toolkit's animation settings turned off and back on exactly as they were.

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>

namespace quorvant_toolkit {
class Context;
}

namespace quorvant_ui::platform::motion {

// The stored preference "animation_effects".
enum class AnimationEffects : std::uint8_t { System, On, Off };

// "system", "on" and "off" in any ASCII case; none for anything else.
std::optional<AnimationEffects> parse_animation_effects(std::string_view text);
std::string_view animation_effects_name(AnimationEffects value);

// Seconds between two readings of the system's reduce-motion setting.
inline constexpr double kCheckSeconds = 2.0;

struct Motion {
    // Reads the system's reduce-motion setting without blocking: yes, no, or not known (yet).
    std::function<std::optional<bool>()> reduce_motion_reader;
    double last_check = -std::numeric_limits<double>::infinity();  // input time
    std::optional<bool> system_reduces;
    // Whether the interface moved in the last decision.
    bool moves = true;
    // The toolkit's own animation time, captured the first time animations were turned off.
    bool captured = false;
    float animation_time = 0;

    // Sets the toolkit's animation time to the captured value (wanted) or to 0, writing the
    // style only when it differs. Nothing happens while nothing was captured and animations
    // are wanted.
    void sync_style(quorvant_toolkit::Context& ctx, bool wanted);
    // The frame's decision: reads the system setting when kCheckSeconds of input time have
    // passed since the last reading (at once the first time), decides whether the interface
    // moves for `preference`, and syncs the style. Returns the decision.
    bool step(quorvant_toolkit::Context& ctx, AnimationEffects preference);
};

// This frame's zoom factor from pinch or modifier-and-wheel input; 1 when there is none.
float zoom_delta(const quorvant_toolkit::Context& ctx);

}  // namespace quorvant_ui::platform::motion
