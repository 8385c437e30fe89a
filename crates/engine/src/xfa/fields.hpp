#pragma once
// The field functions the session and the edit dispatcher use around XFA forms, none of which
// runs a script: typed dates, the buttons whose clicks run XFA scripts, and the test that
// changed text needs the form laid out again.

#include <optional>
#include <string>
#include <vector>

#include "quorvant_forms/types.hpp"
#include "quorvant_xfa/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document
namespace quorvant_xfa {
class Service;
}  // namespace quorvant_xfa

namespace quorvant_engine::xfa {

using Doc = quorvant_cos::document::Document;

// The value to store for a text typed into an XFA date field: the typed date rewritten in the
// field's date picture; none when the value is no text, the field is no XFA date field, or the
// text stays as typed. Without `form` the document's own template is read.
std::optional<quorvant_forms::FieldValue> typed_date(quorvant_xfa::Service& xfa, const Doc& doc,
                                                     const quorvant_xfa::Template* form,
                                                     const std::string& field,
                                                     const quorvant_forms::FieldValue& value);

// Gives the push buttons without an action whose field or widget carries the layout's
// "QVXfaClick" mark a JavaScript action with empty text: a click on one runs the field's XFA
// click scripts.
void mark_script_buttons(const Doc& doc, std::vector<quorvant_forms::Field>& fields);

// The field's "QVSom" path when its stored /V text differs from the field record's value (the
// record is what the edit set, /V what the layout last drew); none otherwise.
std::optional<std::string> relayout_changed_text(const Doc& doc,
                                                 const quorvant_forms::Field& field);

// Whether a template field's height follows its content: no fixed height, or a minimum or
// maximum one.
bool can_grow(const quorvant_xfa::Template& form, const std::string& som);

}  // namespace quorvant_engine::xfa
