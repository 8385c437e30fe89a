#pragma once
// The wheel line-speed preference.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quorvant_core/result.hpp"

namespace quorvant_toolkit {
class Context;
}

namespace quorvant_ui::canvas::scroll_speed {

enum class ScrollSpeed : std::uint8_t { Slow, Normal, Fast };

// Points scrolled per wheel line: 20, 40 or 80.
float line_points(ScrollSpeed speed);
// The stored name: "slow", "normal" or "fast".
std::string_view stored_name(ScrollSpeed speed);
// Reads a stored name; any other name is an error that lists the three accepted ones.
quorvant_core::Result<ScrollSpeed, std::string> parse(std::string_view name);
// Writes the line speed into the toolkit when it differs from the current one.
void set_line_speed(ScrollSpeed speed, quorvant_toolkit::Context& ctx);

}  // namespace quorvant_ui::canvas::scroll_speed
