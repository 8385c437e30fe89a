#pragma once
// Name lookups over a script host's node table and the one SOM resolver that JavaScript and
// FormCalc share. Every lookup skips removed nodes and their subtrees, and every one adds the
// nodes it looked at to `visited` (when given), so that a caller can charge a script for the
// work a lookup over a huge form does.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "quorvant_js/xfa/host.hpp"

namespace quorvant_js::xfa::nodes {

inline constexpr std::size_t kMaxSteps = 64;
inline constexpr std::size_t kMaxAncestors = 64;
inline constexpr std::size_t kMaxSearchDepth = 64;

// Inside the table and not removed.
bool live(const std::vector<host::HNode>& nodes, std::size_t node);

// The first live child of `node` named exactly `name`.
std::optional<std::size_t> child_named(const std::vector<host::HNode>& nodes, std::size_t node,
                                       std::string_view name, std::uint64_t* visited = nullptr);
// The live children of `node` named exactly `name`, in child order; empty when `node` is outside
// the table.
std::vector<std::size_t> instances(const std::vector<host::HNode>& nodes, std::size_t node,
                                   std::string_view name, std::uint64_t* visited = nullptr);
// The outermost live descendants named `name` on every branch, at most 65 levels down; callers
// pass depth 0.
std::vector<std::size_t> descendants_named(const std::vector<host::HNode>& nodes,
                                           std::size_t node, std::string_view name,
                                           std::size_t depth, std::uint64_t* visited = nullptr);
// The nodes a SOM expression denotes from `start`, in order of discovery, without duplicates;
// empty when nothing matches. No text is an error: what does not parse matches nothing.
std::vector<std::size_t> resolve_som(const std::vector<host::HNode>& nodes, std::size_t start,
                                     std::string_view text, std::uint64_t* visited = nullptr);

}  // namespace quorvant_js::xfa::nodes
