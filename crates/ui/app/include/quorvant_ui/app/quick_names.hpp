#pragma once
// The names of the pointer's tools on pages, one table read both ways: the name a tool is
// reported under, and the tool a name selects. The command line, the control channel's
// settings and its state report all go through here, so the names cannot drift apart.

#include "quorvant_core/result.hpp"
#include "quorvant_ui/state/workspace.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvant_ui::app {

class QuorvantApp;

// The tool's name: "select", "hand", "measure-distance", "stamp-signhere", "custom-stamp-0",
// "fill-check", "field-text", "ink", "certify", …; none when its payload names no tool of its
// kind.
std::optional<std::string> quick_tool_name(const state::ActiveTool& tool);
// The name of the tool the application's pointer uses now.
std::optional<std::string> quick_tool_name(const QuorvantApp& app);

// The tool a name selects, tried in this order: the fixed names, "measure-…", "custom-stamp-N"
// (below `custom_stamps`), "stamp-…" (any ASCII letter case), "field-…", "fill-…", then the
// bare comment tool. The refusals are "unknown tool {}", "unknown stamp {}", "bad stamp {}"
// with the whole value, and "there are {} custom stamps" with the count.
quorvant_core::Result<state::ActiveTool, std::string> parse_quick_tool(std::string_view name,
                                                                         std::size_t custom_stamps);

}  // namespace quorvant_ui::app
