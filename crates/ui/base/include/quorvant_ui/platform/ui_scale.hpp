#pragma once
// The interface scale: the preference "ui_scale" (automatic, or a fixed factor from 0.5 to 3)
// and its application as the toolkit's zoom factor.

#include "quorvant_core/result.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quorvant_toolkit {
class Context;
}

namespace quorvant_ui::platform::ui_scale {

inline constexpr float kMinFactor = 0.5f, kMaxFactor = 3.0f;

// None: automatic (the display's own scale); else the fixed factor.
using UiScale = std::optional<float>;

// "auto" in any ASCII case (trimmed), or a percentage from 50 to 300 with any number of
// trailing "%"; the refusal's text otherwise.
quorvant_core::Result<UiScale, std::string> parse(std::string_view text);

// The factor a frame applies: a fixed scale divided by the display's native pixels per point
// (unknown, not positive or not finite counts as 1), so a fixed 200 % is two pixels per point on
// any display; automatic: `auto_scale` when it is finite and within range, else 1.
float frame_factor(UiScale scale, float auto_scale, float native_pixels_per_point);

// What sync last applied.
struct State {
    bool ran = false;
    float factor = 1;
};

// Makes `factor` the toolkit's zoom factor and asks for a repaint when it changed; nothing when
// it equals the factor last applied.
void sync(quorvant_toolkit::Context& ctx, State& state, float factor);

}  // namespace quorvant_ui::platform::ui_scale
