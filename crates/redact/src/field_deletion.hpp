#pragma once
// Deleting a form field whose widget lay under a mark: the one step of applying that belongs to
// form authoring.

#include "quorvant_core/result.hpp"
#include "quorvant_cos/error.hpp"
#include "quorvant_forms/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_redact::detail {

// Deletes the field with that reference with all its widgets and its place in the field tree.
quorvant_core::Result<void, quorvant_forms::FormError> delete_field_object(
    quorvant_cos::document::Document& doc, quorvant_cos::ObjRef field);

}  // namespace quorvant_redact::detail
