#pragma once
// Name lookups in the script host's node table for FormCalc: SOM paths, same-named instances
// and nearest named descendants. Each lookup adds the number of nodes it looked at to `visited`,
// so that callers can charge long walks to the run's step budget.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "quorvant_js/xfa/host.hpp"

namespace quorvant_js::formcalc::lookup {

using Table = std::vector<xfa::host::HNode>;

bool live(const Table& nodes, std::size_t node);
// The live children of `parent` named exactly `name`, in child order.
std::vector<std::size_t> instances(const Table& nodes, std::size_t parent, std::string_view name,
                                   std::uint64_t& visited);
// The nearest live descendants of `node` named `name`, in form order: a match is not searched
// below.
std::vector<std::size_t> descendants_named(const Table& nodes, std::size_t node,
                                           std::string_view name, std::uint64_t& visited);
// The nodes a SOM expression of at most 64 steps names, the first step searched from `start`
// outwards through its ancestors.
std::vector<std::size_t> resolve_som(const Table& nodes, std::size_t start, std::string_view som,
                                     std::uint64_t& visited);

}  // namespace quorvant_js::formcalc::lookup
