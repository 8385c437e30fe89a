#pragma once
// Setting imported field values on a document.

#include "quorvant_xfdf/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_forms {
class Service;
}  // namespace quorvant_forms

namespace quorvant_xfdf::xfdf {

// Sets every entry that names a field of `doc` through the form library `forms`, with no
// document script run, read-only fields included (their flag is lifted for the set and put
// back after). Each value set adds to `report.values`; each the library refuses appends its
// name to `report.refused`. Entries naming no field, push buttons and signatures are passed
// over. Never fails.
void apply_values(quorvant_cos::document::Document& doc, const Values& entries, Report& report,
                  quorvant_forms::Service& forms);

}  // namespace quorvant_xfdf::xfdf
