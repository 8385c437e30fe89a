#pragma once
// The readers of the control methods' parameters, and the widget lookups over the snapshot of
// the accessibility tree. Each reader answers a value or the error text the request fails with.

#include "quorvant_toolkit/event.hpp"
#include "quorvant_toolkit/key.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvant_toolkit {
struct AccessNode;
}
namespace quorvant_ui::control {
struct Shared;
}

namespace quorvant_ui::control::requests {

using Batch = std::vector<quorvant_toolkit::Event>;

// A number in single precision; beyond its range, infinite.
float to_single(double v);

// Passes when every key of the params is allowed; null params pass only when none is.
std::expected<void, std::string> only_params(const nlohmann::json& params,
                                             std::string_view method,
                                             std::initializer_list<std::string_view> allowed);
// The "button" parameter; primary unless a string names another.
std::expected<quorvant_toolkit::PointerButton, std::string> pointer_button(
    const nlohmann::json& params, std::string_view method);
// The "modifiers" parameter (null when absent); none unless an array names some.
std::expected<quorvant_toolkit::Modifiers, std::string> modifiers(std::string_view method,
                                                                  const nlohmann::json* value);
// [x0, y0, x1, y1] in points, non-number elements skipped.
std::expected<std::array<float, 4>, std::string> rect_param(const nlohmann::json& value);
// The press and the release of a key stroke, with the modifiers held around them.
std::array<Batch, 2> key_batches(quorvant_toolkit::Key key, quorvant_toolkit::Modifiers mods);

// A string member of an object, else "{method}: missing string parameter {name}".
std::expected<std::string, std::string> string_param(const nlohmann::json& params,
                                                     std::string_view method,
                                                     std::string_view name);
// A widget id: an integer of 0 or more, or its decimal text with an optional "+".
std::optional<std::uint64_t> widget_id(const nlohmann::json& value);
// Full Unicode lower case (invalid UTF-8 is compared as it is).
std::string lower(std::string_view text);

// Visits the widgets a user can reach, in the tree's order from the root down (the root
// itself left out): what `inspect` lists and the only nodes a label finds, so that a node
// left out of the tree this pass is never clicked or counted by its label. `depth` is 1 for
// the root's children.
void for_each_shown(const Shared& shared,
                    const std::function<void(std::uint64_t id, std::size_t depth,
                                             const quorvant_toolkit::AccessNode& node)>& visit);

// The enabled widgets offering the click action whose label has the same full lower case.
std::vector<std::uint64_t> clickable_by_label(const Shared& shared, std::string_view label);
// The enabled widgets offering the focus action whose label is equal, ASCII letters compared
// without case.
std::vector<std::uint64_t> focusable_by_label(const Shared& shared, std::string_view label);

}  // namespace quorvant_ui::control::requests
