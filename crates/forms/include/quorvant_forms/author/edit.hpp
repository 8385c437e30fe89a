#pragma once
// Changing a field's properties: one change set applied to the field dictionary, its standard
// scripts, its place in the calculation order and its widgets, ending with a redraw; and
// renaming a field in place or into another part of the field tree, with the calculation
// scripts that read it following the new name. Every operation works on the edit's own copy of
// the document; one that fails part way leaves that copy partly written for the caller to drop.

#include "quorvant_core/result.hpp"
#include "quorvant_forms/types.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document

namespace quorvant_forms::author::edit {

template <class T>
using Result = quorvant_core::Result<T, FormError>;
using Doc = quorvant_cos::document::Document;
using Rect = std::array<double, 4>;

// The most bytes a calculation script stream may decode to when a rename rewrites the
// scripts, all streams of one rename together; a larger script is left as it is.
inline constexpr std::size_t kScriptBudget = 67'108'864;

// Applies the change set to the field named `name` (the first of that name) and its widgets.
// The full name of the field afterwards.
Result<std::string> set_props(Doc& doc, std::string_view name, const FieldProps& props);

// The rectangle, normalised, turned a quarter about its centre (width and height exchanged);
// none when a number is not finite or a side of the result is under 4.
std::optional<Rect> swapped_around_center(const Rect& rect);

// Gives `field` (a record read from `doc`, one of `fields`) the name `wanted`: its last part
// in place under the same parent, or, dotted with another parent part, a place elsewhere in
// the tree. Calculation scripts naming the old name follow when no other field had it. The
// field's full name afterwards.
Result<std::string> rename_field(Doc& doc, const Field& field, std::span<const Field> fields,
                                 std::string_view wanted);

// Rewrites the standard calculations of every field of `fields` that read `old_name` to read
// `new_name`. Scripts that cannot be read are left as they are.
Result<void> rename_in_calculations(Doc& doc, std::span<const Field> fields, std::string_view old_name,
                                    std::string_view new_name);

} // namespace quorvant_forms::author::edit
