// The animation switch.

#include "quorvant_ui/platform/motion.hpp"

#include "quorvant_toolkit/context.hpp"

#include <cmath>

namespace quorvant_ui::platform::motion {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::optional<AnimationEffects> parse_animation_effects(std::string_view text) {
    for (AnimationEffects v : {AnimationEffects::System, AnimationEffects::On, AnimationEffects::Off}) {
        if (equal_ignoring_ascii_case(text, animation_effects_name(v))) return v;
    }
    return std::nullopt;
}

std::string_view animation_effects_name(AnimationEffects value) {
    switch (value) {
        case AnimationEffects::System: return "system";
        case AnimationEffects::On: return "on";
        case AnimationEffects::Off: return "off";
    }
    return "system";
}

void Motion::sync_style(quorvant_toolkit::Context& ctx, bool wanted) {
    if (!captured && wanted) return;
    if (!captured) {
        captured = true;
        animation_time = ctx.style().animation_time;
    }
    // The toolkit's scroll areas jump to their targets already; the animation time is its only
    // motion setting. The document view's fling asks `moves`.
    const float target = wanted ? animation_time : 0.0f;
    if (ctx.style().animation_time != target) ctx.style_mut().animation_time = target;
}

bool Motion::step(quorvant_toolkit::Context& ctx, AnimationEffects preference) {
    const double now = ctx.input().time;
    if (now - last_check >= kCheckSeconds && reduce_motion_reader) {
        last_check = now;
        if (auto answer = reduce_motion_reader()) system_reduces = *answer;
    }
    switch (preference) {
        case AnimationEffects::On: moves = true; break;
        case AnimationEffects::Off: moves = false; break;
        case AnimationEffects::System: moves = !system_reduces.value_or(false); break;
    }
    sync_style(ctx, moves);
    return moves;
}

float zoom_delta(const quorvant_toolkit::Context& ctx) {
    // The toolkit folds pinches and modifier-and-wheel zooming into one factor per frame; it
    // neither smooths wheel scrolling nor tracks other multi-touch gestures, so nothing needs
    // replacing when motion is reduced.
    const float f = ctx.input().zoom_delta;
    return std::isnormal(f) && f > 0 ? f : 1.0f;
}

}  // namespace quorvant_ui::platform::motion
