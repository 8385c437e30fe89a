#pragma once
// Readers that tell how a document carries its XFA, consulted before deciding how to treat it.

#include "quorvant_xfa/types.hpp"

#include <optional>

namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document

namespace quorvant_xfa::pdf::strip {

using quorvant_xfa::XfaShape;

// None without a catalog, an AcroForm dictionary or an "XFA" entry in it (of any value).
std::optional<XfaShape> xfa_shape(const quorvant_cos::document::Document& doc);

} // namespace quorvant_xfa::pdf::strip
