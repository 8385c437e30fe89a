#pragma once
// Bringing a form-data or comment file into a document, and reading the values of data files
// without one, for a table of several of them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_xfdf/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_forms {
class Service;
}  // namespace quorvant_forms

namespace quorvant_xfdf {

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// Recognises the file by its content (FDF, XFDF, other XML, CSV or tab-separated text), places
// the comments it carries, links their replies and then sets the values it carries through
// `forms`, with no document script run. Fails with `NothingMatches` when no comment was placed,
// no value set and none refused; with the first error met otherwise. Every change goes into
// `doc`, also those made before a failure: the caller drops a document whose import failed.
quorvant_core::Result<Report, DataError> import(quorvant_cos::document::Document& doc,
                                                const SharedBytes& data,
                                                quorvant_forms::Service& forms);

// The value entries of one FDF file, filled PDF form (opened with no password; push buttons and
// signatures left out, a check box or radio group without a value giving "Off") or XFDF file.
// Any other text, and XFDF that does not parse, is `NotFormData`.
quorvant_core::Result<Values, DataError> data_values(const SharedBytes& data);

// One CSV table of the files' values: a header of every field name in the order first met,
// then one row per file. Cells a spreadsheet would read as a formula get an apostrophe in
// front. Line feed line ends, no byte-order mark.
std::string merge_csv(const std::vector<Values>& files);

}  // namespace quorvant_xfdf
