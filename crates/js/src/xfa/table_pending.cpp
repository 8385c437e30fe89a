// Placeholders until the node objects and instance managers land: no node has instances yet, so
// the host's instance operations add nothing and remove nothing.

#include "xfa/table.hpp"

namespace quorvant_js::xfa::nodes {

std::vector<std::size_t> instances(const std::vector<host::HNode>&, std::size_t,
                                   std::string_view) {
    return {};
}

}  // namespace quorvant_js::xfa::nodes

namespace quorvant_js::xfa::instances {

std::optional<std::size_t> clone_subtree(std::vector<host::HNode>&, std::size_t, std::size_t,
                                         std::size_t) {
    return std::nullopt;
}

void renumber(std::vector<host::HNode>&, std::size_t, std::size_t) {}

std::string child_som(std::string_view, std::string_view, std::size_t) { return {}; }

}  // namespace quorvant_js::xfa::instances
