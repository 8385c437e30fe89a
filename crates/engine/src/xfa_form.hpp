#pragma once
// The engine's glue between laid-out XFA forms and the document's AcroForm fields.

#include <string>
#include <vector>

#include "quorvant_core/result.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_engine::xfa_form {

// Gives every field's widgets a new normal appearance, in field order; a signed signature keeps
// its own. Fails with "{field}: {error}" at the first field that cannot be drawn; the fields
// before it stay redrawn.
quorvant_core::Result<void, std::string> xfa_redraw(quorvant_cos::document::Document& doc);

// One warning per field whose drawn text left out a character its font lacks, in field order.
std::vector<std::string> undrawn_field_warnings(const quorvant_cos::document::Document& doc);

}  // namespace quorvant_engine::xfa_form
