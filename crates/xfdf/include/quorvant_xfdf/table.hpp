#pragma once
// Plain form data: one value per field as flat XML, comma-separated or tab-separated text.

#include <string>
#include <string_view>

#include "quorvant_core/result.hpp"
#include "quorvant_xfdf/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_forms {
class Service;
}  // namespace quorvant_forms

namespace quorvant_xfdf {

// The values of the document's fields (push buttons and signatures left out) as XML (`Xml`,
// `Xdp`), CSV (`Csv`) or tab-separated text (every other format): UTF-8, line feed line ends.
std::string export_data(const quorvant_cos::document::Document& doc, Format format);

// Reads XML, CSV or tab-separated text, as `export_data` writes it, and sets the values it
// carries through `xfdf::apply_values`.
quorvant_core::Result<Report, DataError> import_table(quorvant_cos::document::Document& doc,
                                                      std::string_view text,
                                                      quorvant_forms::Service& forms);

// The names of the first line paired with the cells of the second, split at tabs.
quorvant_core::Result<Values, DataError> tab_delimited(std::string_view text);

}  // namespace quorvant_xfdf
