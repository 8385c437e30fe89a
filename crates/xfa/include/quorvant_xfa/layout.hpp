#pragma once
// Laying an XFA form out into pages: the one entry into the layout engine, and two small
// readings beside it (a date field's shown value, a widget's border).

#include "quorvant_xfa/data.hpp"
#include "quorvant_xfa/layout/items.hpp"
#include "quorvant_xfa/model.hpp"
#include "quorvant_xfa/types.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvant_xfa::layout {

// The template with its data (none when the document has no datasets) laid out into pages.
// Fails with the engine's limits ("the form lays out to more than 500 pages", "the form has too
// many objects to lay out", "the form is nested too deeply to lay out", "the form's pictures are
// too large together to lay out"); nothing partial is returned. The document is not touched.
Result<items::Form> layout(const model::Template& form, const data::DataNode* data);

namespace common {
// Every named field's template value below the nodes, keyed by the field's name; the later of
// two same-named fields wins. Exclusion groups' fields and draws add nothing.
void collect_values(std::span<const model::Node> nodes, std::map<std::string, std::string>& map,
                    std::uint64_t depth);
// An ISO date as a date picture shows it; none for anything but the plain numeric date
// pictures, a value that is not YYYY-MM-DD, or a text that would not change.
std::optional<std::string> formatted_value(std::string_view picture, std::string_view value);
} // namespace common

namespace field {
// The border and background of a widget; `check` asks for the check-box default look when the
// field has no such border.
items::WidgetLook widget_border(const model::Border* border, bool check);
} // namespace field

} // namespace quorvant_xfa::layout
