/*
 * Maps the three scroll speeds to points per wheel line and to their stored names, and parses
 * those names back.
 */
#include "quorvant_ui/canvas/scroll_speed.hpp"

#include "quorvant_toolkit/context.hpp"

namespace quorvant_ui::canvas::scroll_speed {

float line_points(ScrollSpeed speed) {
    switch (speed) {
    case ScrollSpeed::Slow:
        return 20;
    case ScrollSpeed::Normal:
        return 40;
    case ScrollSpeed::Fast:
        return 80;
    }
    std::unreachable();
}

std::string_view stored_name(ScrollSpeed speed) {
    switch (speed) {
    case ScrollSpeed::Slow:
        return "slow";
    case ScrollSpeed::Normal:
        return "normal";
    case ScrollSpeed::Fast:
        return "fast";
    }
    std::unreachable();
}

quorvant_core::Result<ScrollSpeed, std::string> parse(std::string_view name) {
    // Compares with stored_name, so the two directions can't drift apart; the match is exact and
    // case matters.
    for (auto s : {ScrollSpeed::Slow, ScrollSpeed::Normal, ScrollSpeed::Fast})
        if (name == stored_name(s)) return s;
    return std::unexpected("unknown variant `" + std::string(name) +
                           "`, expected one of `slow`, `normal`, `fast`");
}

// scroll_frame multiplies line deltas by this value, so Fast turns 3 lines into 240 points before
// acceleration.
void set_line_speed(ScrollSpeed speed, quorvant_toolkit::Context& ctx) {
    const float points = line_points(speed);
    if (ctx.input().line_scroll_points != points) ctx.input().line_scroll_points = points;
}

}  // namespace quorvant_ui::canvas::scroll_speed
