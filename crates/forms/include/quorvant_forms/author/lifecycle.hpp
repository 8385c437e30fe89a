#pragma once
// Fields coming and going: adding a field of one of nine kinds with one widget on a page,
// copying a field onto further pages as more widgets of the same field, and removing a field
// with its widgets from the pages, the field tree and the calculation order. Every operation works on the edit's own document; one that fails part way
// leaves that document partly written for the caller to drop.

#include "quorvant_core/result.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_forms/types.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document

namespace quorvant_forms::author {

// The plain-message error of an authoring refusal.
FormError invalid(std::string_view message);
// [r g b] as three reals.
quorvant_cos::Object rgb(double r, double g, double b);

} // namespace quorvant_forms::author

namespace quorvant_forms::author::lifecycle {

template <class T>
using Result = quorvant_core::Result<T, FormError>;
using Doc = quorvant_cos::document::Document;

// The widget entries every new field starts with: /Type /Annot, /Subtype /Widget, /Rect as four
// reals, /P, /F 4 (print), /MK with a 0.55 grey border and a white fill, /BS solid 1 wide.
quorvant_cos::Dict widget_dict(quorvant_cos::ObjRef page, const std::array<double, 4>& rect);

// Adds a field of the kind with one widget on the page (0-based) at the rectangle (corners in
// any order, at least 4 by 4), named `name` (trimmed) or else a free name of the kind. A radio
// either starts a new group or joins the existing radio group its `group` names. Returns the
// full name of the field the widget belongs to.
Result<std::string> add_field(Doc& doc, std::uint64_t page, const std::array<double, 4>& rect,
                              const NewField& kind, const std::optional<std::string>& name);

// Copies the field's first widget onto each listed page (0-based) that holds none of its
// widgets yet, at the same place, as further widgets of the same field; a field that is its own
// widget is split first. Every index is tested before anything is written. The number of
// widgets added; 0 writes nothing.
Result<std::uint64_t> duplicate_field(Doc& doc, std::string_view name, std::span<const std::uint64_t> pages);

// Removes the field named `name` (the first of that name).
Result<void> delete_field(Doc& doc, std::string_view name);

// Removes the field whose own dictionary is the object `field` (number and generation).
Result<void> delete_field_object(Doc& doc, quorvant_cos::ObjRef field);

// Removes the field: its widgets from every page's /Annots (pages that lose nothing are not
// rewritten), the field from its parent's /Kids or the form's /Fields, and the field and its
// widgets from the calculation order. The objects themselves stay in the store, unreferenced.
Result<void> delete_found_field(Doc& doc, Field field);

// Drops the entries of the form's /CO for which `goes` is true; /CO is written only when it
// shrank (in its own object when it is an indirect array).
Result<void> drop_from_calculation_order(Doc& doc, const std::function<bool(const quorvant_cos::Object&)>& goes);

} // namespace quorvant_forms::author::lifecycle
