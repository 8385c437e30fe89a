#pragma once
// Reading the datasets into a data tree, and turning SOM names into data paths, alone or
// through the template.

#include "quorvant_platform/xml.hpp"
#include "quorvant_xfa/data.hpp"
#include "quorvant_xfa/model.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvant_xfa::data::path {

// Deeper nodes keep their text but no children; the text's own limits.
inline constexpr std::uint64_t kMaxTreeDepth = 64;
inline constexpr std::uint64_t kMaxDatasetsNodes = 1'000'000;
inline constexpr std::uint64_t kMaxSomIndex = 100'000;
inline constexpr std::uint64_t kMaxSearchDepth = 64;

// The tree of the first datasets element's first data child, in any namespace; the text is the
// datasets packet alone or a whole XDP document. None when it is too deep or too large, holds a
// document type declaration, does not read, or has no such elements.
std::optional<DataNode> parse_datasets(std::string_view text);
DataNode to_node(const quorvant_platform::xml::Tree& tree, quorvant_platform::xml::Index element,
                 std::uint64_t depth);

// The steps of a SOM name as written: unnamed containers ("#…") and shortcuts ("$…") dropped,
// indexes read leniently (unreadable 0, at most kMaxSomIndex).
DataPath som_to_path(std::string_view som);
// The same steps matched against the template by name: areas drop their step, unnamed
// subforms and areas are searched through.
DataPath data_path(const model::Template& form, std::string_view som);
// The template field a SOM name names; fields inside exclusion groups are not found.
const model::Field* template_field(const model::Template& form, std::string_view som);
const model::Node* named_at(std::span<const model::Node> nodes, std::string_view name,
                            std::uint64_t index, std::uint64_t depth);
const model::Node* named(std::span<const model::Node> nodes, std::string_view name,
                         std::uint64_t depth);

} // namespace quorvant_xfa::data::path
