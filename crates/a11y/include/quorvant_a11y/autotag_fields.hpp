#pragma once
// Automatic tagging of form fields: a Form element with an object reference to each page widget
// that has none, in a new minimal structure tree or in an existing one of the simple shape
// (one Document element under the root, one flat parent-tree /Nums array).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/object.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_a11y::autotag_fields {

// Tags the untagged widgets the pages list; gives how many. On an error the document may hold
// part of the change: callers work on a copy and drop it.
quorvant_core::Result<std::uint64_t, std::string> tag_form_fields(
    quorvant_cos::document::Document& doc);

// The reference `value` holds, or "the {what} must be an indirect reference".
quorvant_core::Result<quorvant_cos::ObjRef, std::string> reference(
    const quorvant_cos::Object* value, std::string_view what);

// A copy of the entries of the parent tree `num`'s flat /Nums array.
quorvant_core::Result<quorvant_cos::Array, std::string> nums(
    const quorvant_cos::document::Document& doc, std::uint32_t num);

}  // namespace quorvant_a11y::autotag_fields
