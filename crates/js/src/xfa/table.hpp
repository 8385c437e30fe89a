#pragma once
// The node-table lookups and instance copying that the host's instance operations build on.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_js/xfa/host.hpp"
#include "quorvant_js/xfa/nodes.hpp"

namespace quorvant_js::xfa::instances {

inline constexpr std::size_t kMaxCopyDepth = 64;

// Appends a copy of the instance `source` (without values, and with only the first instance of
// each repeating part inside it) under `new_parent`; its index, or none when the table refuses
// it. Callers pass depth 0.
std::optional<std::size_t> clone_subtree(std::vector<host::HNode>& nodes, std::size_t source,
                                         std::size_t new_parent, std::size_t depth);
// Recomputes the SOM expressions at and below `entry`; callers pass depth 0.
void renumber(std::vector<host::HNode>& nodes, std::size_t entry, std::size_t depth);
// One SOM step under a parent's SOM; a name that is empty or begins with "#" adds no step.
std::string child_som(std::string_view parent_som, std::string_view name, std::size_t index);

}  // namespace quorvant_js::xfa::instances
