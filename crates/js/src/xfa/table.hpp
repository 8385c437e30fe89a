#pragma once
// The node-table lookups and instance copying that the host's instance operations build on.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_js/xfa/host.hpp"

namespace quorvant_js::xfa::nodes {

// The live children of `node` named exactly `name`, in child order; empty when `node` is outside
// the table.
std::vector<std::size_t> instances(const std::vector<host::HNode>& nodes, std::size_t node,
                                   std::string_view name);

}  // namespace quorvant_js::xfa::nodes

namespace quorvant_js::xfa::instances {

// Appends a copy of the instance `source` (without values) under `new_parent`; its index, or
// none when the table refuses it.
std::optional<std::size_t> clone_subtree(std::vector<host::HNode>& nodes, std::size_t source,
                                         std::size_t new_parent, std::size_t depth);
// Recomputes the SOM expressions at and below `entry`.
void renumber(std::vector<host::HNode>& nodes, std::size_t entry, std::size_t depth);
// One SOM step under a parent's SOM.
std::string child_som(std::string_view parent_som, std::string_view name, std::size_t index);

}  // namespace quorvant_js::xfa::instances
