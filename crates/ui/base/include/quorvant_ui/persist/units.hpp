#pragma once
// The unit in which lengths are shown to the user (page sizes, measurements), and the system's
// unit that the "units" preference starts from.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace quorvant_ui::persist::units {

// In this order: the values are the preference's and the page column's unit index.
enum class Unit : std::uint8_t { Inches, Millimetres, Centimetres, Points };

// The unit of a locale tag's region: "en_US" inches, "de_DE" millimetres, "en" none. The tag is
// cut at its first "@" or "."; the region is the last subtag of exactly two ASCII letters after the
// first "_" or "-"; US, LR and MM (any case) use inches, every other region millimetres.
std::optional<Unit> unit_for_tag(std::string_view tag);

// The system's unit from the environment (LC_ALL, LC_MEASUREMENT, then LANG): worked out on the
// first call and kept for the run; inches when nothing names a region.
Unit system_unit();

// The same rule over any environment (for tests); `env` returns a variable's value or none.
Unit unit_from_env(const std::function<std::optional<std::string_view>(const char*)>& env);

}  // namespace quorvant_ui::persist::units
