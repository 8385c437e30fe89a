#pragma once
// The edit that fixes one accessibility rule, for the caller to apply. Three rules have an
// automatic fix: Primary language, Title and Tab order.

#include <optional>
#include <string>

#include "quorvant_a11y/rules.hpp"
#include "quorvant_core/result.hpp"
#include "quorvant_engine/edit.hpp"

namespace quorvant_engine {
struct Services;
}  // namespace quorvant_engine
namespace quorvant_engine::document {
struct Document;
}  // namespace quorvant_engine::document

namespace quorvant_engine::queries {

// Every trailing ".pdf" goes, then every trailing ".PDF": "report.pdf.pdf" is "report".
std::string without_pdf_suffixes(std::string name);

// `value` (trimmed of white space) is the language or the title; the document is not changed.
// Fails with "give the document language (for example en-US)" for a language without a value
// and with "\"{rule}\" has no automatic fix" for the other rules.
quorvant_core::Result<Edit, std::string> accessibility_fix(const Services& services,
                                                           const document::Document& doc,
                                                           quorvant_a11y::Rule rule,
                                                           const std::optional<std::string>& value);

}  // namespace quorvant_engine::queries
