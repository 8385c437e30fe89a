#pragma once
// Fields coming and going: copying a field onto further pages as more widgets of the same
// field, and removing a field with its widgets from the pages, the field tree and the
// calculation order. Every operation works on the edit's own document; one that fails part way
// leaves that document partly written for the caller to drop.

#include "quorvant_core/result.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_forms/types.hpp"

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document

namespace quorvant_forms::author::lifecycle {

template <class T>
using Result = quorvant_core::Result<T, FormError>;
using Doc = quorvant_cos::document::Document;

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
