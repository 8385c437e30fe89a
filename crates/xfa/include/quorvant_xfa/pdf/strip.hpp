#pragma once
// Readers that tell how a document carries its XFA and what an earlier layout by this program
// left in it, consulted before deciding how to treat it; and the usage rights that any change
// to a form voids.

#include "quorvant_cos/object.hpp"
#include "quorvant_xfa/types.hpp"

#include <optional>

namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document

namespace quorvant_xfa::pdf::strip {

using quorvant_xfa::XfaShape;

// None without a catalog, an AcroForm dictionary or an "XFA" entry in it (of any value).
std::optional<XfaShape> xfa_shape(const quorvant_cos::document::Document& doc);

// The record of an earlier layout on the AcroForm ("QVXfaLayout"): at most 100 warnings, the
// pages figure held to 100,000 and the fields figure to 1,000,000; none without a record.
std::optional<Report> existing_layout(const quorvant_cos::document::Document& doc);

// Removes UR3 and UR from the catalog's /Perms, keeping what else it holds (a certification's
// DocMDP) and removing /Perms when nothing remains; an indirect /Perms is stored back in the
// document, a direct one into `catalog`. True when usage rights were removed.
bool drop_usage_rights(quorvant_cos::document::Document& doc, quorvant_cos::Dict& catalog);

} // namespace quorvant_xfa::pdf::strip
